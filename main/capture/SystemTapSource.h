#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "capture/MeterAudioSource.h"
#include "platform/audio/AudioHardware.h"

class AudioSourceError;

// Meters everything the computer plays: a private process tap on the stereo mix of every
// process, inside a private aggregate device built around the default output device,
// whose IO callback hands each input buffer to the meter on the "sonvale.tap.io" queue.
class SystemTapSource : public MeterAudioSource {
public:
    SystemTapSource();
    ~SystemTapSource() override;  // runs stop
    SystemTapSource(const SystemTapSource&) = delete;
    SystemTapSource& operator=(const SystemTapSource&) = delete;

    // Throws AudioSourceError naming the step that failed, after releasing what it made.
    void start(std::shared_ptr<MeterEngine> meter) override;
    void stop() override;
    // The output sleeps because nothing plays on it.
    bool idle() const override;
    void setDeliveryInterval(double seconds) override;

    // The IO callback's walk over an input buffer list, from its end: a split stereo pair
    // is the last two buffers, an interleaved stream the last buffer (only its first two
    // channels are metered; one channel feeds both sides). `channels` is the tap format's
    // channel count. Calls process(left, right, stride, frames) at most once, with the
    // buffers' own memory.
    template <typename Process>
    static void walkInputBuffers(const platform::AudioBufferList& input, uint32_t channels, Process&& process);

private:
    [[noreturn]] void fail(const AudioSourceError& error);

    platform::AudioObjectID tapID = 0;
    platform::AudioObjectID aggID = 0;
    std::optional<platform::AudioDeviceIOProcID> procID;
    double rate = 0.0;  // of the running recording
    platform::SerialQueue queue;
};

template <typename Process>
void SystemTapSource::walkInputBuffers(const platform::AudioBufferList& input, uint32_t channels, Process&& process)
{
    const uint32_t n = input.mNumberBuffers;
    if (n == 0)
        return;
    const platform::AudioBuffer& last = platform::bufferAt(input, n - 1);
    if (n >= 2 && last.mNumberChannels <= 1 && channels != 1) {
        const platform::AudioBuffer& before = platform::bufferAt(input, n - 2);
        if (!before.mData || !last.mData)
            return;
        const int64_t frames = std::min(before.mDataByteSize, last.mDataByteSize) / 4;
        process(static_cast<const float*>(before.mData), static_cast<const float*>(last.mData), int64_t{1}, frames);
        return;
    }
    if (!last.mData)
        return;
    const uint32_t k = last.mNumberChannels == 0 ? 1 : last.mNumberChannels;
    const int64_t frames = last.mDataByteSize / (4 * int64_t{k});
    const auto* left = static_cast<const float*>(last.mData);
    process(left, k >= 2 ? left + 1 : left, int64_t{k}, frames);
}
