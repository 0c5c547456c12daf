#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/ApplicationSource.h"
#include "capture/PlayingApplications.h"
#include "capture/SystemAudioSource.h"
#include "controller/SourceController.h"
#include "engine/MeterEngine.h"
#include "platform/audio/SoundServer.h"
#include "platform/desktop/SystemServices.h"
#include "support/EventLoop.h"
#include "support/PausablePlayer.h"
#include "support/PulseServer.h"
#include "support/Signals.h"
#include "support/TonePlayer.h"

// One application metered alone, on a private server where applications play tones of known
// loudness: "ToneA" at -14 LUFS and "ToneB" at -30 LUFS, each a client of its own.
using namespace platform;

namespace {

constexpr double rate = 48000.0;
constexpr double ninf = -std::numeric_limits<double>::infinity();

// What the engine reads of a steady stereo sine: the reference the server's readings are held to.
double loudnessOf(double frequency, double amplitude)
{
    MeterEngine meter;
    const std::vector<float> tone = sine(frequency, amplitude, rate, static_cast<int64_t>(3 * rate));
    feedInterleaved(meter, interleave(tone, tone));
    return meter.snapshot().integrated;
}

// The amplitude of a sine at `frequency` that reads `lufs`.
double amplitudeFor(double lufs, double frequency)
{
    return std::pow(10.0, (lufs - loudnessOf(frequency, 1.0)) / 20.0);
}

// Two loudness readings of unrelated signals played together.
double together(double a, double b)
{
    return 10.0 * std::log10(std::pow(10.0, a / 10.0) + std::pow(10.0, b / 10.0));
}

struct Tone {
    const char* application;
    double frequency;
    double lufs;
};
const Tone toneA{"ToneA", 997.0, -14.0};
const Tone toneB{"ToneB", 440.0, -30.0};

class ApplicationCapture : public testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApplication();
        ASSERT_TRUE(until([&] { return soundServer->model().connection == ServerModel::Connection::ready; }));
    }
    void TearDown() override { controller.reset(); }

    std::unique_ptr<TonePlayer> play(const Tone& tone, const std::string& sink, double seconds = 30.0)
    {
        return std::make_unique<TonePlayer>(server.address(), sink, tone.frequency,
                                            amplitudeFor(tone.lufs, tone.frequency), seconds, tone.application);
    }

    // Runs the event loop (and, with a controller, the refresh loop's ticks) until `done`.
    bool until(const std::function<bool()>& done, double seconds = 10.0)
    {
        return runEventsUntil(
            [&] {
                if (controller)
                    controller->tick(mediaTime());
                return done();
            },
            seconds);
    }

    // The playback streams the server lists now, of applications with a name.
    std::vector<SinkInput> playbackStreams() const
    {
        std::vector<SinkInput> streams = soundServer->model().sinkInputs;
        streams.erase(std::remove_if(streams.begin(), streams.end(), [](const auto& s) { return s.application.empty(); }),
                      streams.end());
        return streams;
    }

    // The applications the server lists as playing, by name.
    std::vector<std::string> playingNames() const
    {
        std::vector<std::string> names;
        for (const PlayingApplication& application : playingApplications(playbackStreams()))
            names.push_back(application.name);
        return names;
    }

    bool listed(const std::vector<std::string>& names)
    {
        return until([&] {
            const std::vector<std::string> now = playingNames();
            return std::all_of(names.begin(), names.end(),
                               [&](const std::string& n) { return std::count(now.begin(), now.end(), n) == 1; });
        });
    }

    // Starts a new measurement on every meter once each hears what it should, and lets them
    // measure `seconds` of it.
    bool measure(const std::vector<std::shared_ptr<MeterEngine>>& meters, const std::vector<double>& expected,
                 double seconds = 3.0)
    {
        const bool settled = until([&] {
            for (size_t i = 0; i < meters.size(); ++i)
                if (!(std::fabs(meters[i]->snapshot().momentary - expected[i]) < 0.5))
                    return false;
            return true;
        });
        EXPECT_TRUE(settled) << "not every meter hears its tone";
        for (const auto& meter : meters)
            meter->reset();
        return until([&] {
            return std::all_of(meters.begin(), meters.end(),
                               [&](const auto& meter) { return meter->measuredSeconds() >= seconds; });
        });
    }

    // A source controller for one application, started and listening, as at launch.
    void launch(const std::string& application)
    {
        controller = std::make_unique<SourceController>(meter, soundServer, mediaTime, true);
        controller->showSourceLine = [this](const std::string& shown) { line = shown; };
        controller->showError = [this](const std::string& message) { errors.push_back(message); };
        controller->startSource(SourceChoice::application(application));
        controller->listenForChanges();
    }

    PulseServer server;
    std::shared_ptr<SoundServer> soundServer = connectToPulseServer(server.address());
    std::shared_ptr<CaptureThread> thread = soundServer->captureThread("sonvale.test", true);
    std::shared_ptr<MeterEngine> meter = std::make_shared<MeterEngine>();
    std::unique_ptr<SourceController> controller;
    std::string line;
    std::vector<std::string> errors;
};

}  // namespace

