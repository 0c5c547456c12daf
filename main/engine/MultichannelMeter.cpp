#include "engine/MultichannelMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/DenormalGuard.h"

namespace {

// Built for AVX2 and for the baseline, the loader picking what the processor runs, as the live
// meter's frame loop is.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define CHANNEL_LOOP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CHANNEL_LOOP_CLONES
#endif

struct ChannelRun {
    double energy;
    double truePeak;
    double samplePeak;
};

// One channel over a run of frames: its K-weighted sum of squares and its peaks.
CHANNEL_LOOP_CLONES ChannelRun meterChannel(const float* samples, int64_t stride, int64_t frames,
                                            std::pair<Biquad, Biquad>& filter, TruePeakDetector& detector)
{
    Biquad shelf = filter.first, highPass = filter.second;
    TruePeakDetector truePeak = detector;
    double energy = 0.0, highest = 0.0, sampleHighest = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        const float raw = samples[i * stride];
        const double x = std::isfinite(raw) ? raw : 0.0f;
        const double y = highPass.process(shelf.process(x));
        energy += y * y;
        const double t = truePeak.process(x);
        if (t > highest)
            highest = t;
        if (std::fabs(x) > sampleHighest)
            sampleHighest = std::fabs(x);
    }
    filter = {shelf, highPass};
    detector = truePeak;
    return {energy, highest, sampleHighest};
}

}  // namespace

MultichannelMeter::MultichannelMeter(double sampleRate, std::vector<double> channelWeights)
    : weights(std::move(channelWeights)),
      filters(weights.size(), kWeightingFilters(sampleRate)),
      truePeaks(weights.size()),
      energies(weights.size()),
      hopSize(std::max<int64_t>(1, static_cast<int64_t>(std::round(sampleRate / 10.0))))
{
}

void MultichannelMeter::process(const float* interleaved, int64_t frames)
{
    if (frames <= 0 || weights.empty())
        return;
    DenormalGuard flushDenormals;
    const auto channels = static_cast<int64_t>(weights.size());
    int64_t done = 0;
    while (done < frames) {
        const int64_t sliceEnd = hopSize * (sliceIndex + 1) / LoudnessMeasurement::slicesPerHop;
        const int64_t length = std::min(frames - done, sliceEnd - hopCount);
        run(interleaved + done * channels, length);
        done += length;
        hopCount += length;
        if (hopCount >= sliceEnd)
            finishSlice();
    }
    total += frames;
}

// A run of frames within one slice, channel by channel.
void MultichannelMeter::run(const float* interleaved, int64_t frames)
{
    const auto channels = static_cast<int64_t>(weights.size());
    double weighted = 0.0;
    for (int64_t c = 0; c < channels; ++c) {
        const ChannelRun r = meterChannel(interleaved + c, channels, frames, filters[static_cast<size_t>(c)],
                                          truePeaks[static_cast<size_t>(c)]);
        weighted += weights[static_cast<size_t>(c)] * r.energy;
        hopPeak = std::max(hopPeak, r.truePeak);
        peak = std::max(peak, r.samplePeak);
    }
    sliceSum += weighted;
}

void MultichannelMeter::finishSlice()
{
    hop.sliceSums[static_cast<size_t>(sliceIndex)] = sliceSum;
    sliceSum = 0.0;
    sliceIndex += 1;
    if (sliceIndex < LoudnessMeasurement::slicesPerHop)
        return;
    double sum = 0.0;
    for (double s : hop.sliceSums)
        sum += s;
    hop.energy = sum / static_cast<double>(hopSize);
    hop.frames = hopSize;
    hop.truePeak = hopPeak > 0.0 ? 20.0 * std::log10(hopPeak) : -std::numeric_limits<double>::infinity();
    measured.add(hop);
    hopPeak = 0.0;
    hopCount = 0;
    sliceIndex = 0;
}
