/*
 * Cuts interleaved audio into runs that stop at slice ends, meters each run two channels at a
 * time, and folds the weighted channel energies into one measurement. Energies and peaks build up
 * across `process` calls; a full slice is summed in `finishSlice`, which hands over a hop once its
 * last slice is in. `finish` belongs after the last `process` call.
 */
#include "engine/MultichannelMeter.h"

#include <algorithm>
#include <cmath>

#include "engine/ChannelPair.h"
#include "engine/DenormalGuard.h"

// The other members are sized from the member `weights`, which is declared and so initialised
// first; the parameter has been moved from by then.
MultichannelMeter::MultichannelMeter(double sampleRate, std::vector<double> channelWeights)
    : weights(std::move(channelWeights)),
      filters(weights.size() + 1, kWeightingFilters(sampleRate)),
      truePeaks(weights.size() + 1),
      sliceEnergies(weights.size() + 1, 0.0),
      hopFrames(sampleRate)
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
        const int64_t length = std::min(frames - done, hopFrames.framesLeftInSlice());
        run(interleaved + done * channels, length);
        done += length;
        if (hopFrames.take(length))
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
        // Three channels run as (0, 1) and (2, 3), slot 3 being the spare: `finishSlice` and
        // `finish` stop before it.
        const auto second = static_cast<size_t>(pair ? c + 1 : channels);  // the spare slot for a lone channel
        ChannelRun ra{}, rb{};
        const float* secondSamples = pair ? interleaved + c + 1 : silentFrames.data();
        // Stride 0 rereads the single zero sample for every frame, whatever the run's length.
        const int64_t secondStride = pair ? channels : 0;
        const auto first = static_cast<size_t>(c);
        const ChannelState a{&filters[first], &truePeaks[first], &sliceEnergies[first]};
        const ChannelState b{&filters[second], &truePeaks[second], &sliceEnergies[second]};
        meterPair(interleaved + c, channels, secondSamples, secondStride, frames, peakSoFar, a, b, ra, rb);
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
    // A peak of 0 has no finite level in decibels, so silence adds nothing.
    if (last > 0.0)
        measured.addTruePeak(20.0 * std::log10(last));
    measured.finish();
}

void MultichannelMeter::finishSlice()
{
    double sliceSum = 0.0;
    for (size_t c = 0; c < weights.size(); ++c) {
        sliceSum += weights[c] * sliceEnergies[c];
        // Cleared at every slice end, even within a hop, so that `endSlice` gets this slice's
        // energy alone.
        sliceEnergies[c] = 0.0;
    }
    if (!hopFrames.endSlice(sliceSum))
        return;
    measured.add(hopFrames.hop(hopPeak));
    hopPeak = 0.0;
}