TEST_F(ApplicationCapture, MetersOneApplicationAloneWhileAnotherPlaysOnTheSameOutput)
{
    const auto a = play(toneA, "sonvale_main");
    const auto b = play(toneB, "sonvale_main");
    ASSERT_TRUE(listed({"ToneA", "ToneB"})) << "listed: " << ::testing::PrintToString(playingNames());

    // What the Audio Source menu offers: both, by name, with what they play.
    std::vector<std::string> titles;
    for (const PlayingApplication& application : playingApplications(playbackStreams()))
        titles.push_back(application.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"ToneA \u2014 tone", "ToneB \u2014 tone"}));

    auto meterA = std::make_shared<MeterEngine>();
    auto meterB = std::make_shared<MeterEngine>();
    auto meterAll = std::make_shared<MeterEngine>();
    ApplicationSource sourceA(soundServer, thread, "ToneA");
    ApplicationSource sourceB(soundServer, thread, "ToneB");
    SystemAudioSource tap(soundServer, thread);
    sourceA.start(meterA);
    sourceB.start(meterB);
    tap.start(meterAll);
    // Each stream is recorded once it plays: listed is not yet playing on a busy server.
    EXPECT_TRUE(until([&] { return sourceA.streams() == 1u && sourceB.streams() == 1u; }))
        << sourceA.streams() << " and " << sourceB.streams() << " streams recorded";
    EXPECT_FALSE(sourceA.absent());

    const double sum = together(toneA.lufs, toneB.lufs);
    ASSERT_TRUE(measure({meterA, meterB, meterAll}, {toneA.lufs, toneB.lufs, sum}));
    sourceA.stop();
    sourceB.stop();
    tap.stop();
    EXPECT_NEAR(meterA->snapshot().integrated, -14.0, 0.2) << "ToneA alone, with ToneB playing";
    EXPECT_NEAR(meterB->snapshot().integrated, -30.0, 0.2) << "ToneB alone, with ToneA 16 LU louder";
    // ToneB adds 0.11 LU to ToneA: the system audio reads both, to well within that.
    EXPECT_NEAR(meterAll->snapshot().integrated, sum, 0.05) << "the system audio: both";
    EXPECT_FALSE(a->failed());
    EXPECT_FALSE(b->failed());
}

