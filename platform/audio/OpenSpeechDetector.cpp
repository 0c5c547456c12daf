#include "platform/audio/OpenSpeechDetector.h"

#include <algorithm>

#include <opus/opus.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

namespace platform {

namespace {

webrtc::VoiceDetection::Likelihood webRtcLikelihood(OpenSpeechDetector::Likelihood likelihood)
{
    switch (likelihood) {
    case OpenSpeechDetector::Likelihood::veryLow:
        return webrtc::VoiceDetection::kVeryLowLikelihood;
    case OpenSpeechDetector::Likelihood::low:
        return webrtc::VoiceDetection::kLowLikelihood;
    case OpenSpeechDetector::Likelihood::moderate:
        return webrtc::VoiceDetection::kModerateLikelihood;
    case OpenSpeechDetector::Likelihood::high:
        break;
    }
    return webrtc::VoiceDetection::kHighLikelihood;
}

// The encoder's analysis runs at its highest complexity only. At 32 kb/s its choice between
// the two coders turns near even odds of voice and music. (From 18 to 26 kb/s the benchmark's
// beds read the same within a few points: speech over music is music at any of them.)
constexpr int analysisComplexity = 10;
constexpr int choosingBitrate = 32000;
// The first byte of a packet: its configuration in the top five bits, 0–11 the speech coder
// alone, 12–15 the hybrid of both (voice at a wider band), 16–31 the music coder.
constexpr int firstMusicConfiguration = 16;

}  // namespace

OpenSpeechDetector::OpenSpeechDetector(Likelihood likelihood, bool musicCheck)
    : processing(webrtc::AudioProcessing::Create())
{
    // Every component starts off but the detector is turned on: nothing else touches the frames.
    webrtc::VoiceDetection* detection = processing->voice_detection();
    detection->Enable(true);
    detection->set_likelihood(webRtcLikelihood(likelihood));
    detection->set_frame_size_ms(10);
    if (!musicCheck)
        return;
    int error = OPUS_OK;
    encoder = opus_encoder_create(sampleRate, 1, OPUS_APPLICATION_AUDIO, &error);
    if (error != OPUS_OK || !encoder) {
        encoder = nullptr;
        return;
    }
    opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(analysisComplexity));
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(choosingBitrate));
    opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_AUTO));
}

OpenSpeechDetector::~OpenSpeechDetector()
{
    if (encoder)
        opus_encoder_destroy(encoder);
}

bool OpenSpeechDetector::speech(const float* frame)
{
    // The library wants [−1, 1]; what lies beyond would wrap when it takes the frame as 16 bits.
    for (int i = 0; i < frameSamples; ++i)
        buffer[i] = std::clamp(frame[i], -1.0f, 1.0f);
    // Both hear every frame: each follows the signal from frame to frame.
    const bool voice = codedAsVoice(buffer);
    return voiceActive(buffer) && voice;
}

bool OpenSpeechDetector::voiceActive(float* frame)
{
    // The library processes the frame in place; it is not heard again after this.
    const webrtc::StreamConfig mono(sampleRate, 1);
    float* channel = frame;
    if (processing->ProcessStream(&channel, mono, mono, &channel) != webrtc::AudioProcessing::kNoError)
        return false;
    return processing->voice_detection()->stream_has_voice();
}

bool OpenSpeechDetector::codedAsVoice(const float* frame)
{
    if (!encoder)
        return true;
    const opus_int32 length = opus_encode_float(encoder, frame, frameSamples, packet, sizeof packet);
    return length < 1 || (packet[0] >> 3) < firstMusicConfiguration;
}

std::unique_ptr<SpeechDetector> OpenSpeechDetector::make(Likelihood likelihood, bool musicCheck)
{
    return std::make_unique<OpenSpeechDetector>(likelihood, musicCheck);
}

}  // namespace platform
