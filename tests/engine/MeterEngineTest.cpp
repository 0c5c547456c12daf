#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/MeterEngine.h"
#include "support/SameBits.h"
#include "support/Signals.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

bool sameColumns(const std::vector<WaveColumn>& a, const std::vector<WaveColumn>& b, int64_t n)
{
    return std::memcmp(a.data(), b.data(), static_cast<size_t>(n) * sizeof(WaveColumn)) == 0;
}

// Columns are numbered by putting a ramp into `lo`: column k of a stream whose frames
// all carry the value k within that column.
void feedNumberedColumns(MeterEngine& meter, int64_t columns, int64_t firstNumber = 0)
{
    // 240 frames are one column at 48 kHz, so the engine must run at that rate and stand at a
    // column boundary, or two numbers would mix within a column. Column 13 carries 13 * 1e-5f; a
    // reader must compute the same float expression to compare exactly.
    std::vector<float> block(240);
    for (int64_t k = 0; k < columns; ++k) {
        std::fill(block.begin(), block.end(), static_cast<float>(firstNumber + k) * 1e-5f);
        meter.process(block.data(), block.data(), 1, 240);
    }
}

}  // namespace

TEST(MeterEngine, NewEngineIsConfiguredFor48kWithNothingMeasured)
{
    MeterEngine meter;
    const LoudnessSnapshot s = meter.snapshot();
    EXPECT_EQ(s.momentary, -inf);
    EXPECT_EQ(s.shortTerm, -inf);
    EXPECT_EQ(s.integrated, -inf);
    EXPECT_EQ(s.lra, 0.0);
    EXPECT_EQ(s.truePeakMax, -inf);
    EXPECT_EQ(s.sampleRate, 48000.0);
    EXPECT_EQ(meter.takePeaks(), std::make_pair(0.0f, 0.0f));
    std::vector<WaveColumn> buffer;
    EXPECT_EQ(meter.readColumns(800, buffer), 0);
}

TEST(MeterEngine, TakePeaksReturnsLargestAbsoluteSamplesOnce)
{
    MeterEngine meter;
    const float left[] = {0.1f, -0.75f, 0.5f};
    const float right[] = {-0.25f, 0.125f, 0.0f};
    meter.process(left, right, 1, 3);
    // The largest magnitude on the left is the -0.75, returned without its sign. Three frames are
    // far less than a column, so peaks do not wait for one to finish.
    EXPECT_EQ(meter.takePeaks(), std::make_pair(0.75f, 0.25f));
    EXPECT_EQ(meter.takePeaks(), std::make_pair(0.0f, 0.0f));
}

// A mono source is one channel, as a mono programme is measured: to the bit what the same
// samples read on the left of a stereo pair whose right is silent, shown on both bars and in the
// waveform as it is. Dual mono counts it on both sides: to the bit a centred stereo signal.
TEST(MeterEngine, AMonoSourceIsOneChannelUnlessDualMono)
{
    const std::vector<float> programme = noise(3, 0.3, 48000 * 5);
    const std::vector<float> quiet = silence(programme.size());
    for (const bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual mono" : "mono");
        MeterEngine mono, stereo;
        mono.setDualMono(dual);
        EXPECT_EQ(mono.dualMono(), dual);
        for (size_t at = 0; at < programme.size(); at += 480) {
            mono.processMono(programme.data() + at, 1, 480);
            stereo.process(programme.data() + at, (dual ? programme : quiet).data() + at, 1, 480);
        }
        EXPECT_EQ(mono.snapshot().integrated, stereo.snapshot().integrated);
        EXPECT_EQ(mono.snapshot().momentary, stereo.snapshot().momentary);
        EXPECT_EQ(mono.maxima(), stereo.maxima());
        EXPECT_EQ(mono.snapshot().truePeakMax, stereo.snapshot().truePeakMax);
        const auto [left, right] = mono.takePeaks();
        EXPECT_GT(left, 0.0f);
        EXPECT_EQ(left, right) << "both bars show it";
        std::vector<WaveColumn> columns;
        ASSERT_GT(mono.readColumns(10, columns), 0);
        EXPECT_EQ(columns[9].hi, *std::max_element(programme.end() - 240, programme.end()));
    }
}

