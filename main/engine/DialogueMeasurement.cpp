#include "engine/DialogueMeasurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/ChannelLayout.h"
#include "engine/LoudnessMeasurement.h"

namespace {

// A block is speech when the detector found speech in at least half of its 10 ms frames: a
// block half speech is mostly the voice's level, and a lone word in a music bed does not
// count the music around it.
constexpr double speechShareOfBlock = 0.5;

// Where the low-pass before 16 kHz turns down: under the 8 kHz Nyquist limit, well above the
// speech band the detectors weigh (up to 4 kHz).
constexpr double antiAliasHz = 7000.0;

Biquad lowPass(double sampleRate, double hz, double q)
{
    const double w = 2.0 * std::numbers::pi * hz / sampleRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    Biquad f;
    f.b0 = (1.0 - c) / 2.0 / a0;
    f.b1 = (1.0 - c) / a0;
    f.b2 = (1.0 - c) / 2.0 / a0;
    f.a1 = -2.0 * c / a0;
    f.a2 = (1.0 - alpha) / a0;
    return f;
}

}  // namespace

DialogueMeasurement::DialogueMeasurement(double sampleRate, std::vector<double> mix,
                                         std::unique_ptr<SpeechDetector> detector)
    : detector(std::move(detector)), mix(std::move(mix)), step(sampleRate / SpeechDetector::sampleRate)
{
    makeAntiAlias(sampleRate);
}

// Fourth-order Butterworth: two sections of these Qs.
void DialogueMeasurement::makeAntiAlias(double sampleRate)
{
    antiAlias = {};
    if (sampleRate > SpeechDetector::sampleRate)
        antiAlias = {lowPass(sampleRate, antiAliasHz, 0.5411961001461971),
                     lowPass(sampleRate, antiAliasHz, 1.3065629648763766)};
}

std::vector<double> DialogueMeasurement::speechMix(const ChannelLayout& layout)
{
    std::vector<double> weights(layout.size(), 0.0);
    speechMix(layout, weights.data(), weights.size());
    return weights;
}

size_t DialogueMeasurement::speechMix(const ChannelLayout& layout, double* weights, size_t count)
{
    count = std::min(count, layout.size());
    std::fill(weights, weights + count, 0.0);
    if (count > 2) {
        for (size_t c = 0; c < count; ++c)
            if (layout.channels()[c] == Loudspeaker::frontCentre) {
                weights[c] = 1.0;
                return count;
            }
    }
    size_t heard = 0;
    for (size_t c = 0; c < count; ++c)
        if (!layout.position(c).lowFrequencyEffects)
            heard += 1;
    for (size_t c = 0; c < count; ++c)
        if (!layout.position(c).lowFrequencyEffects)
            weights[c] = 1.0 / static_cast<double>(heard);
    return count;
}

// Each frame's down-mix, `sampleAt(i, c)` being channel c's sample of frame i.
template <class SampleAt>
void DialogueMeasurement::listenTo(const SampleAt& sampleAt, int64_t frames)
{
    const size_t count = mix.size();
    for (int64_t i = 0; i < frames; ++i) {
        double sample = 0.0;
        for (size_t c = 0; c < count; ++c) {
            if (mix[c] == 0.0)
                continue;
            const float value = sampleAt(i, c);
            if (std::isfinite(value))
                sample += mix[c] * value;
        }
        hear(sample);
    }
}

void DialogueMeasurement::listen(const float* interleaved, int64_t frames)
{
    const auto count = static_cast<int64_t>(mix.size());
    listenTo([&](int64_t i, size_t c) { return interleaved[i * count + static_cast<int64_t>(c)]; }, frames);
}

void DialogueMeasurement::listen(const float* const* channels, int64_t stride, int64_t frames)
{
    listenTo([&](int64_t i, size_t c) { return channels[c][i * stride]; }, frames);
}

void DialogueMeasurement::remix(const ChannelLayout& layout, size_t count)
{
    // Within the capacity the measurement was made with, resizing moves no storage.
    mix.resize(std::min({count, layout.size(), mix.capacity()}));
    speechMix(layout, mix.data(), mix.size());
}

void DialogueMeasurement::configure(double sampleRate)
{
    step = sampleRate / SpeechDetector::sampleRate;
    makeAntiAlias(sampleRate);
    position = 0.0;
    previous = 0.0;
    frameFill = 0;
    reset();
}

void DialogueMeasurement::reset()
{
    ring.fill({});
    hops = 0;
    hopFrames = hopSpeechFrames = 0;
    framesHeard = speechFrames = 0;
    speechBlocks.clear();
}

// One sample of the down-mix at the programme's rate: the 16 kHz samples that fall between it
// and the one before, interpolated.
void DialogueMeasurement::hear(double sample)
{
    const double y = antiAlias.second.process(antiAlias.first.process(sample));
    while (position <= 1.0) {
        frame[static_cast<size_t>(frameFill)] = static_cast<float>(previous + (y - previous) * position);
        frameFill += 1;
        if (frameFill == SpeechDetector::frameSamples)
            decide();
        position += step;
    }
    position -= 1.0;
    previous = y;
}

void DialogueMeasurement::decide()
{
    frameFill = 0;
    const bool speech = detector->speech(frame.data());
    hopFrames += 1;
    framesHeard += 1;
    if (speech) {
        hopSpeechFrames += 1;
        speechFrames += 1;
    }
}

void DialogueMeasurement::endHop(double energy)
{
    ring[static_cast<size_t>(hops % blockHops)] = {energy, hopFrames, hopSpeechFrames};
    hops += 1;
    hopFrames = 0;
    hopSpeechFrames = 0;
    if (hops < blockHops)
        return;
    int frames = 0, speech = 0;
    std::array<double, blockHops> energies{};
    for (size_t i = 0; i < ring.size(); ++i) {
        energies[i] = ring[i].energy;
        frames += ring[i].frames;
        speech += ring[i].speechFrames;
    }
    if (frames == 0 || speech < speechShareOfBlock * frames)
        return;
    // The same block, to the bit, as the integrated loudness's own.
    speechBlocks.add(meanOfLast(energies, hops, blockHops));
}

double DialogueMeasurement::speechPercent() const
{
    if (framesHeard == 0)
        return 0.0;
    return 100.0 * static_cast<double>(speechFrames) / static_cast<double>(framesHeard);
}

std::optional<double> DialogueMeasurement::dialogue() const
{
    if (framesHeard == 0 || speechPercent() < leastSpeechPercent)
        return std::nullopt;
    return speechBlocks.loudness();
}
