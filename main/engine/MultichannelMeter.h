#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ChannelBank.h"
#include "engine/DialogueMeasurement.h"
#include "engine/HopAssembler.h"
#include "engine/LoudnessMeasurement.h"

// BS.1770 loudness of any number of channels, for file analysis: each channel K-weighted,
// its energy counted with its weight (see ChannelLayout::weights), into one
// LoudnessMeasurement. The true peak and the sample peak cover every channel, weighted or not.
// The channels are metered in a ChannelBank, as the live meter meters its own, and their
// frames are cut into hops as the live meter cuts its own: a programme reads here to the bit
// what it reads there. One thread; no lock.
class MultichannelMeter {
public:
    // `weights` has one entry per channel. `sampleRate` must lie in 8000..768000 Hz.
    MultichannelMeter(double sampleRate, std::vector<double> weights);

    // Meters `frames` interleaved frames of weights.size() 32-bit float samples (1.0 = full
    // scale); non-finite samples count as 0 (see `samplesLeftOut`).
    void process(const float* interleaved, int64_t frames);
    // The end of the programme: the samples of the last, unfinished hop count for the true
    // peak, with the interpolation's tail after the last sample, and the range is brought up
    // to the end. A last hop left unfinished counts for no loudness.
    void finish();

    const LoudnessMeasurement& measurement() const { return measured; }
    // Dialogue loudness too, from the frames to come (before the first, for the whole programme).
    void measureDialogue(std::unique_ptr<DialogueMeasurement> dialogue) { speech = std::move(dialogue); }
    // None unless asked for.
    const DialogueMeasurement* dialogue() const { return speech.get(); }
    // The largest absolute sample of any channel, linear full scale.
    double samplePeak() const;
    int64_t framesProcessed() const { return total; }
    // How many samples were not numbers (NaN, ±∞) and counted as 0.
    int64_t samplesLeftOut() const { return leftOut; }

private:
    void run(const float* interleaved, int64_t frames);
    void finishSlice();

    ChannelBank channels;
    std::vector<const float*> starts;  // where each channel's first sample of a run lies
    HopAssembler hopFrames;  // the frames cut into hops and slices
    double hopPeak = 0.0;
    double peakSoFar = 0.0;  // the highest true peak yet, linear
    int64_t total = 0;
    int64_t leftOut = 0;
    LoudnessMeasurement measured;
    std::unique_ptr<DialogueMeasurement> speech;
};
