#pragma once

#include <memory>

#include "engine/SpeechDetector.h"

namespace webrtc {
class AudioProcessing;
}

namespace platform {

// The voice-activity detector of the WebRTC audio-processing library (Debian's
// libwebrtc-audio-processing), through its public AudioProcessing interface with every other
// part of it off. How readily it calls a frame speech is its `Likelihood`, from the least
// (fewest false alarms, most speech missed) to the most.
class WebRtcSpeechDetector final : public SpeechDetector {
public:
    enum class Likelihood { veryLow, low, moderate, high };
    // What dialogue loudness uses: the fewest false alarms on beds alone, at no cost to the
    // reading over a bed (see the README's dialogue table); music at a programme's level is
    // taken for speech whichever is chosen.
    static constexpr Likelihood chosen = Likelihood::veryLow;

    explicit WebRtcSpeechDetector(Likelihood likelihood = chosen);
    ~WebRtcSpeechDetector() override;

    bool speech(const float* frame) override;

    // A detector as SpeechDetector, for the engine.
    static std::unique_ptr<SpeechDetector> make(Likelihood likelihood = chosen);

private:
    std::unique_ptr<webrtc::AudioProcessing> processing;
    float buffer[frameSamples];
};

}  // namespace platform