// The reading is what the listener hears of the application: after its own volume and mute,
// before the output's volume.
TEST_F(ApplicationCapture, ReadsTheApplicationAfterItsOwnVolumeAndBeforeTheOutputs)
{
    const auto a = play(toneA, "sonvale_main");
    const auto b = play(toneB, "sonvale_main");
    ASSERT_TRUE(listed({"ToneA", "ToneB"}));
    const std::optional<std::string> streamA = server.playbackStreamOf("ToneA");
    ASSERT_TRUE(streamA);
    ApplicationSource source(soundServer, thread, "ToneA");
    source.start(meter);

    struct Case {
        const char* what;
        std::string change;
        std::string undo;
        double heard;  // the momentary loudness afterwards
    };
    // 50 % on a volume slider is 0.5³ of the amplitude: -18.06 dB.
    const double half = 60.0 * std::log10(0.5);
    const Case cases[] = {
        {"as played", "", "", toneA.lufs},
        {"its volume at 50 %", "set-sink-input-volume " + *streamA + " 50%", "set-sink-input-volume " + *streamA + " 100%",
         toneA.lufs + half},
        {"its output's volume at 50 %", "set-sink-volume sonvale_main 50%", "set-sink-volume sonvale_main 100%",
         toneA.lufs},
        {"muted", "set-sink-input-mute " + *streamA + " 1", "set-sink-input-mute " + *streamA + " 0", ninf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.change.empty()) {
            ASSERT_TRUE(server.pactl(c.change));
        }
        // Half a second of audio from after the change: more than the momentary window.
        const double from = meter->measuredSeconds();
        ASSERT_TRUE(until([&] { return meter->measuredSeconds() >= from + 0.6; }));
        const double momentary = meter->snapshot().momentary;
        if (std::isfinite(c.heard))
            EXPECT_NEAR(momentary, c.heard, 0.3);
        else
            EXPECT_LT(momentary, -70.0);
        if (!c.undo.empty()) {
            ASSERT_TRUE(server.pactl(c.undo));
        }
    }
    EXPECT_FALSE(a->failed());
}

TEST_F(ApplicationCapture, EveryStreamOfTheApplicationOnEveryOutputIsSummed)
{
    // ToneA plays two tones of -20 LUFS, one on each output; ToneB plays beside one of them.
    const Tone first{"ToneA", 997.0, -20.0};
    const Tone second{"ToneA", 440.0, -20.0};
    const auto a1 = play(first, "sonvale_main");
    const auto a2 = play(second, "sonvale_second");
    const auto b = play(toneB, "sonvale_main");
    ASSERT_TRUE(listed({"ToneA", "ToneB"}));
    ASSERT_TRUE(until([&] {
        const auto streams = playbackStreams();
        return std::count_if(streams.begin(), streams.end(), [](const auto& s) { return s.application == "ToneA"; }) == 2;
    }));
    EXPECT_EQ(playingApplications(playbackStreams()).front().title, "ToneA \u2014 tone")
        << "two streams with the same title: the title once";

    ApplicationSource source(soundServer, thread, "ToneA");
    source.start(meter);
    EXPECT_TRUE(until([&] { return source.streams() == 2u; })) << source.streams() << " streams recorded";
    const double sum = together(first.lufs, second.lufs);
    ASSERT_TRUE(measure({meter}, {sum}));
    source.stop();
    EXPECT_NEAR(meter->snapshot().integrated, sum, 0.2) << "both streams, and not ToneB";
}