TEST(MeterEngine, HopAndColumnSizesFollowTheRate)
{
    struct Case {
        double fs;
        int64_t hop;
        int64_t column;
    };
    // A hop is a tenth of a second and a column a two-hundredth, rounded to whole frames with
    // halves going up: 44100 / 200 = 220.5 gives 221, 11025 / 10 = 1102.5 gives 1103, and 11025 /
    // 200 = 55.125 gives 55.
    for (const Case c : {Case{48000, 4800, 240}, Case{44100, 4410, 221}, Case{96000, 9600, 480},
                         Case{11025, 1103, 55}, Case{8000, 800, 40}}) {
        SCOPED_TRACE(c.fs);
        MeterEngine meter;
        ASSERT_TRUE(meter.configure(c.fs));
        EXPECT_EQ(meter.snapshot().sampleRate, c.fs);
        const std::vector<float> tone = sine(997.0, 0.5, c.fs, c.hop);
        std::vector<WaveColumn> buffer;

        meter.process(tone.data(), tone.data(), 1, c.column - 1);
        EXPECT_EQ(meter.readColumns(100, buffer), 0);
        meter.process(tone.data() + c.column - 1, tone.data() + c.column - 1, 1, 1);
        EXPECT_EQ(meter.readColumns(100, buffer), 1);

        // Stops one frame short of the hop: at 48 kHz, 240 + 4559 = 4799 frames are in, and the
        // single frame fed next completes the reading.
        meter.process(tone.data() + c.column, tone.data() + c.column, 1, c.hop - c.column - 1);
        EXPECT_EQ(meter.snapshot().momentary, -inf);
        meter.process(tone.data() + c.hop - 1, tone.data() + c.hop - 1, 1, 1);
        EXPECT_TRUE(std::isfinite(meter.snapshot().momentary));
    }
}

TEST(MeterEngine, RefusedRateLeavesTheEngineExactlyAsItWas)
{
    // 66150 frames at 44.1 kHz are 299 columns of 221 frames and 71 frames over, so the refused
    // call arrives with a column partly filled. If it dropped those frames, the columns after it
    // would be cut at other places and differ.
    const std::vector<float> tone = interleave(sine(440.0, 0.3, 44100, 66150), noise(7, 0.2, 66150));
    for (double bad : {std::nan(""), inf, -inf, 0.0, -48000.0, 7999.0, 768001.0, 1e12}) {
        SCOPED_TRACE(bad);
        MeterEngine refused, untouched;
        for (MeterEngine* m : {&refused, &untouched}) {
            ASSERT_TRUE(m->configure(44100));
            feedInterleaved(*m, tone, 1000);
        }
        EXPECT_FALSE(refused.configure(bad));
        // The same audio afterwards gives the same readings, peaks and columns, bit for bit.
        for (MeterEngine* m : {&refused, &untouched})
            feedInterleaved(*m, tone, 777);
        EXPECT_TRUE(sameBits(refused.snapshot(), untouched.snapshot()));
        EXPECT_EQ(refused.snapshot().sampleRate, 44100.0);
        EXPECT_EQ(refused.takePeaks(), untouched.takePeaks());
        std::vector<WaveColumn> a, b;
        const int64_t n = refused.readColumns(12000, a);
        ASSERT_EQ(n, untouched.readColumns(12000, b));
        EXPECT_TRUE(sameColumns(a, b, n));
    }
}

TEST(MeterEngine, ResetKeepsTheWaveformAndRateConfigureHidesTheWaveform)
{
    MeterEngine meter;
    ASSERT_TRUE(meter.configure(96000));
    feedInterleaved(meter, interleave(sine(1000, 0.5, 96000, 96000), sine(1000, 0.5, 96000, 96000)));
    std::vector<WaveColumn> before, after;
    const int64_t n = meter.readColumns(400, before);
    ASSERT_EQ(n, 200);

    meter.reset();
    EXPECT_EQ(meter.readColumns(400, after), n);
    EXPECT_TRUE(sameColumns(before, after, n));
    EXPECT_EQ(meter.snapshot().sampleRate, 96000.0);
    EXPECT_EQ(meter.snapshot().truePeakMax, -inf);

    // A column was 480 frames at 96 kHz and is 240 at 48 kHz; after an accepted change of rate the
    // old ones are no longer returned.
    ASSERT_TRUE(meter.configure(48000));
    EXPECT_EQ(meter.readColumns(400, after), 0);
    EXPECT_EQ(meter.snapshot().sampleRate, 48000.0);
}

