#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/TruePeakDetector.h"
#include "support/BandLimited.h"

namespace {

// Zero gives minus infinity, so the signals measured with this need at least one sample that is
// not zero.
double dB(double linear)
{
    return 20.0 * std::log10(linear);
}

double maxPeak(const std::vector<double>& samples)
{
    TruePeakDetector detector;
    double peak = 0.0;
    for (double x : samples)
        peak = std::max(peak, detector.process(x));
    return peak;
}

// As a file is read: every sample, then the values after the last one.
double fileTruePeak(const std::vector<float>& samples)
{
    TruePeakDetector detector;
    double peak = 0.0;
    for (float x : samples)
        peak = std::max(peak, detector.process(x));
    return std::max(peak, detector.tailPeak());
}

}  // namespace

// 95 taps centred on the 48th: symmetric about it, and the phase that falls on the samples
// themselves is that one tap of 1. Each phase passes low frequencies unchanged.
TEST(TruePeakDetector, TableIsSymmetricSharedAndSumsAsDesigned)
{
    constexpr int taps = TruePeakDetector::taps, length = 4 * taps - 1;
    static_assert(taps == 24);
    const auto& h = TruePeakDetector::coeffs();
    ASSERT_EQ(h.size(), static_cast<size_t>(4 * taps));
    for (int i = 0; i < length / 2; ++i)
        EXPECT_EQ(h[static_cast<size_t>(i)], h[static_cast<size_t>(length - 1 - i)]) << i;
    EXPECT_EQ(h[length], 0.0);
    for (int k = 0; k < taps; ++k)
        EXPECT_EQ(h[static_cast<size_t>(3 + 4 * k)], k == taps / 2 - 1 ? 1.0 : 0.0) << k;
    for (int p = 0; p < 3; ++p) {
        double phase = 0.0;
        for (int k = 0; k < taps; ++k)
            phase += h[static_cast<size_t>(p + 4 * k)];
        EXPECT_NEAR(phase, 1.0, 1e-15) << p;
    }
    EXPECT_NEAR(h[0], -0.00097, 0.00001) << "the window's edge";
    EXPECT_NEAR(TruePeakDetector::gain(), 2.365, 0.001);

    // One table, never copied: a detector holds its samples, not a table of its own.
    static_assert(sizeof(TruePeakDetector) < sizeof(double) * 4 * taps);
}

TEST(TruePeakDetector, KnownSignals)
{
    struct Case {
        const char* name;
        std::vector<double> samples;
        double expectedDb;
        double tolerance;
    };
    std::vector<double> impulse(60, 0.0);
    impulse[20] = 1.0;
    std::vector<double> step(60, 0.0);
    std::fill(step.begin() + 10, step.end(), 0.5);
    std::vector<double> quarterRate45;  // samples repeat +√2/2, +√2/2, −√2/2, −√2/2
    for (int i = 0; i < 400; ++i)
        quarterRate45.push_back(std::sin(M_PI / 2.0 * i + M_PI / 4.0));
    std::vector<double> fullScale997;
    for (int i = 0; i < 48000; ++i)
        fullScale997.push_back(std::sin(2.0 * M_PI * 997.0 * i / 48000.0));

    const std::vector<Case> cases = {
        {"single full-scale sample: the sample itself wins", impulse, 0.0, 1e-12},
        {"step to 0.5 overshoots", step, -4.92, 0.01},  // the ideal reconstruction's -4.85
        {"fs/4 at 45 degrees, started abruptly: the peaks between samples, and more at the start", quarterRate45,
         0.104, 0.01},  // the ideal's 0.088
        {"full-scale 997 Hz", fullScale997, 0.009, 0.002},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(dB(maxPeak(c.samples)), c.expectedDb, c.tolerance) << c.name;
}

// A full-scale quarter-rate tone at 45 degrees, faded in and out: its samples reach only
// -3.01 dBFS and its peaks lie half-way between them, at 0 dBTP.
TEST(TruePeakDetector, HalfSampleToneReadsItsPeakBetweenSamples)
{
    std::vector<double> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0);
    const std::vector<float> samples = toFloat(faded(tone, 4800, 4800));
    EXPECT_NEAR(dB(fileTruePeak(samples)), 0.0, 0.05);
    EXPECT_NEAR(dB(idealTruePeak(samples)), 0.0, 0.001) << "the reference";
}

