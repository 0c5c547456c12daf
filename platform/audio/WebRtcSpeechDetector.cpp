#include "platform/audio/WebRtcSpeechDetector.h"

#include <algorithm>

#include <webrtc/modules/audio_processing/include/audio_processing.h>

namespace platform {

namespace {

webrtc::VoiceDetection::Likelihood webRtcLikelihood(WebRtcSpeechDetector::Likelihood likelihood)
{
    switch (likelihood) {
    case WebRtcSpeechDetector::Likelihood::veryLow:
        return webrtc::VoiceDetection::kVeryLowLikelihood;
    case WebRtcSpeechDetector::Likelihood::low:
        return webrtc::VoiceDetection::kLowLikelihood;
    case WebRtcSpeechDetector::Likelihood::moderate:
        return webrtc::VoiceDetection::kModerateLikelihood;
    case WebRtcSpeechDetector::Likelihood::high:
        break;
    }
    return webrtc::VoiceDetection::kHighLikelihood;
}

}  // namespace

WebRtcSpeechDetector::WebRtcSpeechDetector(Likelihood likelihood) : processing(webrtc::AudioProcessing::Create())
{
    // Every component starts off but the detector is turned on: nothing else touches the frames.
    webrtc::VoiceDetection* detection = processing->voice_detection();
    detection->Enable(true);
    detection->set_likelihood(webRtcLikelihood(likelihood));
    detection->set_frame_size_ms(10);
}

WebRtcSpeechDetector::~WebRtcSpeechDetector() = default;

bool WebRtcSpeechDetector::speech(const float* frame)
{
    // The library wants [−1, 1]; what lies beyond would wrap when it takes the frame as 16 bits.
    for (int i = 0; i < frameSamples; ++i)
        buffer[i] = std::clamp(frame[i], -1.0f, 1.0f);
    const webrtc::StreamConfig mono(sampleRate, 1);
    float* channel = buffer;
    if (processing->ProcessStream(&channel, mono, mono, &channel) != webrtc::AudioProcessing::kNoError)
        return false;
    return processing->voice_detection()->stream_has_voice();
}

std::unique_ptr<SpeechDetector> WebRtcSpeechDetector::make(Likelihood likelihood)
{
    return std::make_unique<WebRtcSpeechDetector>(likelihood);
}

}  // namespace platform
