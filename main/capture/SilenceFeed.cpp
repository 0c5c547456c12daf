#include "capture/SilenceFeed.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "capture/MeterAudioSource.h"
#include "engine/MeterEngine.h"
#include "platform/audio/SoundServer.h"

SilenceFeed::SilenceFeed(std::shared_ptr<MeterEngine> engine, std::shared_ptr<platform::CaptureThread> on)
    : meter(std::move(engine)), thread(std::move(on))
{
}

void SilenceFeed::feedUntil(double now, const MeterAudioSource* source, bool gap)
{
    if (fedUntil < 0.0)
        fedUntil = now;
    else if (now - fedUntil > longest)
        fedUntil = now - longest;
    const double rate = meter->snapshot().sampleRate;
    const auto frames = static_cast<int64_t>(std::floor((now - fedUntil) * rate));
    if (frames <= 0)
        return;
    fedUntil += static_cast<double>(frames) / rate;

    std::shared_ptr<const std::atomic<int64_t>> delivered = source ? source->deliveryCount() : nullptr;
    const int64_t seen = delivered ? delivered->load(std::memory_order_relaxed) : 0;
    thread->post([meter = meter, frames, delivered = std::move(delivered), seen, gap] {
        if (delivered && delivered->load(std::memory_order_relaxed) != seen)
            return;  // audio came first
        if (gap)
            meter->fillGap(frames);
        else
            meter->processSilence(frames);  // on the channels the source records
    });
}
