#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/Loudness.h"
#include "engine/MultichannelMeter.h"
#include "support/Signals.h"

namespace {

constexpr double rate = 48000.0;

double dbfs(double level)
{
    return std::pow(10.0, level / 20.0);
}

// Channels side by side, frame after frame.
std::vector<float> interleaveAll(const std::vector<std::vector<float>>& channels)
{
    std::vector<float> out(channels.size() * channels[0].size());
    for (size_t i = 0; i < channels[0].size(); ++i)
        for (size_t c = 0; c < channels.size(); ++c)
            out[i * channels.size() + c] = channels[c][i];
    return out;
}

// Fed in buffers of an odd size, as a decoder hands them over.
void feed(MultichannelMeter& meter, const std::vector<float>& frames, size_t channels)
{
    const auto total = static_cast<int64_t>(frames.size() / channels);
    for (int64_t at = 0; at < total; at += 1153)
        meter.process(frames.data() + at * static_cast<int64_t>(channels), std::min<int64_t>(1153, total - at));
}

// Programme-like material: noise with music's falling spectrum (little energy near the top of
// the band, where no two true-peak interpolators agree on white noise), a tone under it, and a
// level that jumps every 0.7 s.
std::vector<float> programme(uint32_t seed, int64_t frames, double loudest)
{
    std::vector<float> out = noise(seed, 1.0, frames);
    std::mt19937 random(seed + 100);
    std::uniform_real_distribution<double> level(loudest - 30.0, loudest);
    const double pole = std::exp(-2.0 * M_PI * 3000.0 / rate);  // two one-pole low-passes at 3 kHz
    double low1 = 0.0, low2 = 0.0, gain = 1.0;
    for (int64_t i = 0; i < frames; ++i) {
        if (i % 33600 == 0)
            gain = dbfs(level(random));
        low1 = out[static_cast<size_t>(i)] * (1.0 - pole) + low1 * pole;
        low2 = low1 * (1.0 - pole) + low2 * pole;
        const double tone = 0.3 * std::sin(2.0 * M_PI * (220.0 + 55.0 * seed) * static_cast<double>(i) / rate);
        out[static_cast<size_t>(i)] = static_cast<float>(gain * (3.0 * low2 + tone));
    }
    return out;
}

}  // namespace

TEST(MultichannelMeter, FiveChannelsCountWithTheirWeightsAndTheLowFrequencyChannelIsLeftOut)
{
    // 1 kHz: L and R at −28 dBFS, C at −24, Ls and Rs at −30: −23.0 LUFS.
    const int64_t frames = static_cast<int64_t>(rate) * 20;
    auto tone = [&](double level) { return sine(1000.0, dbfs(level), rate, frames); };
    const std::vector<float> l = tone(-28), r = tone(-28), c = tone(-24), ls = tone(-30), rs = tone(-30);
    const std::vector<float> lfe = sine(60.0, dbfs(-6), rate, frames);  // loud, and left out

    MultichannelMeter five(rate, {1.0, 1.0, 1.0, 1.41, 1.41});
    feed(five, interleaveAll({l, r, c, ls, rs}), 5);
    EXPECT_NEAR(five.measurement().integrated(), -23.0, 0.1);

    MultichannelMeter sixWithLfe(rate, {1.0, 1.0, 1.0, 0.0, 1.41, 1.41});
    feed(sixWithLfe, interleaveAll({l, r, c, lfe, ls, rs}), 6);
    EXPECT_NEAR(sixWithLfe.measurement().integrated(), five.measurement().integrated(), 1e-9);
    EXPECT_NEAR(sixWithLfe.measurement().truePeakMax(), -6.0, 0.1) << "the LFE's peak still counts";
    EXPECT_NEAR(20 * std::log10(sixWithLfe.samplePeak()), -6.0, 0.1);

    // One channel is counted once: a −23 dBFS tone reads 3 LU under the same tone on two.
    MultichannelMeter mono(rate, {1.0});
    feed(mono, sine(1000.0, dbfs(-23), rate, frames), 1);
    EXPECT_NEAR(mono.measurement().integrated(), -23.0 - 10 * std::log10(2.0), 0.1);
    EXPECT_EQ(mono.framesProcessed(), frames);
}

