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
struct ChannelState {
    std::pair<Biquad, Biquad>* filter;
    TruePeakDetector* detector;
};

// Channels in pairs: two independent chains of filters in one loop keep the processor busy
// while each waits on its own feedback. A lone channel runs with a silent partner.
CHANNEL_LOOP_CLONES void meterPair(const float* first, const float* second, int64_t stride, int64_t secondStride,
                                   int64_t frames,
                                   ChannelState a, ChannelState b, ChannelRun& ra, ChannelRun& rb)
{
    Biquad shelfA = a.filter->first, highPassA = a.filter->second;
    Biquad shelfB = b.filter->first, highPassB = b.filter->second;
    TruePeakDetector peakA = *a.detector, peakB = *b.detector;
    double energyA = 0.0, energyB = 0.0, tpA = 0.0, tpB = 0.0, spA = 0.0, spB = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        const float rawA = first[i * stride];
        const float rawB = second[i * secondStride];
        const double x = std::isfinite(rawA) ? rawA : 0.0f;
        const double y = std::isfinite(rawB) ? rawB : 0.0f;
        const double kx = highPassA.process(shelfA.process(x));
        const double ky = highPassB.process(shelfB.process(y));
        energyA += kx * kx;
        energyB += ky * ky;
        const double tx = peakA.process(x);
        const double ty = peakB.process(y);
        if (tx > tpA)
            tpA = tx;
        if (ty > tpB)
            tpB = ty;
        if (std::fabs(x) > spA)
            spA = std::fabs(x);
        if (std::fabs(y) > spB)
            spB = std::fabs(y);
    }
    *a.filter = {shelfA, highPassA};
    *b.filter = {shelfB, highPassB};
    *a.detector = peakA;
    *b.detector = peakB;
    ra = {energyA, tpA, spA};
    rb = {energyB, tpB, spB};
}

}  // namespace

MultichannelMeter::MultichannelMeter(double sampleRate, std::vector<double> channelWeights)
    : weights(std::move(channelWeights)),
      filters(weights.size() + 1, kWeightingFilters(sampleRate)),
      truePeaks(weights.size() + 1),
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

// The same for a run whose true peaks cannot matter: filters and sample peaks only, the
// detectors just taking the samples.
CHANNEL_LOOP_CLONES void meterPairWithoutTruePeak(const float* first, const float* second, int64_t stride,
                                                  int64_t secondStride, int64_t frames, ChannelState a,
                                                  ChannelState b, ChannelRun& ra, ChannelRun& rb)
{
    Biquad shelfA = a.filter->first, highPassA = a.filter->second;
    Biquad shelfB = b.filter->first, highPassB = b.filter->second;
    double energyA = 0.0, energyB = 0.0, spA = 0.0, spB = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        const float rawA = first[i * stride];
        const float rawB = second[i * secondStride];
        const double x = std::isfinite(rawA) ? rawA : 0.0f;
        const double y = std::isfinite(rawB) ? rawB : 0.0f;
        const double kx = highPassA.process(shelfA.process(x));
        const double ky = highPassB.process(shelfB.process(y));
        energyA += kx * kx;
        energyB += ky * ky;
        if (std::fabs(x) > spA)
            spA = std::fabs(x);
        if (std::fabs(y) > spB)
            spB = std::fabs(y);
    }
    // Only the last twelve samples stay in a detector.
    for (int64_t i = std::max<int64_t>(0, frames - TruePeakDetector::taps); i < frames; ++i) {
        const float rawA = first[i * stride];
        const float rawB = second[i * secondStride];
        a.detector->skip(std::isfinite(rawA) ? rawA : 0.0f);
        b.detector->skip(std::isfinite(rawB) ? rawB : 0.0f);
    }
    *a.filter = {shelfA, highPassA};
    *b.filter = {shelfB, highPassB};
    ra = {energyA, 0.0, spA};
    rb = {energyB, 0.0, spB};
}

// The largest |x| of a channel's samples in a run.
double runPeak(const float* samples, int64_t stride, int64_t frames)
{
    float peak = 0.0f;
    for (int64_t i = 0; i < frames; ++i) {
        const float a = std::fabs(samples[i * stride]);
        peak = a > peak ? a : peak;  // NaN never wins; infinity does, and forces the full path
    }
    return peak;
}

// A run of frames within one slice, two channels at a time.
void MultichannelMeter::run(const float* interleaved, int64_t frames)
{
    const auto channels = static_cast<int64_t>(weights.size());
    double weighted = 0.0;
    for (int64_t c = 0; c < channels; c += 2) {
        const bool pair = c + 1 < channels;
        const auto second = static_cast<size_t>(pair ? c + 1 : channels);  // the spare slot for a lone channel
        ChannelRun ra{}, rb{};
        const float* secondSamples = pair ? interleaved + c + 1 : silentFrames.data();
        const int64_t secondStride = pair ? channels : 0;
        const ChannelState a{&filters[static_cast<size_t>(c)], &truePeaks[static_cast<size_t>(c)]};
        const ChannelState b{&filters[second], &truePeaks[second]};
        // No interpolated value can exceed the gain times the largest sample it is made from:
        // where that stays under the peak already found, the interpolation can be left out.
        const double bound = TruePeakDetector::gain() *
                             std::max({runPeak(interleaved + c, channels, frames), a.detector->heldPeak(),
                                       runPeak(secondSamples, secondStride, frames), b.detector->heldPeak()});
        if (bound < peakSoFar)
            meterPairWithoutTruePeak(interleaved + c, secondSamples, channels, secondStride, frames, a, b, ra, rb);
        else
            meterPair(interleaved + c, secondSamples, channels, secondStride, frames, a, b, ra, rb);
        weighted += weights[static_cast<size_t>(c)] * ra.energy + (pair ? weights[second] * rb.energy : 0.0);
        hopPeak = std::max({hopPeak, ra.truePeak, pair ? rb.truePeak : 0.0});
        peakSoFar = std::max(peakSoFar, hopPeak);
        peak = std::max({peak, ra.samplePeak, pair ? rb.samplePeak : 0.0});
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
