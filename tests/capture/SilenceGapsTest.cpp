#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "capture/SilenceGaps.h"
#include "engine/MeterEngine.h"

// Which digital silence of a recording is a gap: a recording's deliveries, as they arrive
// (in real time, at once after a stall, on an output the programme left), through the meter
// itself, whose measured time says what it took for programme.
namespace {

constexpr double rate = 48000.0;
constexpr uint32_t fragment = 480;  // 10 ms, as the system audio's monitor delivers

enum class Sound {
    tone,     // 997 Hz at -20 dBFS on both channels, its phase running on across steps
    silence,  // digital silence
    clicks,   // one sample of sound in every 40: silence in runs shorter than a millisecond
};

struct Step {
    enum Kind { play, atOnce, stall, leave } kind;
    double seconds = 0.0;
    Sound sound = Sound::tone;
};

// Delivers `steps` to `meter` through `gaps` in fragments, on a clock of its own: `play` at the
// pace of real time, `atOnce` all at the same moment, `stall` nothing for a while, `leave` the
// programme leaving the output recorded. The gaps told.
int deliver(const std::vector<Step>& steps, SilenceGaps& gaps, MeterEngine& meter)
{
    int told = 0;
    double now = 100.0;
    int64_t toneFrame = 0;
    int64_t clickFrame = 0;
    std::vector<float> samples(2 * fragment);
    for (const Step& step : steps) {
        if (step.kind == Step::stall) {
            now += step.seconds;
            continue;
        }
        if (step.kind == Step::leave) {
            gaps.setLeft(true);
            continue;
        }
        for (auto left = static_cast<int64_t>(std::lround(step.seconds * rate)); left > 0; left -= fragment) {
            const auto frames = static_cast<uint32_t>(std::min<int64_t>(left, fragment));
            for (uint32_t i = 0; i < frames; ++i) {
                float v = 0.0f;
                if (step.sound == Sound::tone)
                    v = static_cast<float>(0.1 * std::sin(2.0 * M_PI * 997.0 * static_cast<double>(toneFrame++) / rate));
                else if (step.sound == Sound::clicks)
                    v = clickFrame++ % 40 == 0 ? 0.1f : 0.0f;
                samples[2 * i] = v;
                samples[2 * i + 1] = v;
            }
            if (step.kind == Step::play)
                now += frames / rate;
            gaps.pass(
                samples.data(), frames, now,
                [&](const float* run, uint32_t n) { meter.process(run, run + 1, 2, n); },
                [&] {
                    ++told;
                    meter.fillGap(0);
                });
        }
    }
    return told;
}

}  // namespace

TEST(SilenceGaps, CutOnlyTheSilenceNobodyPlayed)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        double measured;  // seconds of programme
        bool gap;         // whether any was told
    };
    const Case cases[] = {
        {"silence at the pace of real time is the programme's",
         {{Step::play, 2.0}, {Step::play, 1.0, Sound::silence}, {Step::play, 2.0}},
         5.0, false},
        {"a server catching up after a stall: its players' silence is a gap, their sound measured",
         {{Step::play, 3.0}, {Step::stall, 2.0}, {Step::atOnce, 0.2}, {Step::atOnce, 1.8, Sound::silence},
          {Step::play, 3.0}},
         6.2, true},
        {"sound among the catch-up's silence is measured, each stretch of silence cut",
         {{Step::play, 2.0}, {Step::stall, 3.0}, {Step::atOnce, 0.1}, {Step::atOnce, 1.0, Sound::silence},
          {Step::atOnce, 0.1}, {Step::atOnce, 1.9, Sound::silence}, {Step::play, 2.0}},
         4.2, true},
        {"a stream that comes back at the pace of real time has no catch-up",
         {{Step::play, 3.0}, {Step::stall, 2.0}, {Step::play, 0.5, Sound::silence}, {Step::play, 3.0}},
         6.5, false},
        {"a capture thread held up reads its backlog at once, all of it measured",
         {{Step::play, 3.0}, {Step::stall, 1.0}, {Step::atOnce, 1.0}, {Step::play, 2.0}},
         6.0, false},
        {"the programme gone from the output: its silence is a gap, what still sounds there measured",
         {{Step::play, 3.0}, {Step::leave}, {Step::play, 0.1}, {Step::play, 1.0, Sound::silence}, {Step::play, 1.0}},
         4.1, true},
        {"silence shorter than a millisecond between samples of sound is the sound's",
         {{Step::play, 1.0}, {Step::leave}, {Step::play, 2.0, Sound::clicks}},
         3.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterEngine meter;
        SilenceGaps gaps(rate, 2, fragment);
        const int told = deliver(c.steps, gaps, meter);
        EXPECT_NEAR(meter.measuredSeconds(), c.measured, 1e-9);
        EXPECT_EQ(told > 0, c.gap) << told << " gaps told";
    }
}

// What a delivery of the interval asked for brings at once is on time, however long: the
// tray's tenth of a second of silence is the programme's.
TEST(SilenceGaps, ADeliveryOfTheSizeAskedForIsOnTime)
{
    MeterEngine meter;
    SilenceGaps gaps(rate, 2, fragment);
    gaps.setDeliveryFrames(4800);
    int told = 0;
    std::vector<float> silence(2 * 4800, 0.0f);
    for (int i = 0; i < 30; ++i)
        gaps.pass(
            silence.data(), 4800, 100.0 + 0.1 * i, [&](const float* run, uint32_t n) { meter.process(run, run + 1, 2, n); },
            [&] { ++told; });
    EXPECT_EQ(told, 0);
    EXPECT_NEAR(meter.measuredSeconds(), 3.0, 1e-9);
}
