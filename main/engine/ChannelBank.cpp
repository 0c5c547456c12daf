#include "engine/ChannelBank.h"

#include <algorithm>
#include <cmath>

#include "engine/ChannelPair.h"

namespace {

constexpr float silentSample = 0.0f;

}  // namespace

ChannelBank::ChannelBank(double sampleRate, size_t channels)
    : kWeighting(kWeightingFilters(sampleRate)),
      weights(channels, 1.0),
      filters(channels + 1, kWeighting),
      detectors(channels + 1),
      energies(channels + 1, 0.0),
      peaks(channels, 0.0)
{
}

void ChannelBank::use(const double* channelWeights, size_t count)
{
    used = std::min(count, capacity());
    std::copy(channelWeights, channelWeights + used, weights.begin());
}

void ChannelBank::rest(size_t channel)
{
    filters[channel] = kWeighting;
    detectors[channel] = TruePeakDetector{};
    energies[channel] = 0.0;
    peaks[channel] = 0.0;
}

void ChannelBank::configure(double sampleRate)
{
    kWeighting = kWeightingFilters(sampleRate);
    std::fill(filters.begin(), filters.end(), kWeighting);
    std::fill(detectors.begin(), detectors.end(), TruePeakDetector{});
    std::fill(energies.begin(), energies.end(), 0.0);
}

// Two channels at a time: each pair's true peaks are looked for above the highest found so
// far, the pairs before it included.
ChannelBank::Found ChannelBank::run(const float* const* channels, int64_t stride, int64_t frames, double peakFloor)
{
    Found found;
    const size_t spare = capacity();
    for (size_t c = 0; c < used; c += 2) {
        const bool pair = c + 1 < used;
        const size_t second = pair ? c + 1 : spare;
        ChannelRun ra, rb;
        meterPair(channels[c], stride, pair ? channels[c + 1] : &silentSample, pair ? stride : 0, frames,
                  std::max(peakFloor, found.truePeak), {&filters[c], &detectors[c], &energies[c]},
                  {&filters[second], &detectors[second], &energies[second]}, ra, rb);
        found.truePeak = std::max({found.truePeak, ra.truePeak, rb.truePeak});
        found.leftOut += ra.leftOut + rb.leftOut;
        peaks[c] = std::max(peaks[c], ra.samplePeak);
        if (pair)
            peaks[c + 1] = std::max(peaks[c + 1], rb.samplePeak);
    }
    return found;
}

void ChannelBank::clearSamplePeaks()
{
    std::fill(peaks.begin(), peaks.end(), 0.0);
}

double ChannelBank::takeSliceEnergy()
{
    double sum = 0.0;
    for (size_t c = 0; c < used; ++c) {
        sum += weights[c] * energies[c];
        energies[c] = 0.0;
    }
    return sum;
}

void ChannelBank::restartTruePeaks()
{
    for (size_t c = 0; c < used; ++c)
        detectors[c].restart();
}

bool ChannelBank::atRest(double floor) const
{
    for (size_t c = 0; c < used; ++c) {
        const std::pair<Biquad, Biquad>& k = filters[c];
        for (const double state : {k.first.z1, k.first.z2, k.second.z1, k.second.z2})
            if (!(std::fabs(state) < floor))
                return false;
        if (detectors[c].heldPeak() != 0.0)
            return false;
    }
    return true;
}

void ChannelBank::passSilence(int64_t frames)
{
    for (size_t c = 0; c < used; ++c) {
        detectors[c].skipSilence(frames);
        std::pair<Biquad, Biquad>& k = filters[c];
        k.first.z1 = k.first.z2 = k.second.z1 = k.second.z2 = 0.0;
    }
}

double ChannelBank::tailPeak() const
{
    double peak = 0.0;
    for (size_t c = 0; c < used; ++c)
        peak = std::max(peak, detectors[c].tailPeak());
    return peak;
}

ChannelBank::Held ChannelBank::makeHeld() const
{
    return {filters, energies};
}

void ChannelBank::hold(Held& into) const
{
    std::copy(filters.begin(), filters.end(), into.filters.begin());
    std::copy(energies.begin(), energies.end(), into.energies.begin());
}

void ChannelBank::takeUp(const Held& held)
{
    std::copy(held.filters.begin(), held.filters.end(), filters.begin());
    std::copy(held.energies.begin(), held.energies.end(), energies.begin());
}

void ChannelBank::rest(Held& held, size_t channel) const
{
    held.filters[channel] = kWeighting;
    held.energies[channel] = 0.0;
}

void ChannelBank::clearEnergies()
{
    std::fill(energies.begin(), energies.end(), 0.0);
}