// Tones that start or stop at once, full scale: the band-limited signal overshoots at the edge
// (up to 1.1 dB over the tone), and the reading follows it within 0.12 dB of the ideal
// reconstruction, neither missing it nor adding to it.
TEST(TruePeakDetector, AbruptEdgesReadTheOvershootOfTheIdeal)
{
    struct Case {
        const char* name;
        double rate, frequency, phaseDegrees;
        bool starts;  // else it stops there, faded in
        double overshootDb;  // of the ideal, at least
    };
    const Case cases[] = {
        {"997 Hz starting at its crest", 48000, 997, 90, true, 1.0},
        {"997 Hz starting at 30 degrees", 48000, 997, 30, true, 0.0},
        {"997 Hz stopping at its crest", 44100, 997, 90, false, 1.0},
        {"997 Hz stopping at 150 degrees", 44100, 997, 150, false, 0.0},
        {"5 kHz starting at its crest", 44100, 5000, 90, true, 0.5},
        {"5 kHz stopping at its crest", 48000, 5000, 90, false, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = static_cast<size_t>(0.05 * c.rate);
        std::vector<double> tone(frames);
        const double step = 2.0 * M_PI * c.frequency / c.rate, phase = c.phaseDegrees * M_PI / 180.0;
        for (size_t i = 0; i < frames; ++i) {
            // Stopping: the last sample at the phase named, reached going forward.
            const double at = c.starts ? static_cast<double>(i) : static_cast<double>(i) - static_cast<double>(frames - 1);
            tone[i] = std::sin(step * at + phase);
        }
        const auto fade = static_cast<size_t>(0.01 * c.rate);
        const std::vector<float> samples = toFloat(faded(tone, c.starts ? 0 : fade, c.starts ? fade : 0));
        const double ideal = dB(idealTruePeak(samples));
        EXPECT_GE(ideal, c.overshootDb);
        EXPECT_NEAR(dB(fileTruePeak(samples)), ideal, 0.12);
    }
}

// Programme like a loud master through a lossy encoder (a limiter to 0 dBFS, then the encoder's
// low-pass), whose overshoots between samples are what a -1 dBTP check is for: the reading within
// 0.05 dB of the ideal reconstruction. At 32 kHz with a 15 kHz cutoff the content reaches 94 %
// of half the rate, the hardest for a short filter.
TEST(TruePeakDetector, EncodedMasterReadsTheIdealWithinFiveHundredths)
{
    struct Case {
        double rate, cutoff, driveDb;
        uint32_t seed;
    };
    for (const Case c : {Case{32000, 15000, 8, 11}, Case{44100, 16000, 8, 12}, Case{48000, 20000, 10, 13}}) {
        SCOPED_TRACE(c.rate);
        std::vector<double> master = programme(c.seed, c.rate, c.cutoff, static_cast<int64_t>(0.5 * c.rate));
        for (double& x : master)
            x *= std::pow(10.0, c.driveDb / 20.0);
        const std::vector<float> samples = toFloat(lowPassed(limited(master, c.rate, 1.0), c.rate, c.cutoff));
        const double ideal = dB(idealTruePeak(samples));
        EXPECT_GT(ideal, 0.2) << "the encoded master goes over between its samples";
        EXPECT_NEAR(dB(fileTruePeak(samples)), ideal, 0.05);
    }
}

TEST(TruePeakDetector, SilenceStaysZeroAndTheFirstSampleIsHeldAsTheNewest)
{
    TruePeakDetector detector;
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(detector.process(0.0), 0.0);

    TruePeakDetector fresh;
    fresh.process(0.25);
    std::array<float, TruePeakDetector::taps - 1> held{};
    held.back() = 0.25f;
    EXPECT_EQ(fresh.hist, held);
}

// A tone cut at one phase and joined to itself at another, as where samples are lost: the
// jump at the join rings through the interpolation, well over anything the tone reaches. With a
// restart at the join the reading stays at the tone's own true peak, as the detector reads the
// tone uncut.
TEST(TruePeakDetector, RestartKeepsAJoinFromOvershooting)
{
    const double amplitude = 0.5, step = 2.0 * M_PI * 3001.0 / 48000.0;
    const int cut = 1000, lost = 11;
    const auto reading = [&](bool join, bool restart) {
        TruePeakDetector detector;
        double peak = 0.0;
        for (int at = 0; at < 4000; ++at) {
            if (restart && at == cut)
                detector.restart();
            const int t = join && at >= cut ? at + lost : at;
            peak = std::max(peak, detector.process(amplitude * std::sin(step * t + 0.3)));
        }
        return dB(peak / amplitude);
    };
    const double uncut = reading(false, false);
    EXPECT_NEAR(uncut, 0.0, 0.05);
    EXPECT_GT(reading(true, false), uncut + 0.5) << "the join overshoots";
    EXPECT_LE(reading(true, true), uncut + 0.0001);
}

// After a restart the samples count at once, and the interpolated values once every sample they
// are made from came after it, just as if the programme had always been what came after; the
// values around the last samples before it never come out.
TEST(TruePeakDetector, RestartCountsSamplesAtOnceAndInterpolatesOnceTheHistoryIsNew)
{
    const double crest = std::sqrt(0.5);  // a quarter-rate tone at 45 degrees: ±√2/2, its peaks between
    const auto quarterRate = [&](int at) { return (at / 2) % 2 == 0 ? crest : -crest; };
    // The gap at two phases of the tone, so that the first value interpolated after it falls
    // once between samples of the same sign.
    for (const int gap : {100, 101}) {
        SCOPED_TRACE(gap);
        TruePeakDetector going;
        for (int at = 0; at < gap; ++at)
            going.process(quarterRate(at));
        EXPECT_GT(going.tailPeak(), 0.9) << "values between the last samples, before the silence after them";

        TruePeakDetector cut = going;
        cut.restart();
        EXPECT_EQ(cut.tailPeak(), 0.0) << "nothing from before the gap";
        EXPECT_EQ(cut.heldPeak(), 0.0);

        // The tone goes on after the gap: its samples alone until the history is all new, then
        // what the detector that never lost it finds.
        bool between = false;
        for (int at = gap; at < gap + 3 * TruePeakDetector::taps; ++at) {
            const double expected = going.process(quarterRate(at));
            const double found = cut.process(quarterRate(at));
            if (at < gap + TruePeakDetector::taps - 1)
                ASSERT_EQ(found, crest) << at;
            else
                ASSERT_EQ(found, expected) << at;
            between = between || found > 0.95;
        }
        EXPECT_TRUE(between);
    }

    // Silence passed over leaves the detector as the same zeros taken one at a time: after sound
    // it moves the sound along, and after a restart it warms the filter as any other samples do,
    // until the detector is as one that never heard anything.
    for (const bool restarted : {false, true})
        for (const int zeros : {3, TruePeakDetector::taps - 1, 40}) {
            SCOPED_TRACE(zeros);
            TruePeakDetector passed, taken;
            for (int at = 0; at < 50; ++at) {
                passed.process(quarterRate(at));
                taken.process(quarterRate(at));
            }
            if (restarted) {
                passed.restart();
                taken.restart();
            }
            passed.skipSilence(zeros);
            for (int at = 0; at < zeros; ++at)
                taken.process(0.0);
            ASSERT_EQ(passed.hist, taken.hist);
            ASSERT_EQ(passed.warming, taken.warming);
            TruePeakDetector fresh;
            for (int at = 0; at < 8; ++at) {
                const double found = passed.process(quarterRate(at));
                ASSERT_EQ(found, taken.process(quarterRate(at))) << at;
                if (restarted && zeros >= TruePeakDetector::taps - 1) {
                    ASSERT_EQ(found, fresh.process(quarterRate(at))) << at;
                }
            }
        }
}

// Blocks find the same peaks as samples one at a time, to the bit, while passing over what
// cannot raise them: a running peak over programme with loud and quiet stretches and silence,
// fed in blocks of every length and restarted now and then, and each block on its own against a
// floor just above or below what it holds.
TEST(TruePeakDetector, BlocksFindWhatSamplesFindAndSkipOnlyWhatCannotCount)
{
    std::vector<float> programme;
    uint32_t noise = 12345;
    for (int i = 0; i < 9600; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const double level = std::array{0.9, 0.05, 0.0, 0.3, 1e-30}[static_cast<size_t>(i / 700) % 5];
        programme.push_back(static_cast<float>(level * (i % 1400 < 60 ? std::sin(i * 0.7) : white)));
    }
    for (int64_t length = 1; length <= TruePeakDetector::blockFrames; ++length) {
        SCOPED_TRACE(length);
        TruePeakDetector bySample, byBlock, floored;
        double sampled = 0.0, blocked = 0.0;
        for (size_t at = 0; at < programme.size(); at += static_cast<size_t>(length)) {
            const auto count = std::min<int64_t>(length, static_cast<int64_t>(programme.size() - at));
            if (at > 0 && at / 1700 != (at - static_cast<size_t>(length)) / 1700) {
                bySample.restart();
                byBlock.restart();
                floored.restart();
            }
            double most = 0.0, own = 0.0;
            for (int64_t i = 0; i < count; ++i) {
                const double x = programme[at + static_cast<size_t>(i)];
                most = std::max(most, std::fabs(x));
                own = std::max(own, bySample.process(x));
            }
            sampled = std::max(sampled, own);
            byBlock.processBlock(&programme[at], count, most, blocked, blocked);
            ASSERT_EQ(blocked, sampled) << "at sample " << at;

            // Against a floor: just below the block's own peak it is found; at or above it the
            // block changes nothing.
            for (const double floor : {own * 0.999, own, own * 1.001}) {
                TruePeakDetector copy = floored;
                double found = 0.0;
                copy.processBlock(&programme[at], count, most, floor, found);
                if (floor < own)
                    ASSERT_EQ(found, own) << "at sample " << at;
                else
                    ASSERT_LE(found, own) << "at sample " << at;
            }
            double unused = 0.0;
            floored.processBlock(&programme[at], count, most, 0.0, unused);
            ASSERT_EQ(floored.warming, bySample.warming);
            ASSERT_EQ(floored.hist, bySample.hist) << "what is held goes on as if every sample were taken";
        }
    }
}
