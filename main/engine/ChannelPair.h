#pragma once

#include <cstdint>
#include <utility>

#include "engine/Biquad.h"
#include "engine/TruePeakDetector.h"

// What a meter keeps of one channel between runs of frames: its K-weighting filters, its
// true-peak detector and the sum of squares of its K-weighted samples in the slice so far.
struct ChannelState {
    std::pair<Biquad, Biquad>* filters;
    TruePeakDetector* detector;
    double* energy;
};

// What a run of frames found on one channel.
struct ChannelRun {
    double truePeak = 0.0;    // linear; only peaks above the run's floor are looked for
    double samplePeak = 0.0;  // the largest absolute sample, linear
    int64_t leftOut = 0;      // samples that were not numbers, counted as 0
};

// The per-sample work of every meter, on two channels side by side, their filters running as
// the two lanes of one vector: K-weighting and energy, sample peaks and true peaks. Frame i of
// the channels is first[i·firstStride] and second[i·secondStride]; a stride of 0 repeats one
// sample (a silent partner for a lone channel), and one pointer given twice meters a mono
// source on both sides. The true peaks found are those that can exceed `peakFloor`, the
// highest found before: samples that cannot reach it only pass through the detectors, which
// leaves the highest peak as it would be otherwise. Non-finite samples count as 0.
void meterPair(const float* first, int64_t firstStride, const float* second, int64_t secondStride, int64_t frames,
               double peakFloor, ChannelState a, ChannelState b, ChannelRun& ra, ChannelRun& rb);
