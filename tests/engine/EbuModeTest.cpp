// The measurement's EBU Mode side: maxima, pause and continue, and a measurement of hours
// that costs the audio thread no allocation.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/MeterEngine.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double rate = 48000.0;
constexpr int64_t hop = 4800;

int64_t frames(double seconds)
{
    return static_cast<int64_t>(std::llround(seconds * rate));
}

// A 1 kHz burst at −23 dBFS on both channels (−23.0 LUFS while it lasts), after `before`
// seconds of silence and followed by `after`.
std::vector<float> burst(double before, double length, double after)
{
    std::vector<float> out = silence(frames(before));
    const std::vector<float> tone = sine(1000.0, std::pow(10.0, -23.0 / 20.0), rate, frames(length));
    out.insert(out.end(), tone.begin(), tone.end());
    const std::vector<float> tail = silence(frames(after));
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Feeds a mono programme in buffers of an odd size and returns the highest momentary
// loudness the snapshots showed at hop ends.
double feedWatchingHopEnds(MeterEngine& meter, const std::vector<float>& samples)
{
    double highest = -inf;
    const auto total = static_cast<int64_t>(samples.size());
    for (int64_t at = 0; at < total; at += 1000) {
        const int64_t n = std::min<int64_t>(1000, total - at);
        meter.process(samples.data() + at, samples.data() + at, 1, n);
        highest = std::max(highest, meter.snapshot().momentary);
    }
    return highest;
}

}  // namespace

TEST(Maxima, ABurstReadsItsLoudnessAtEveryAlignmentWithTheHops)
{
    // 400 ms and 3 s bursts starting at 20 offsets 5 ms apart within a hop: the momentary
    // window must be followed between hop ends to catch the first whole, the short-term
    // window is long enough for hop ends.
    double lowestAtHopEnds = inf;
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(testing::Message() << "offset " << 5 * k << " ms");
        const double offset = 1.0 + 0.005 * k;

        MeterEngine momentary;
        lowestAtHopEnds = std::min(lowestAtHopEnds, feedWatchingHopEnds(momentary, burst(offset, 0.4, 1.0)));
        EXPECT_NEAR(momentary.maxima().momentary, -23.0, 0.1);

        MeterEngine shortTerm;
        feedMono(shortTerm, burst(offset, 3.0, 1.0), 1000);
        EXPECT_NEAR(shortTerm.maxima().shortTerm, -23.0, 0.1);
        EXPECT_NEAR(shortTerm.maxima().momentary, -23.0, 0.1);
    }
    // The fixture's point: read at hop ends only, some alignment is far too low.
    EXPECT_LT(lowestAtHopEnds, -23.3);
}

TEST(Maxima, CountOnlyWholeWindowsSinceTheReset)
{
    MeterEngine meter;
    EXPECT_EQ(meter.maxima(), (LoudnessMaxima{-inf, -inf}));

    // 200 ms of tone at the very start: the shorter windows of the first hops read it at
    // full loudness, a whole 400 ms window at half its energy, a whole 3 s one at a fifteenth.
    const std::vector<float> start = burst(0.0, 0.2, 2.0);
    feedMono(meter, start);
    EXPECT_NEAR(meter.maxima().momentary, -23.0 + 10 * std::log10(0.5), 0.1);
    EXPECT_EQ(meter.maxima().shortTerm, -inf);  // 2.2 s: no whole short-term window yet
    feedMono(meter, silence(frames(1.0)));
    EXPECT_NEAR(meter.maxima().shortTerm, -23.0 + 10 * std::log10(0.2 / 3.0), 0.1);

    meter.reset();
    EXPECT_EQ(meter.maxima(), (LoudnessMaxima{-inf, -inf}));
    feedMono(meter, silence(frames(4.0)));
    EXPECT_EQ(meter.maxima(), (LoudnessMaxima{-inf, -inf}));  // silence has no loudness
}

