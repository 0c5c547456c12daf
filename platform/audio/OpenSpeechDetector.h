#pragma once

#include <memory>

#include "engine/SpeechDetector.h"

namespace webrtc {
class AudioProcessing;
}
struct OpusEncoder;

namespace platform {

// Speech found with two open libraries, a frame being speech when both say so:
// - the voice-activity detector of WebRTC's audio processing (Debian's
//   libwebrtc-audio-processing), through its public AudioProcessing interface with every other
//   part of it off. It tells sound that could be a voice from pauses and quiet beds, but takes
//   music for speech. How readily it calls a frame active is its `Likelihood`.
// - libopus's speech and music analysis, the trained classifier its encoder chooses its coder
//   by: left to choose at 32 kb/s, the encoder codes what it finds voice with its speech coder
//   (SILK, alone or in the hybrid mode) and music with its music coder (CELT), and each packet's
//   first byte says which. The packets themselves are thrown away.
class OpenSpeechDetector final : public SpeechDetector {
public:
    enum class Likelihood { veryLow, low, moderate, high };
    // What dialogue loudness uses: the fewest false alarms on beds alone, at no cost to the
    // reading over a bed (see the README's dialogue table). The music check keeps music alone
    // from reading as dialogue, but takes speech over music for music too.
    static constexpr Likelihood chosen = Likelihood::veryLow;

    // Without `musicCheck`, WebRTC's detector alone (for the benchmark's comparison).
    explicit OpenSpeechDetector(Likelihood likelihood = chosen, bool musicCheck = true);
    ~OpenSpeechDetector() override;

    bool speech(const float* frame) override;

    // A detector as SpeechDetector, for the engine.
    static std::unique_ptr<SpeechDetector> make(Likelihood likelihood = chosen, bool musicCheck = true);

private:
    bool voiceActive(float* frame);
    bool codedAsVoice(const float* frame);

    std::unique_ptr<webrtc::AudioProcessing> processing;
    OpusEncoder* encoder = nullptr;
    float buffer[frameSamples];
    unsigned char packet[1500];
};

}  // namespace platform