// Against libebur128 on the same samples: programme-like stereo and 5.1.
TEST(MultichannelMeter, AgreesWithLibebur128)
{
    struct Case {
        const char* name;
        std::vector<double> weights;
        std::vector<int> ebur128Channels;
    };
    const Case cases[] = {
        {"stereo", {1.0, 1.0}, {EBUR128_LEFT, EBUR128_RIGHT}},
        {"5.1", {1.0, 1.0, 1.0, 0.0, 1.41, 1.41},
         {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND}},
    };
    const int64_t frames = static_cast<int64_t>(rate) * 75;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<float>> channels;
        for (size_t i = 0; i < c.weights.size(); ++i)
            channels.push_back(programme(static_cast<uint32_t>(7 + i), frames, -6.0 - 2.0 * static_cast<double>(i)));
        const std::vector<float> samples = interleaveAll(channels);

        MultichannelMeter meter(rate, c.weights);
        feed(meter, samples, c.weights.size());

        const auto count = static_cast<unsigned>(c.weights.size());
        std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> reference(
            ebur128_init(count, 48000, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_S),
            [](ebur128_state* s) { ebur128_destroy(&s); });
        for (unsigned i = 0; i < count; ++i)
            ebur128_set_channel(reference.get(), i, c.ebur128Channels[i]);
        ebur128_add_frames_float(reference.get(), samples.data(), static_cast<size_t>(frames));
        double integrated = 0, range = 0, truePeak = 0;  // the range only to check the material
        ebur128_loudness_global(reference.get(), &integrated);
        ebur128_loudness_range(reference.get(), &range);
        for (unsigned i = 0; i < count; ++i) {
            double peak = 0;
            ebur128_true_peak(reference.get(), i, &peak);
            truePeak = std::max(truePeak, peak);
        }
        EXPECT_NEAR(meter.measurement().integrated(), integrated, 0.01);
        EXPECT_NEAR(meter.measurement().truePeakMax(), 20 * std::log10(truePeak), 0.05);
        EXPECT_GT(range, 3.0);  // the material has loudness that moves
    }
}

// Two tones of equal length, 6 LU apart, taken as one programme: the mean of their energies,
// gated relative to that pooled loudness (both lie well above its gate), not the mean of their
// loudness: 10·log10((10^-2.0 + 10^-2.6) / 2) = -22.04 LUFS. Blocks are energies, so a stereo
// file at 48 kHz pools with a mono one at 44.1 kHz; libebur128 pools them the same way.
TEST(MultichannelMeter, ProgrammesOfOtherRatesAndChannelsPoolAsOne)
{
    const struct Tone {
        double rate;
        size_t channels;
        double lufs;
    } tones[] = {{48000.0, 2, -20.0}, {44100.0, 1, -26.0}};
    std::vector<std::unique_ptr<MultichannelMeter>> meters;
    std::vector<std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>> references;
    for (const Tone& t : tones) {
        // A sine's loudness on one channel is its peak less 3.01 dB; each channel adds its own.
        const double peak = dbfs(t.lufs + 3.01 - 10.0 * std::log10(static_cast<double>(t.channels)));
        const std::vector<float> one = sine(1000.0, peak, t.rate, static_cast<int64_t>(t.rate) * 20);
        const std::vector<float> samples = t.channels == 2 ? interleaveAll({one, one}) : one;
        auto meter = std::make_unique<MultichannelMeter>(t.rate, std::vector<double>(t.channels, 1.0));
        feed(*meter, samples, t.channels);
        meter->finish();
        EXPECT_NEAR(meter->measurement().integrated(), t.lufs, 0.01);
        meters.push_back(std::move(meter));
        references.emplace_back(ebur128_init(static_cast<unsigned>(t.channels), static_cast<unsigned long>(t.rate),
                                             EBUR128_MODE_I),
                                [](ebur128_state* s) { ebur128_destroy(&s); });
        ebur128_add_frames_float(references.back().get(), samples.data(), one.size());
    }
    const LoudnessMeasurement* both[] = {&meters[0]->measurement(), &meters[1]->measurement()};
    const double pooled = LoudnessMeasurement::integratedOf(both);
    // Each tone reads its level to a hundredth, so the pooled reading lies within that of -22.04,
    // and exactly at the mean energy of the two readings.
    EXPECT_NEAR(pooled, 10.0 * std::log10((std::pow(10.0, -2.0) + std::pow(10.0, -2.6)) / 2.0), 0.01);
    auto energy = [](double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); };
    EXPECT_NEAR(pooled,
                energyToLUFS((energy(both[0]->integrated()) + energy(both[1]->integrated())) / 2.0), 1e-3);
    EXPECT_LT(pooled, -22.0) << "not the mean of the two loudness readings (-23.0), nor a plain sum";
    ebur128_state* states[] = {references[0].get(), references[1].get()};
    double peer = 0.0;
    ASSERT_EQ(ebur128_loudness_global_multiple(states, 2, &peer), EBUR128_SUCCESS);
    EXPECT_NEAR(pooled, peer, 0.01);
}

