#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/Biquad.h"
#include "engine/GatedBlocks.h"
#include "engine/SpeechDetector.h"

class ChannelLayout;

// Dialogue loudness: the gated loudness (see GatedBlocks) of the 400 ms gating blocks that hold
// speech, and the share of the programme that is speech, from a SpeechDetector's 10 ms
// decisions. A meter gives it the frames it meters (`listen`) and each hop's energy as the hop
// ends (`endHop`); a block is the four hops that end at one, as for integrated loudness, so the
// dialogue blocks are a subset of the integrated loudness's blocks. The detector hears a mono
// down-mix of the channels likely to carry dialogue (see `speechMix`), resampled to 16 kHz.
//
// Under 15 % speech there is too little dialogue to gate and no reading: delivery
// specifications then judge the whole programme. One thread. Its speech blocks grow as the
// integrated loudness's do: they allocate as they grow unless stocked ahead (`wanted`, then
// `adopt`, as the live meter stocks its own blocks), and the rest of it never allocates after
// construction, so the live meter's audio thread may feed it.
class DialogueMeasurement {
public:
    // Speech share under which there is no dialogue reading, in percent.
    static constexpr double leastSpeechPercent = 15.0;

    // `mix` has one weight per channel of the frames to come (see speechMix).
    DialogueMeasurement(double sampleRate, std::vector<double> mix, std::unique_ptr<SpeechDetector> detector);

    // What the detector hears of a programme: the centre channel where the layout has one
    // beside others (film and television mixes keep the dialogue there), else the mean of the
    // channels but any LFE.
    static std::vector<double> speechMix(const ChannelLayout& layout);

    // The same weights without allocating, into `weights` (one per channel of `layout`, at
    // least); returns how many there are.
    static size_t speechMix(const ChannelLayout& layout, double* weights, size_t count);

    // `frames` interleaved frames of mix.size() samples (1.0 = full scale).
    void listen(const float* interleaved, int64_t frames);
    // `frames` frames of mix.size() channels, channel c's frame i at channels[c][i·stride].
    void listen(const float* const* channels, int64_t stride, int64_t frames);

    // The frames to come are of `layout`'s first `count` channels: the mix is made anew for
    // them. Never allocates for as many channels as the measurement was made for.
    void remix(const ChannelLayout& layout, size_t count);
    // The frames to come are at `sampleRate`: the way down to 16 kHz is made anew, and the
    // measurement starts again.
    void configure(double sampleRate);
    // Starts again: nothing measured, the storage kept. The detector goes on following the
    // signal, which goes on.
    void reset();

    // Storage for the speech blocks of `hops` more hops, made elsewhere (see ChunkPool).
    int64_t wanted(int64_t hops) const { return speechBlocks.wanted(hops); }
    void adopt(OrderedBlocks::Stock& stock) { speechBlocks.adopt(stock); }
    // The hop just ended, with the mean square of its K-weighted frames (as the loudness
    // measurement takes it).
    void endHop(double energy);

    // LUFS: −∞ while no speech block passes the gates; none under 15 % speech.
    std::optional<double> dialogue() const;
    // The share of the programme heard so far that the detector found speech, 0..100.
    double speechPercent() const;

private:
    static constexpr int blockHops = 4;

    template <class SampleAt>
    void listenTo(const SampleAt& sampleAt, int64_t frames);
    void hear(double sample);
    void decide();
    void makeAntiAlias(double sampleRate);

    std::unique_ptr<SpeechDetector> detector;
    std::vector<double> mix;
    // A fourth-order low-pass under 8 kHz against aliasing on the way down to 16 kHz (identity
    // at 16 kHz and under), then linear interpolation between the filtered samples.
    std::pair<Biquad, Biquad> antiAlias;
    double step;         // input samples per 16 kHz sample
    double position = 0.0;  // where the next 16 kHz sample lies after `previous`, in input samples
    double previous = 0.0;
    std::array<float, SpeechDetector::frameSamples> frame{};
    int frameFill = 0;

    // The hops of the block in progress: energy, detector frames and speech frames of each.
    struct HopSpeech {
        double energy = 0.0;
        int frames = 0;
        int speechFrames = 0;
    };
    std::array<HopSpeech, blockHops> ring{};
    int64_t hops = 0;
    int hopFrames = 0, hopSpeechFrames = 0;

    int64_t framesHeard = 0, speechFrames = 0;
    GatedBlocks speechBlocks;
};
