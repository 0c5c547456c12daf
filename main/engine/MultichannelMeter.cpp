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
    double truePeak;
    double samplePeak;
    int64_t leftOut;  // samples that were not numbers
};

// A channel's filters, detector and energy in the slice so far.
struct ChannelState {
    std::pair<Biquad, Biquad>* filter;
    TruePeakDetector* detector;
    double* energy;
};

// Two channels as the two lanes of one vector.
typedef double Two __attribute__((vector_size(2 * sizeof(double))));

constexpr int64_t peakBlock = TruePeakDetector::blockFrames;

// Channels in pairs, their filters running side by side in one vector. A lone channel runs with
// a silent partner. The true peaks found are those that can exceed `peakFloor`, the highest
// found before: samples that cannot reach it only pass through the detectors.
CHANNEL_LOOP_CLONES void meterPair(const float* first, const float* second, int64_t stride, int64_t secondStride,
                                   int64_t frames, double peakFloor, ChannelState a, ChannelState b, ChannelRun& ra,
                                   ChannelRun& rb)
{
    const Biquad& shelf = a.filter->first;
    const Biquad& highPass = a.filter->second;
    Two shelf1 = {a.filter->first.z1, b.filter->first.z1}, shelf2 = {a.filter->first.z2, b.filter->first.z2};
    Two high1 = {a.filter->second.z1, b.filter->second.z1}, high2 = {a.filter->second.z2, b.filter->second.z2};
    TruePeakDetector peakA = *a.detector, peakB = *b.detector;
    Two energy = {*a.energy, *b.energy};
    double tpA = 0.0, tpB = 0.0, spA = 0.0, spB = 0.0;
    int64_t badA = 0, badB = 0;
    double blockA[peakBlock], blockB[peakBlock];
    for (int64_t start = 0; start < frames; start += peakBlock) {
        const int64_t count = std::min(peakBlock, frames - start);
        double peakOfA = 0.0, peakOfB = 0.0;
        for (int64_t j = 0; j < count; ++j) {
            const int64_t i = start + j;
            const float rawA = first[i * stride];
            const float rawB = second[i * secondStride];
            const bool goodA = std::isfinite(rawA), goodB = std::isfinite(rawB);
            badA += !goodA;
            badB += !goodB;
            const double x = goodA ? rawA : 0.0f;
            const double y = goodB ? rawB : 0.0f;
            const Two k = highPass.step(shelf.step(Two{x, y}, shelf1, shelf2), high1, high2);
            energy += k * k;
            blockA[j] = x;
            blockB[j] = y;
            peakOfA = std::max(peakOfA, std::fabs(x));
            peakOfB = std::max(peakOfB, std::fabs(y));
        }
        spA = std::max(spA, peakOfA);
        spB = std::max(spB, peakOfB);
        peakA.processBlock(blockA, count, peakOfA, std::max({peakFloor, tpA, tpB}), tpA);
        peakB.processBlock(blockB, count, peakOfB, std::max({peakFloor, tpA, tpB}), tpB);
    }
    a.filter->first.z1 = shelf1[0], b.filter->first.z1 = shelf1[1];
    a.filter->first.z2 = shelf2[0], b.filter->first.z2 = shelf2[1];
    a.filter->second.z1 = high1[0], b.filter->second.z1 = high1[1];
    a.filter->second.z2 = high2[0], b.filter->second.z2 = high2[1];
    *a.detector = peakA;
    *b.detector = peakB;
    *a.energy = energy[0];
    *b.energy = energy[1];
    ra = {tpA, spA, badA};
    rb = {tpB, spB, badB};
}

}  // namespace

MultichannelMeter::MultichannelMeter(double sampleRate, std::vector<double> channelWeights)
    : weights(std::move(channelWeights)),
      filters(weights.size() + 1, kWeightingFilters(sampleRate)),
      truePeaks(weights.size() + 1),
      sliceEnergies(weights.size() + 1, 0.0),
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

// A run of frames within one slice, two channels at a time.
void MultichannelMeter::run(const float* interleaved, int64_t frames)
{
    const auto channels = static_cast<int64_t>(weights.size());
    for (int64_t c = 0; c < channels; c += 2) {
        const bool pair = c + 1 < channels;
        const auto second = static_cast<size_t>(pair ? c + 1 : channels);  // the spare slot for a lone channel
        ChannelRun ra{}, rb{};
        const float* secondSamples = pair ? interleaved + c + 1 : silentFrames.data();
        const int64_t secondStride = pair ? channels : 0;
        const auto first = static_cast<size_t>(c);
        const ChannelState a{&filters[first], &truePeaks[first], &sliceEnergies[first]};
        const ChannelState b{&filters[second], &truePeaks[second], &sliceEnergies[second]};
        meterPair(interleaved + c, secondSamples, channels, secondStride, frames, peakSoFar, a, b, ra, rb);
        hopPeak = std::max({hopPeak, ra.truePeak, pair ? rb.truePeak : 0.0});
        peakSoFar = std::max(peakSoFar, hopPeak);
        peak = std::max({peak, ra.samplePeak, pair ? rb.samplePeak : 0.0});
        leftOut += ra.leftOut + rb.leftOut;  // a lone channel's partner reads zeros
    }
}

void MultichannelMeter::finish()
{
    double last = hopPeak;
    for (size_t c = 0; c < weights.size(); ++c)
        last = std::max(last, truePeaks[c].tailPeak());
    if (last > 0.0)
        measured.addTruePeak(20.0 * std::log10(last));
    measured.finish();
}

void MultichannelMeter::finishSlice()
{
    double sliceSum = 0.0;
    for (size_t c = 0; c < weights.size(); ++c) {
        sliceSum += weights[c] * sliceEnergies[c];
        sliceEnergies[c] = 0.0;
    }
    hop.sliceSums[static_cast<size_t>(sliceIndex)] = sliceSum;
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