// Interpolating only where the true peak could rise leaves it exactly as interpolating all.
TEST(MultichannelMeter, TheTruePeakIsThatOfEverySampleInterpolated)
{
    const int64_t frames = static_cast<int64_t>(rate) * 30;  // whole hops
    std::vector<std::vector<float>> channels;
    for (uint32_t c = 0; c < 3; ++c)
        channels.push_back(programme(40 + c, frames, -3.0));
    MultichannelMeter meter(rate, {1.0, 1.0, 1.0});
    feed(meter, interleaveAll(channels), 3);

    double highest = 0.0;
    for (const std::vector<float>& channel : channels) {
        TruePeakDetector detector;
        for (float x : channel)
            highest = std::max(highest, detector.process(x));
    }
    EXPECT_EQ(meter.measurement().truePeakMax(), 20.0 * std::log10(highest));
}

TEST(MultichannelMeter, APeakBetweenSamplesIsFoundWhereverAShortBurstFalls)
{
    // Three samples of a quarter-rate tone at 45° (−11 dBFS) on the right: the peak between
    // them (−8.1 dBTP) lies over the samples, and the interpolation finds it only from samples
    // that come after the burst. A second earlier, one sample on the left (−10.5 dBFS) is the
    // highest peak so far, over the burst's samples and under its peak. At every offset across
    // 40 frames.
    for (int64_t offset = 0; offset < 40; ++offset) {
        SCOPED_TRACE(offset);
        const int64_t frames = static_cast<int64_t>(rate) * 2;
        std::vector<float> left(static_cast<size_t>(frames), 0.0f), right = left;
        left[1000] = 0.3f;
        const int64_t at = static_cast<int64_t>(rate) + offset;
        for (int64_t i = 0; i < 3; ++i) {
            const double phase = M_PI / 4 + M_PI / 2 * static_cast<double>(i);
            right[static_cast<size_t>(at + i)] = static_cast<float>(0.4 * std::sin(phase));
        }
        MultichannelMeter meter(rate, {1.0, 1.0});
        feed(meter, interleaveAll({left, right}), 2);

        double highest = 0.0;
        for (const std::vector<float>& channel : {left, right}) {
            TruePeakDetector detector;
            for (float x : channel)
                highest = std::max(highest, detector.process(x));
        }
        ASSERT_EQ(meter.measurement().truePeakMax(), 20.0 * std::log10(highest));
    }
}

// Every sample counts for the peaks however the programme ends: the samples of the last,
// unfinished hop, and the values interpolated after the last sample (the silence that follows
// a file). The true peak is then that of every sample interpolated with the detector flushed by
// zeros, and never under the sample peak.
TEST(MultichannelMeter, TheLastSamplesCountForThePeaksHoweverTheProgrammeEnds)
{
    auto join = [](std::vector<float> a, const std::vector<float>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<float> offBeat(7);  // a quarter-rate tone at 45°: its peak lies between samples
    for (size_t i = 0; i < offBeat.size(); ++i)
        offBeat[i] = static_cast<float>(0.4 * std::sin(M_PI / 4 + M_PI / 2 * static_cast<double>(i)));
    struct Case {
        const char* name;
        std::vector<float> samples;
        double truePeak;  // dBTP, about
    };
    const Case cases[] = {
        {"the last hit", join(sine(1000.0, dbfs(-20.0), rate, 480000), sine(1000.0, dbfs(-1.0), rate, 1440)), -1.0},
        {"a hard cut at the crest", sine(997.0, dbfs(-0.5), rate, 98412 + 12), -0.5},
        {"one sample", {0.5f}, -6.02},
        {"fewer samples than a peak block", offBeat, -7.2},  // the ideal reconstruction's -7.16
        {"shorter than a hop", sine(1000.0, dbfs(-3.0), rate, 2400), -3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MultichannelMeter meter(rate, {1.0});
        feed(meter, c.samples, 1);
        meter.finish();

        TruePeakDetector detector;
        double highest = 0.0, sampled = 0.0;
        for (float x : c.samples) {
            highest = std::max(highest, detector.process(x));
            sampled = std::max(sampled, static_cast<double>(std::fabs(x)));
        }
        for (int k = 0; k < TruePeakDetector::taps; ++k)
            highest = std::max(highest, detector.process(0.0));
        const double truePeak = meter.measurement().truePeakMax();
        EXPECT_EQ(truePeak, 20.0 * std::log10(highest));
        EXPECT_NEAR(truePeak, c.truePeak, 0.6);
        EXPECT_GE(truePeak, 20.0 * std::log10(meter.samplePeak()) - 0.01);
        EXPECT_EQ(meter.samplePeak(), sampled);
    }
}
