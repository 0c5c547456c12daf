#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/Biquad.h"
#include "engine/HopAssembler.h"
#include "engine/LoudnessMeasurement.h"
#include "engine/TruePeakDetector.h"

// BS.1770 loudness of any number of channels, for file analysis: each channel K-weighted,
// its energy counted with its weight (see channelWeights), into one LoudnessMeasurement. The
// true peak and the sample peak cover every channel, weighted or not. The channels go through
// the live meter's per-sample work two at a time, and their frames are cut into hops as the
// live meter cuts its own: a stereo programme reads here to the bit what it reads there.
// One thread; no lock.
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
    // The largest absolute sample of any channel, linear full scale.
    double samplePeak() const { return peak; }
    int64_t framesProcessed() const { return total; }
    // How many samples were not numbers (NaN, ±∞) and counted as 0.
    int64_t samplesLeftOut() const { return leftOut; }

private:
    void run(const float* interleaved, int64_t frames);
    void finishSlice();

    std::vector<double> weights;
    // One per channel, and a spare for the partner of a lone channel, which reads silence.
    std::vector<std::pair<Biquad, Biquad>> filters;
    std::vector<TruePeakDetector> truePeaks;
    // Each channel's K-weighted energy in the slice so far, summed across calls as within
    // one: a file reads the same to the bit whatever pieces its decoder hands over.
    std::vector<double> sliceEnergies;
    const std::array<float, 1> silentFrames{};
    HopAssembler hopFrames;  // the frames cut into hops and slices
    double hopPeak = 0.0;
    double peakSoFar = 0.0;  // the highest true peak yet, linear
    double peak = 0.0;
    int64_t total = 0;
    int64_t leftOut = 0;
    LoudnessMeasurement measured;
};
