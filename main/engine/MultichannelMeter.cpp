#include "engine/MultichannelMeter.h"

#include <algorithm>
#include <cmath>

#include "engine/DenormalGuard.h"

MultichannelMeter::MultichannelMeter(double sampleRate, std::vector<double> weights)
    : channels(sampleRate, weights.size()), starts(weights.size(), nullptr), hopFrames(sampleRate)
{
    channels.use(weights.data(), weights.size());
}

void MultichannelMeter::process(const float* interleaved, int64_t frames)
{
    if (frames <= 0 || channels.size() == 0)
        return;
    DenormalGuard flushDenormals;
    const auto count = static_cast<int64_t>(channels.size());
    int64_t done = 0;
    while (done < frames) {
        const int64_t length = std::min(frames - done, hopFrames.framesLeftInSlice());
        run(interleaved + done * count, length);
        done += length;
        if (hopFrames.take(length))
            finishSlice();
    }
    total += frames;
}

// A run of frames within one slice. Only true peaks above the highest so far are looked for:
// the measurement keeps the highest alone.
void MultichannelMeter::run(const float* interleaved, int64_t frames)
{
    for (size_t c = 0; c < starts.size(); ++c)
        starts[c] = interleaved + c;
    const ChannelBank::Found found =
        channels.run(starts.data(), static_cast<int64_t>(starts.size()), frames, peakSoFar);
    hopPeak = std::max(hopPeak, found.truePeak);
    peakSoFar = std::max(peakSoFar, hopPeak);
    leftOut += found.leftOut;
    // A run ends at a slice's end at the latest, so the detector's frames fall in the hop
    // they were heard in, to a slice.
    if (speech)
        speech->listen(interleaved, frames);
}

double MultichannelMeter::samplePeak() const
{
    double peak = 0.0;
    for (size_t c = 0; c < channels.size(); ++c)
        peak = std::max(peak, channels.samplePeak(c));
    return peak;
}

void MultichannelMeter::finish()
{
    const double last = std::max(hopPeak, channels.tailPeak());
    if (last > 0.0)
        measured.addTruePeak(20.0 * std::log10(last));
    measured.finish();
}

void MultichannelMeter::finishSlice()
{
    if (!hopFrames.endSlice(channels.takeSliceEnergy()))
        return;
    const LoudnessMeasurement::Hop hop = hopFrames.hop(hopPeak);
    measured.add(hop);
    if (speech)
        speech->endHop(hop.energy);
    hopPeak = 0.0;
}