TEST(MeterEngine, ReadColumnsReturnsTheNewestOldestFirst)
{
    struct Case {
        int64_t finished;
        int64_t count;
        int64_t expected;
        int64_t firstNumber;  // number of the oldest column returned
    };
    // The ring holds 12000 columns. With 13000 fed, numbered 0 to 12999, a request for 15000 gets
    // the newest 12000, so the oldest returned is number 1000. A count of zero or less returns
    // nothing.
    for (const Case c : {Case{1000, 600, 600, 400}, Case{13000, 15000, 12000, 1000}, Case{5, 600, 5, 0},
                         Case{12000, 12000, 12000, 0}, Case{12001, 1, 1, 12000}, Case{10, 0, 0, 0},
                         Case{10, -5, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.finished << " finished, count " << c.count);
        MeterEngine meter;
        feedNumberedColumns(meter, c.finished);
        std::vector<WaveColumn> buffer;
        ASSERT_EQ(meter.readColumns(c.count, buffer), c.expected);
        for (int64_t i = 0; i < c.expected; ++i)
            ASSERT_EQ(buffer[static_cast<size_t>(i)].lo, static_cast<float>(c.firstNumber + i) * 1e-5f) << i;
    }
}

TEST(MeterEngine, ReadColumnsReplacesOnlyATooSmallBuffer)
{
    MeterEngine meter;
    feedNumberedColumns(meter, 700);

    std::vector<WaveColumn> small(100, WaveColumn{9, 9, 9, 9, 9});
    ASSERT_EQ(meter.readColumns(600, small), 600);
    EXPECT_EQ(small.size(), 600u);

    std::vector<WaveColumn> huge;
    ASSERT_EQ(meter.readColumns(int64_t{1} << 50, huge), 700) << "an absurd count neither fails nor allocates it";
    // The buffer grew to the count capped at the ring's size, not to the 700 columns written: the
    // return value, not size(), tells how many are valid.
    EXPECT_EQ(huge.size(), 12000u);

    std::vector<WaveColumn> large(1000, WaveColumn{9, 9, 9, 9, 9});
    const WaveColumn* storage = large.data();
    ASSERT_EQ(meter.readColumns(600, large), 600);
    EXPECT_EQ(large.data(), storage);
    EXPECT_EQ(large.size(), 1000u);
    EXPECT_EQ(large[600].lo, 9.0f);  // past n: untouched
}

// The listener hears the first sound after it is armed, once; digital silence never calls it,
// and neither does sound while it is not armed.
TEST(MeterEngine, TheSoundListenerHearsTheFirstSoundAfterItIsArmedOnce)
{
    MeterEngine meter;
    int calls = 0;
    meter.setSoundListener([&] { ++calls; });
    const std::vector<float> silence(4800, 0.0f);
    std::vector<float> click(4800, 0.0f);
    click[4000] = 1e-6f;  // one quiet sample late in the block, on one channel

    meter.process(click.data(), click.data(), 1, 4800);
    EXPECT_EQ(calls, 0) << "not armed";
    // Sound that passed before arming is not remembered: the click above triggers no call here or
    // during the silence that follows.
    meter.listenForSound();
    for (int i = 0; i < 20; ++i)
        meter.process(silence.data(), silence.data(), 1, 4800);
    EXPECT_EQ(calls, 0) << "two seconds of digital silence";
    meter.process(silence.data(), click.data(), 1, 4800);
    EXPECT_EQ(calls, 1) << "one sample on the right";
    meter.process(click.data(), click.data(), 1, 4800);
    EXPECT_EQ(calls, 1) << "once per arming";
    meter.listenForSound();
    meter.process(click.data(), silence.data(), 1, 4800);
    EXPECT_EQ(calls, 2) << "armed again, on the left";
    meter.setSoundListener({});
    meter.listenForSound();
    meter.process(click.data(), click.data(), 1, 4800);
    EXPECT_EQ(calls, 2) << "no listener";
}

// Digital silence into filters at rest is passed over at once; everything the engine gives
// must be what the frame steps give. The other engine hears the same silence as -0.0, which
// the shortcut leaves to the frame steps.
TEST(MeterEngine, DigitalSilenceAfterSoundGivesWhatTheFrameStepsGive)
{
    MeterEngine shortcut, steps;
    const std::vector<float> plus(4800, 0.0f), minus(4800, -0.0f);
    std::vector<float> tone(4800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 48000));
    // Peaks are cleared by reading, so each call compares those gathered since the one before. A
    // failed ASSERT leaves just this lambda, and the test goes on to its next step.
    auto same = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(shortcut.snapshot(), steps.snapshot());
        EXPECT_EQ(shortcut.maxima().momentary, steps.maxima().momentary);
        EXPECT_EQ(shortcut.maxima().shortTerm, steps.maxima().shortTerm);
        EXPECT_EQ(shortcut.takePeaks(), steps.takePeaks());
        std::vector<WaveColumn> a, b;
        int64_t finishedA = 0, finishedB = 0;
        ASSERT_EQ(shortcut.readColumns(12000, a, &finishedA), steps.readColumns(12000, b, &finishedB));
        ASSERT_EQ(finishedA, finishedB);
        // Compared by value, so that 0.0 in one engine matches -0.0 in the other; memcmp would
        // tell them apart.
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(a[i].lo == b[i].lo && a[i].hi == b[i].hi && a[i].r == b[i].r && a[i].g == b[i].g &&
                        a[i].b == b[i].b)
                << "column " << i;
        std::vector<HistoryPoint> ha(100000), hb(100000);
        ASSERT_EQ(shortcut.readHistory(0, ha), steps.readHistory(0, hb));
        for (int64_t i = 0; i < shortcut.historySize(); ++i)
            ASSERT_TRUE(std::memcmp(&ha[static_cast<size_t>(i)], &hb[static_cast<size_t>(i)], sizeof(HistoryPoint)) == 0)
                << "history point " << i;
    };
    auto both = [&](const std::vector<float>& forShortcut, const std::vector<float>& forSteps, int times) {
        for (int i = 0; i < times; ++i) {
            shortcut.process(forShortcut.data(), forShortcut.data(), 1, 4800);
            steps.process(forSteps.data(), forSteps.data(), 1, 4800);
        }
    };
    both(tone, tone, 10);
    both(plus, minus, 80);  // long enough for every filter to come to rest
    same("after eight seconds of silence");
    both(tone, tone, 5);
    same("sound again");
    // Three hops are too short for the filters to settle: the input is zero but their output is
    // not, so passing over these frames would lose energy that the frame steps still count.
    both(plus, minus, 3);
    same("silence again, the filters still ringing");
    // One frame moves the later blocks off the hop grid: each 4800-frame call now completes a hop
    // with its next-to-last frame and starts another with its last, so a silent run has to be
    // split at a hop end inside the call.
    shortcut.process(plus.data(), plus.data(), 1, 1);  // odd run lengths
    steps.process(minus.data(), minus.data(), 1, 1);
    both(plus, minus, 70);
    same("long silence again");
}