namespace {

// A programme with loudness that moves, ending in a second of silence, so the filters are
// at rest wherever it is cut.
std::vector<float> section(uint32_t seed, double seconds, double amplitude)
{
    std::vector<float> out = noise(seed, amplitude, frames(seconds - 1.0));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] *= static_cast<float>(0.2 + 0.8 * std::fabs(std::sin(static_cast<double>(i) / rate * 0.7 + seed)));
    const std::vector<float> rest = silence(frames(1.0));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace

TEST(Pause, AMeasurementWithAPauseReadsAsTheProgrammeWithThePausedPartCutOut)
{
    const std::vector<float> a = section(1, 20.0, 0.3);
    const std::vector<float> paused = section(2, 10.0, 0.95);  // far louder: it would show
    const std::vector<float> b = section(3, 25.0, 0.1);

    MeterEngine cut;
    feedMono(cut, a, 1000);
    feedMono(cut, b, 1000);

    MeterEngine meter;
    feedMono(meter, a, 1000);
    const LoudnessSnapshot beforePause = meter.snapshot();
    const LoudnessMaxima maximaBeforePause = meter.maxima();
    meter.setPaused(true);
    EXPECT_TRUE(meter.paused());
    feedMono(meter, std::vector<float>(paused.begin(), paused.end() - frames(1.0)), 1000);
    // Momentary and short-term follow the paused programme; the measurement stands still.
    const LoudnessSnapshot during = meter.snapshot();
    EXPECT_GT(during.momentary, beforePause.momentary + 6.0);
    EXPECT_GT(during.shortTerm, beforePause.shortTerm + 6.0);
    EXPECT_EQ(during.integrated, beforePause.integrated);
    EXPECT_EQ(during.lra, beforePause.lra);
    EXPECT_EQ(during.truePeakMax, beforePause.truePeakMax);
    EXPECT_EQ(meter.maxima(), maximaBeforePause);
    EXPECT_DOUBLE_EQ(meter.measuredSeconds(), 20.0);
    feedMono(meter, silence(frames(1.0)), 1000);

    meter.setPaused(false);
    feedMono(meter, b, 1000);
    const LoudnessSnapshot continued = meter.snapshot();
    const LoudnessSnapshot expected = cut.snapshot();
    EXPECT_NEAR(continued.integrated, expected.integrated, 1e-9);
    EXPECT_NEAR(continued.lra, expected.lra, 1e-9);
    EXPECT_NEAR(continued.truePeakMax, expected.truePeakMax, 1e-9);
    EXPECT_NEAR(meter.maxima().momentary, cut.maxima().momentary, 1e-9);
    EXPECT_NEAR(meter.maxima().shortTerm, cut.maxima().shortTerm, 1e-9);
    EXPECT_DOUBLE_EQ(meter.measuredSeconds(), 45.0);
    EXPECT_GT(continued.lra, 1.0);  // the cut programme has a range to compare
}

TEST(Pause, AResetWhilePausedStartsAMeasurementThatBeginsPaused)
{
    const std::vector<float> loud = section(4, 6.0, 0.5);
    MeterEngine meter;
    feedMono(meter, loud);
    meter.setPaused(true);
    meter.reset();
    EXPECT_TRUE(meter.paused());

    feedMono(meter, loud);
    const LoudnessSnapshot s = meter.snapshot();
    EXPECT_TRUE(std::isfinite(s.momentary));
    EXPECT_EQ(s.integrated, -inf);
    EXPECT_EQ(s.truePeakMax, -inf);
    EXPECT_EQ(meter.maxima(), (LoudnessMaxima{-inf, -inf}));
    EXPECT_EQ(meter.measuredSeconds(), 0.0);

    meter.setPaused(false);
    feedMono(meter, loud);
    MeterEngine fresh;
    feedMono(fresh, loud);
    EXPECT_NEAR(meter.snapshot().integrated, fresh.snapshot().integrated, 1e-9);
    EXPECT_NEAR(meter.maxima().shortTerm, fresh.maxima().shortTerm, 1e-9);
    EXPECT_DOUBLE_EQ(meter.measuredSeconds(), 6.0);
}

TEST(LongMeasurement, EightHoursAndTheirHistoryCostTheAudioThreadNoAllocationWhileStorageIsReservedAhead)
{
    // Eight hours at 8 kHz of a tone rising steadily from −60 to −3 dBFS: every block is louder
    // than the last, the order that fills the block storage least well.
    constexpr double lowRate = 8000.0;
    constexpr int64_t seconds = 8 * 3600;
    MeterEngine meter;
    ASSERT_TRUE(meter.configure(lowRate));
    // A 1 kHz period is 8 frames, so every second starts at the same phase.
    const std::vector<float> unit = sine(1000.0, 1.0, lowRate, static_cast<int64_t>(lowRate));
    std::vector<float> second(unit.size());
    int64_t allocations = 0;
    for (int64_t s = 0; s < seconds; ++s) {
        if (s % 60 == 0)
            meter.reserveStorage();  // as the application's refresh does, off the audio thread
        const double gain = std::pow(10.0, (-60.0 + 57.0 * static_cast<double>(s) / seconds) / 20.0);
        for (size_t i = 0; i < unit.size(); ++i)
            second[i] = static_cast<float>(gain * unit[i]);
        const AllocationCounter counter;
        meter.process(second.data(), second.data(), 1, static_cast<int64_t>(second.size()));
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_DOUBLE_EQ(meter.measuredSeconds(), static_cast<double>(seconds));
    EXPECT_EQ(meter.historySize(), seconds * 10);
    // The rise, gated: the range spans most of the upper part of the ramp.
    const LoudnessSnapshot s = meter.snapshot();
    EXPECT_GT(s.lra, 15.0);
    EXPECT_NEAR(meter.maxima().shortTerm, -3.0, 0.1);
}

// What the capture feeds in a gap: silence for the time nothing arrived, in buffers.
void fillGap(MeterEngine& meter, double seconds)
{
    for (int64_t fed = 0; fed < frames(seconds); fed += 960)
        meter.fillGap(std::min<int64_t>(960, frames(seconds) - fed));
}

// A constant tone broken off at an odd place and taken up again at another phase, with what came
// between left out: an outage (the silence the capture feeds, then the digital silence of an
// output coming back before the tone does), a pause with other audio playing meanwhile, a change
// of output (no silence fed, the new output's own silence first). The measurement is the two
// stretches joined, to the bit: the hop in progress and the filters taken up where they stood,
// so no block holds anything of what came between; the join itself is no peak.
TEST(Pause, WhatComesBetweenTwoStretchesOfProgrammeIsCutOutAndTheyAreMeasuredJoined)
{
    const double amplitude = std::pow(10.0, -20.0 / 20.0);
    const std::vector<float> before = sine(997.0, amplitude, rate, frames(7.0) + 1234);
    const std::vector<float> after = sine(997.0, amplitude, rate, frames(9.0) + 777, 2.1);
    std::vector<float> joined = before;
    joined.insert(joined.end(), after.begin(), after.end());
    MeterEngine alone;
    feedMono(alone, joined, 960);
    const double toneTruePeak = -20.0;  // the sine's own, within the interpolation's error

    const std::vector<float> quiet = sine(440.0, std::pow(10.0, -40.0 / 20.0), rate, frames(5.0));
    struct Case {
        const char* name;
        void (*between)(MeterEngine&, const std::vector<float>& other);
    };
    const Case cases[] = {
        {"an outage and the silence of the output coming back",
         [](MeterEngine& m, const std::vector<float>&) {
             fillGap(m, 10.0);
             EXPECT_LT(m.snapshot().shortTerm, -70.0) << "the live readings fell";
             feedMono(m, silence(frames(1.5)), 960);
         }},
        {"a server that stalled and caught up with silence",
         [](MeterEngine& m, const std::vector<float>&) {
             fillGap(m, 2.0);
             feedMono(m, silence(frames(8.0)), 4800);
         }},
        {"a pause with other audio",
         [](MeterEngine& m, const std::vector<float>& other) {
             m.setPaused(true);
             feedMono(m, other, 960);
             EXPECT_LT(m.snapshot().shortTerm, -35.0) << "the live readings followed";
             m.setPaused(false);
         }},
        {"a change of output",
         [](MeterEngine& m, const std::vector<float>&) {
             m.fillGap(0);
             feedMono(m, silence(frames(0.4)), 960);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterEngine meter;
        feedMono(meter, before, 960);
        c.between(meter, quiet);
        feedMono(meter, after, 960);
        const LoudnessSnapshot s = meter.snapshot();
        EXPECT_EQ(s.integrated, alone.snapshot().integrated);
        EXPECT_EQ(s.lra, alone.snapshot().lra);
        EXPECT_NEAR(s.lra, 0.0, 0.01);
        EXPECT_EQ(meter.maxima(), alone.maxima());
        EXPECT_EQ(meter.measuredSeconds(), alone.measuredSeconds());
        EXPECT_EQ(meter.historySize(), alone.historySize());
        EXPECT_FALSE(meter.paused());
        EXPECT_NEAR(s.truePeakMax, toneTruePeak, 0.02);
    }
    EXPECT_GT(alone.snapshot().truePeakMax, toneTruePeak + 0.2) << "joined as they are, the stretches make a peak";
}

// Digital silence after a gap is the gap's only until the first sound: a programme that comes
// back quiet, then falls silent again, counts that later silence as its own.
TEST(Pause, AfterAGapTheProgrammeGoesOnFromItsFirstSound)
{
    const std::vector<float> tone = sine(1000.0, std::pow(10.0, -20.0 / 20.0), rate, frames(4.0));
    MeterEngine meter;
    feedMono(meter, tone, 960);
    fillGap(meter, 1.0);
    const double measured = meter.measuredSeconds();
    feedMono(meter, silence(frames(2.0)), 960);
    EXPECT_EQ(meter.measuredSeconds(), measured);
    feedMono(meter, tone, 960);
    feedMono(meter, silence(frames(2.0)), 960);
    EXPECT_NEAR(meter.measuredSeconds(), 10.0, 0.11);
}

// A hit in the last, unfinished hop before the measurement stops taking hops is the
// measurement's; one before a reset is not the new measurement's. (The hit is followed by 20 ms
// of the quieter tone, so no value interpolated after the stop comes from it.)
TEST(Pause, TheLastHitBeforeAPauseOrAnOutageCountsForTheTruePeakAndNoneBeforeAReset)
{
    const std::vector<float> quiet = sine(1000.0, std::pow(10.0, -20.0 / 20.0), rate, frames(2.0));
    const std::vector<float> hit = sine(1000.0, std::pow(10.0, -1.0 / 20.0), rate, frames(0.03));
    const std::vector<float> after = sine(1000.0, std::pow(10.0, -20.0 / 20.0), rate, frames(0.02));
    struct Case {
        const char* name;
        void (*stop)(MeterEngine&);
        double truePeak;
    };
    const Case cases[] = {
        {"paused", [](MeterEngine& m) { m.setPaused(true); }, -1.0},
        {"in a gap", [](MeterEngine& m) { m.fillGap(0); }, -1.0},
        {"reset", [](MeterEngine& m) { m.reset(); }, -20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterEngine meter;
        feedMono(meter, quiet, 960);
        feedMono(meter, hit, 960);
        feedMono(meter, after, 960);
        c.stop(meter);
        feedMono(meter, quiet, 960);
        meter.setPaused(false);
        feedMono(meter, quiet, 960);
        EXPECT_NEAR(meter.snapshot().truePeakMax, c.truePeak, 0.05);
    }
}
