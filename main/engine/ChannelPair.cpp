#include "engine/ChannelPair.h"

#include <algorithm>
#include <cmath>

namespace {

// Built for AVX2 and for the baseline, the loader picking what the processor runs: the same
// operations in the same order, on wider vectors. ThreadSanitizer cannot start before the
// loader's choice runs, so its build has one loop.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define CHANNEL_LOOP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CHANNEL_LOOP_CLONES
#endif

// Two channels as the two lanes of one vector.
typedef double Two __attribute__((vector_size(2 * sizeof(double))));

constexpr int64_t peakBlock = TruePeakDetector::blockFrames;

}  // namespace

CHANNEL_LOOP_CLONES void meterPair(const float* first, int64_t firstStride, const float* second,
                                   int64_t secondStride, int64_t frames, double peakFloor, ChannelState a,
                                   ChannelState b, ChannelRun& ra, ChannelRun& rb)
{
    const Biquad& shelf = a.filters->first;
    const Biquad& highPass = a.filters->second;
    Two shelf1 = {a.filters->first.z1, b.filters->first.z1}, shelf2 = {a.filters->first.z2, b.filters->first.z2};
    Two high1 = {a.filters->second.z1, b.filters->second.z1}, high2 = {a.filters->second.z2, b.filters->second.z2};
    TruePeakDetector peakA = *a.detector, peakB = *b.detector;
    Two energy = {*a.energy, *b.energy};
    double tpA = 0.0, tpB = 0.0, spA = 0.0, spB = 0.0;
    int64_t badA = 0, badB = 0;
    float blockA[peakBlock], blockB[peakBlock];
    for (int64_t start = 0; start < frames; start += peakBlock) {
        const int64_t count = std::min(peakBlock, frames - start);
        double peakOfA = 0.0, peakOfB = 0.0;
        for (int64_t j = 0; j < count; ++j) {
            const int64_t i = start + j;
            const float rawA = first[i * firstStride];
            const float rawB = second[i * secondStride];
            const bool goodA = std::isfinite(rawA), goodB = std::isfinite(rawB);
            badA += !goodA;
            badB += !goodB;
            const float sampleA = goodA ? rawA : 0.0f;
            const float sampleB = goodB ? rawB : 0.0f;
            const double x = sampleA, y = sampleB;
            const Two k = highPass.step(shelf.step(Two{x, y}, shelf1, shelf2), high1, high2);
            energy += k * k;
            blockA[j] = sampleA;
            blockB[j] = sampleB;
            peakOfA = std::max(peakOfA, std::fabs(x));
            peakOfB = std::max(peakOfB, std::fabs(y));
        }
        spA = std::max(spA, peakOfA);
        spB = std::max(spB, peakOfB);
        peakA.processBlock(blockA, count, peakOfA, std::max({peakFloor, tpA, tpB}), tpA);
        peakB.processBlock(blockB, count, peakOfB, std::max({peakFloor, tpA, tpB}), tpB);
    }
    a.filters->first.z1 = shelf1[0], b.filters->first.z1 = shelf1[1];
    a.filters->first.z2 = shelf2[0], b.filters->first.z2 = shelf2[1];
    a.filters->second.z1 = high1[0], b.filters->second.z1 = high1[1];
    a.filters->second.z2 = high2[0], b.filters->second.z2 = high2[1];
    *a.detector = peakA;
    *b.detector = peakB;
    *a.energy = energy[0];
    *b.energy = energy[1];
    ra = {tpA, spA, badA};
    rb = {tpB, spB, badB};
}
