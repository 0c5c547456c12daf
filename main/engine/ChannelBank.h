#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/Biquad.h"
#include "engine/TruePeakDetector.h"

// What a meter keeps of each of its channels, and the per-sample work on them: K-weighting
// and the sum of squares of the weighted samples in the slice in progress, sample peaks and
// true peaks. The channels go through meterPair two at a time, a lone last one beside a spare
// channel that reads silence. The live meter and file analysis both measure here: the same
// frames read the same, to the bit, whichever of them meters them.
//
// Room for a number of channels is made once; a meter then uses any number up to it, with
// their BS.1770 weights, and nothing it does afterwards allocates. One thread at a time.
class ChannelBank {
public:
    // K-weighted at `sampleRate` Hz (8000..768000), room for `capacity` channels, using none.
    ChannelBank(double sampleRate, size_t capacity);

    size_t capacity() const { return weights.size(); }
    // The channels in use.
    size_t size() const { return used; }

    // Uses the first `count` channels (at most the capacity) from now on, channel c counting
    // with weights[c]. Channels keep their filters and histories; `rest` puts one at rest.
    void use(const double* channelWeights, size_t count);
    // The channel's filters, true-peak history and slice energy start anew, as for a channel
    // that has heard nothing yet.
    void rest(size_t channel);
    // New filters for another rate, each channel at rest.
    void configure(double sampleRate);

    // What a run of frames found on the channels in use.
    struct Found {
        double truePeak = 0.0;  // linear: the highest above the run's floor, else at most that floor
        int64_t leftOut = 0;    // samples that were not numbers, counted as 0
    };
    // Meters a run of frames that crosses no slice end: frame i of channel c is
    // channels[c][i·stride], for each channel in use. The true peaks looked for are those that
    // can exceed `peakFloor` (see meterPair). Each channel's largest absolute sample is raised
    // into its sample peak (see samplePeak).
    Found run(const float* const* channels, int64_t stride, int64_t frames, double peakFloor);

    // The largest absolute sample of the channel since `clearSamplePeaks`, linear.
    double samplePeak(size_t channel) const { return peaks[channel]; }
    void clearSamplePeaks();

    // The weighted sum of the channels' energies in the slice just ended; the energies start
    // again from 0.
    double takeSliceEnergy();

    // Every channel's true-peak interpolation starts again (a gap in the signal; see
    // TruePeakDetector::restart).
    void restartTruePeaks();

    // Whether digital silence would change nothing but the counts: every filter state in use
    // below `floor` and no true-peak history.
    bool atRest(double floor) const;
    // Takes `frames` frames of digital silence on filters at rest: the detectors take them
    // without interpolating, and what was left of the filters' decay is cleared.
    void passSilence(int64_t frames);

    // The largest true peak the detectors would still report after the last sample, with
    // nothing after it (the end of a programme).
    double tailPeak() const;

    // The filters and slice energies of every channel, put aside where the measurement stops
    // taking frames and taken up again where it starts again.
    struct Held {
        std::vector<std::pair<Biquad, Biquad>> filters;
        std::vector<double> energies;
    };
    // Room for what `hold` puts aside (allocates).
    Held makeHeld() const;
    void hold(Held& into) const;
    void takeUp(const Held& held);
    // Channel `channel` of what is held, at rest.
    void rest(Held& held, size_t channel) const;
    void clearEnergies();

private:
    std::pair<Biquad, Biquad> kWeighting;  // at rest, for this rate
    std::vector<double> weights;
    size_t used = 0;
    // One per channel, and a spare for the partner of a lone channel, which reads silence.
    std::vector<std::pair<Biquad, Biquad>> filters;
    std::vector<TruePeakDetector> detectors;
    std::vector<double> energies;
    std::vector<double> peaks;
};