// A tone whose samples jump where the server lost some: noted as a discontinuity there, the
// true peak of each channel stays at the tone's own (the join is not interpolated across), and
// the gap counts as a dropout of the measurement until a reset. Not noted, the join rings
// over the tone's peak: the case the restart exists for.
TEST(MeterEngine, ANotedDiscontinuityIsNotInterpolatedAcrossAndCountsAsADropout)
{
    const double step = 2.0 * M_PI * 997.0 / 48000.0;
    const int cut = 12025, lost = 23;  // a join that overshoots by nearly 2 dB
    const auto tone = [&](int from, int to, double amplitude) {
        std::vector<float> samples;
        for (int n = from; n < to; ++n)
            samples.push_back(static_cast<float>(amplitude * std::sin(step * n)));
        return samples;
    };
    const auto dB = [](double linear) { return 20.0 * std::log10(linear); };
    const std::vector<float> silence(48000, 0.0f);
    for (const bool noted : {false, true}) {
        SCOPED_TRACE(noted ? "noted" : "not noted");
        MeterEngine meter;
        // Left and right at different levels, so that each channel's detector shows.
        const std::vector<float> beforeL = tone(0, cut, 0.5), beforeR = tone(0, cut, 0.25);
        const std::vector<float> afterL = tone(cut + lost, 48000, 0.5), afterR = tone(cut + lost, 48000, 0.25);
        meter.process(beforeL.data(), beforeR.data(), 1, static_cast<int64_t>(beforeL.size()));
        if (noted)
            meter.noteDiscontinuity();
        meter.process(afterL.data(), afterR.data(), 1, static_cast<int64_t>(afterL.size()));
        meter.process(silence.data(), silence.data(), 1, 4800);
        const double louder = meter.snapshot().truePeakMax;
        if (noted) {
            EXPECT_NEAR(louder, dB(0.5), 0.01);
            EXPECT_EQ(meter.dropouts(), 1);
        } else {
            EXPECT_GT(louder, dB(0.5) + 1.0);
            EXPECT_EQ(meter.dropouts(), 0);
        }
    }

    // The right channel alone, lost at the same place, for its own detector.
    MeterEngine meter;
    const std::vector<float> before = tone(0, cut, 0.5), after = tone(cut + lost, 48000, 0.5);
    meter.process(silence.data(), before.data(), 1, cut);
    meter.noteDiscontinuity();
    meter.noteDiscontinuity();
    meter.process(silence.data(), after.data(), 1, static_cast<int64_t>(after.size()));
    meter.process(silence.data(), silence.data(), 1, 4800);
    EXPECT_NEAR(meter.snapshot().truePeakMax, dB(0.5), 0.01);
    EXPECT_EQ(meter.dropouts(), 2);
    meter.reset();
    EXPECT_EQ(meter.dropouts(), 0) << "a new measurement has had none";
}
