#pragma once

// What tells speech from the rest of a programme, 10 ms at a time: speech-processing
// libraries' detectors, behind this interface so that the engine names no library (see
// platform/audio/OpenSpeechDetector). It hears one mono down-mix at 16 kHz, the rate such
// detectors are made for. One thread.
class SpeechDetector {
public:
    static constexpr int sampleRate = 16000;
    static constexpr int frameSamples = sampleRate / 100;  // 10 ms

    virtual ~SpeechDetector() = default;

    // Whether the frame of `frameSamples` samples (1.0 = full scale), following the ones
    // heard before it, holds speech.
    virtual bool speech(const float* frame) = 0;
};
