#pragma once

#include <array>
#include <cstdint>

// Estimates the peak of the continuous signal between samples: 4× oversampling with a fixed
// 95-tap Kaiser-windowed sinc in polyphase form (4 phases × 24 taps), read at 0, 1/4, 1/2
// and 3/4 of a sample; a value between two samples comes out 11 samples after the later one.
// One detector per channel; fed the raw (not K-weighted) samples.
//
// The interpolation runs in single precision, as the samples come: its rounding, a millionth of
// a dB, is far below what a reading shows, and a vector holds twice the samples it would in
// double precision. It runs in the engine's own code, whoever includes this: its order of
// operations is fixed there, so a reading is the same from every caller and build.
struct TruePeakDetector {
    static constexpr int phases = 4;
    static constexpr int taps = 24;

    // The interpolation filter shared by every detector: built once, on first use,
    // thread-safely, and never changed. Tap k of phase p is h[p + 4k].
    static const std::array<double, phases * taps>& coeffs();

    // The last `taps - 1` samples, oldest first: with the next one, all that the values around
    // it are made from.
    std::array<float, taps - 1> hist{};

    // Samples still to come before the interpolated values count again after `restart`: until
    // then some of what the filter holds stands for samples from before the gap.
    int64_t warming = 0;

    // Where the signal has a gap (samples lost, or two stretches of programme joined): what the
    // filter holds is forgotten. The values interpolated across the join would be made from
    // samples that never stood side by side, and could show an overshoot the programme never
    // had; so the samples go on counting at once, but an interpolated value only once every
    // sample it is made from came after the restart. The values after the last samples before
    // the gap are never reported either: they would need the samples the gap lost.
    void restart()
    {
        hist.fill(0.0f);
        warming = taps - 1;
    }

    // The most any value `process` returns can exceed the largest |x| of the last `taps` samples,
    // as a factor: the largest sum of one phase's absolute taps (and a hundred-thousandth more,
    // for the rounding of the sums), and at least 1.
    static double gain();

    // The largest |x| of the samples held.
    double heldPeak() const;

    // The largest value `process` would return for the silence after the last sample, until the
    // filter holds nothing else: the interpolated values around the last samples, which come
    // out only as later samples go in. Leaves the detector as it is.
    double tailPeak() const;

    // Takes `count` zero samples without interpolating: for a caller that knows the result could
    // not matter (digital silence into a detector that holds none). Leaves the detector as
    // `process` would.
    void skipSilence(int64_t count);

    // Takes the channel's next sample (a 32-bit one; a double is rounded to it); returns the
    // largest of |x| and the values interpolated between the samples 12 and 11 before it. (The
    // value at 0 is the sample 11 before it, which counted as itself when it came in.)
    double process(double x);

    // Blocks for `processBlock`: short enough that a block of quiet samples between loud ones
    // is left out, long enough that the test costs little beside the filters.
    static constexpr int64_t blockFrames = 16;

    // Takes a block of the channel's samples (at most `blockFrames`, the largest |x| of them
    // `blockPeak`) and raises `truePeak` to the largest value `process` would return for them,
    // to the bit, interpolating only where that could exceed `floor`: no interpolated value
    // exceeds the gain times the largest of the `taps` samples it is made from, and zeros make
    // zero.
    void processBlock(const float* samples, int64_t count, double blockPeak, double floor, double& truePeak);

private:
    // Takes samples into the history uninterpolated.
    void take(const float* samples, int64_t count);
};
