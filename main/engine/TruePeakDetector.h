#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

// Estimates the peak of the continuous signal between samples: 4× oversampling with a
// fixed 48-tap Blackman-windowed sinc in polyphase form (4 phases × 12 taps).
// One detector per channel; fed the raw (not K-weighted) samples.
struct TruePeakDetector {
    static constexpr int phases = 4;
    // One value per phase, as one vector register (or two, where vectors hold two doubles).
    typedef double Phases __attribute__((vector_size(phases * sizeof(double))));

    static constexpr int taps = 12;

    // The interpolation filter shared by every detector: built once, on first use,
    // thread-safely, and never changed. Tap k of phase p is h[p + 4k].
    static const std::array<double, 48>& coeffs();

    const double* h = coeffs().data();

    // The last 12 samples, stored twice (slot i and i + 12) so that the taps read one
    // contiguous run, newest at hist[idx + 12], oldest at hist[idx + 1], without wrapping.
    std::array<double, 2 * taps> hist{};
    int64_t idx = 0;  // slot of the newest sample, 0..11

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
        hist.fill(0.0);
        warming = taps - 1;
    }

    // The most any value `process` returns can exceed the largest |x| of the last 12 samples,
    // as a factor: the largest sum of one phase's absolute taps, and at least 1.
    static double gain();

    // The largest |x| of the samples held.
    double heldPeak() const
    {
        double peak = 0.0;
        for (int k = 0; k < taps; ++k)
            peak = std::fabs(hist[k]) > peak ? std::fabs(hist[k]) : peak;
        return peak;
    }

    // The largest value `process` would return for the silence after the last sample, until the
    // filter holds nothing else: the interpolated values around the last samples, which come
    // out only as later samples go in. Leaves the detector as it is.
    double tailPeak() const
    {
        TruePeakDetector rest = *this;
        double peak = 0.0;
        for (int k = 0; k < taps; ++k)
            peak = std::max(peak, rest.process(0.0));
        return peak;
    }

    // Takes the channel's next sample without interpolating: for a caller that knows the result
    // could not matter. Leaves the detector as `process` would.
    void skip(double x)
    {
        push(x);
        warming = warming > 0 ? warming - 1 : 0;
    }

    // Takes the channel's next sample; returns the largest of |x| and the four
    // interpolated values around it, linear full scale.
    double process(double x)
    {
        Phases y;
        interpolate(x, y);
        double peak = std::fabs(x);
        if (warming > 0) {
            warming -= 1;
            return peak;
        }
        for (int p = 0; p < phases; ++p) {
            const double a = std::fabs(y[p]);
            if (a >= peak)
                peak = a;
        }
        return peak;
    }

    // Blocks for `processBlock`: short enough that a block of quiet samples between loud ones
    // is left out, long enough that the test costs little beside the filters.
    static constexpr int64_t blockFrames = 16;

    // Takes a block of the channel's samples (at most `blockFrames`, the largest |x| of them
    // `blockPeak`) and raises `truePeak` to the largest value `process` would return for them,
    // interpolating only where that could exceed `floor`: no interpolated value exceeds the
    // gain times the largest of the twelve samples it is made from, and twelve zeros make zero.
    void processBlock(const double* samples, int64_t count, double blockPeak, double floor, double& truePeak)
    {
        // Out of the loops, so that they stay as fast: the samples just after a restart go into
        // the history uninterpolated, and the block goes on as any other (`blockPeak` still
        // counts them as themselves).
        if (warming > 0) {
            const int64_t cold = std::min(count, warming);
            for (int64_t i = 0; i < cold; ++i)
                push(samples[i]);
            warming -= cold;
            samples += cold;
            count -= cold;
        }
        const double held = std::max(blockPeak, heldPeak());
        if (held == 0.0 || gain() * held < floor) {
            for (int64_t i = 0; i < count; ++i)
                push(samples[i]);
            return;
        }
        // The largest magnitudes lane by lane, gathered once for the block: the same values as
        // `process` compares one sample at a time.
        Phases most = {0.0, 0.0, 0.0, 0.0};
        for (int64_t i = 0; i < count; ++i) {
            Phases y;
            interpolate(samples[i], y);
            const Phases magnitude = y < 0.0 ? -y : y;
            most = magnitude > most ? magnitude : most;
        }
        double peak = std::max(blockPeak, truePeak);
        for (int p = 0; p < phases; ++p)
            peak = most[p] > peak ? most[p] : peak;
        truePeak = peak;
    }

private:
    // Takes the next sample into the history.
    void push(double x)
    {
        idx = idx + 1 == taps ? 0 : idx + 1;
        hist[idx] = x;
        hist[idx + taps] = x;
    }

    // Takes the next sample and gives the four values interpolated around it (through a
    // reference: a vector this wide is returned differently with and without AVX).
    void interpolate(double x, Phases& y)
    {
        push(x);

        // Accumulate newest first. The four phases of one tap are adjacent in h, so they
        // run side by side in one vector without changing any phase's order of sums.
        const double* newest = &hist[idx + taps];
        y = Phases{0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < taps; ++k) {
            Phases tap;
            std::memcpy(&tap, h + phases * k, sizeof tap);
            y += tap * newest[-k];
        }
    }
};