// The life of the source as the controller runs it: the application starts after it was
// chosen, stops, plays again as a new stream and moves to another output, while another
// application plays on the same output. The measurement goes on through all of it.
TEST_F(ApplicationCapture, FollowsTheApplicationThroughNewStreamsGapsAndMoves)
{
    launch("ToneA");
    EXPECT_EQ(line, "Waiting for ToneA\u2026") << "chosen before it plays: waited for at once";
    const auto b = play(toneB, "sonvale_main");

    auto a = play(toneA, "sonvale_main");
    EXPECT_TRUE(until([&] { return line == "ToneA"; }, 3.0)) << line;
    ASSERT_TRUE(measure({meter}, {toneA.lufs}, 4.0));
    EXPECT_NEAR(meter->snapshot().integrated, -14.0, 0.2) << "ToneA alone, with ToneB playing";

    // Integrated loudness stays a reading of the one measurement from here on, gaps and all.
    bool measurementKept = true;
    double lastMeasured = meter->measuredSeconds();
    const auto kept = [&] {
        measurementKept = measurementKept && std::isfinite(meter->snapshot().integrated) &&
                          meter->measuredSeconds() >= lastMeasured;
        lastMeasured = meter->measuredSeconds();
        return measurementKept;
    };

    // Its stream ends: waited for, the live readings fall as in silence, the measurement stays.
    a.reset();
    EXPECT_TRUE(until([&] { return kept() && line == "Waiting for ToneA\u2026"; }, 2.0)) << line;
    EXPECT_TRUE(until([&] { return kept() && meter->snapshot().momentary < -70.0; }, 2.0));

    // A new stream of the same application: metered without anyone choosing it again.
    a = play(toneA, "sonvale_main");
    EXPECT_TRUE(until([&] { return kept() && line == "ToneA"; }, 3.0)) << line;
    // The short-term window's 3 s, from a little after the first frames (a stream may begin
    // with a moment of silence on PipeWire).
    const double resumed = meter->measuredSeconds();
    EXPECT_TRUE(until([&] { return kept() && meter->measuredSeconds() >= resumed + 3.5; }));
    EXPECT_NEAR(meter->snapshot().shortTerm, -14.0, 0.2) << "the new stream, alone";

    // Moved to the other output: still metered there.
    const std::optional<std::string> stream = server.playbackStreamOf("ToneA");
    ASSERT_TRUE(stream);
    ASSERT_TRUE(server.moveStream(*stream, "sonvale_second"));
    const double moved = meter->measuredSeconds();
    EXPECT_TRUE(until([&] { return kept() && meter->measuredSeconds() >= moved + 3.5; }));
    EXPECT_NEAR(meter->snapshot().shortTerm, -14.0, 0.2) << "heard on sonvale_second, alone";
    EXPECT_EQ(line, "ToneA");
    EXPECT_EQ(server.playbackStreamOf("ToneA"), stream) << "the same stream, where the user put it";
    EXPECT_TRUE(server.playbackStreamOf("ToneB")) << "the other application plays on";

    EXPECT_TRUE(measurementKept) << "never started again, never without a reading";
    // The tone's onsets and ends count in the programme (a 400 ms block that is half tone, half
    // silence reads 3 dB lower): the whole reads a little under the tone.
    EXPECT_LE(meter->snapshot().integrated, -13.9);
    EXPECT_GE(meter->snapshot().integrated, -14.6);
    EXPECT_TRUE(errors.empty());
}

// A paused player is an application that is there: the panel names it while it is paused,
// the readings fall as in silence, and it is metered again when it plays on.
TEST_F(ApplicationCapture, APausedApplicationIsNamedAndMeteredAgainWhenItPlaysOn)
{
    PausablePlayer player(server.address(), "sonvale_main", "ToneA", toneA.frequency,
                          amplitudeFor(toneA.lufs, toneA.frequency));
    ASSERT_TRUE(player.ready());
    ASSERT_TRUE(listed({"ToneA"}));
    launch("ToneA");
    EXPECT_EQ(line, "ToneA") << ::testing::PrintToString(errors);
    const auto* source = dynamic_cast<const ApplicationSource*>(controller->source.get());
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->idle());
    EXPECT_FALSE(source->absent());
    // Past the controller's first wait for audio: still named, measuring silence (from the end
    // of that wait, on the clock of ticks that a busy machine may run late).
    EXPECT_FALSE(until([&] { return line != "ToneA"; }, SourceController::firstAudioWait + 0.5)) << line;
    EXPECT_TRUE(until([&] { return meter->measuredSeconds() > 0.4; }, 2.0)) << meter->measuredSeconds();
    EXPECT_EQ(line, "ToneA");
    EXPECT_LT(meter->snapshot().momentary, -70.0);

    ASSERT_TRUE(player.play());
    EXPECT_TRUE(until([&] { return std::fabs(meter->snapshot().momentary - toneA.lufs) < 0.3; }, 5.0))
        << meter->snapshot().momentary;
    EXPECT_EQ(source->streams(), 1u);
    EXPECT_FALSE(source->idle());

    ASSERT_TRUE(player.pause());
    EXPECT_TRUE(until([&] { return meter->snapshot().momentary < -70.0; }, 3.0));
    EXPECT_FALSE(until([&] { return line != "ToneA"; }, 1.0)) << line;
    EXPECT_TRUE(source->idle());

    ASSERT_TRUE(player.play());
    EXPECT_TRUE(until([&] { return std::fabs(meter->snapshot().momentary - toneA.lufs) < 0.3; }, 5.0))
        << meter->snapshot().momentary;
    EXPECT_EQ(line, "ToneA");
    EXPECT_TRUE(errors.empty());
}
