#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/MeterAudioSource.h"
#include "controller/SourceController.h"
#include "engine/MeterEngine.h"
#include "platform/audio/SoundServer.h"
#include "platform/desktop/SystemServices.h"
#include "support/EventLoop.h"
#include "support/MonitorRecorder.h"
#include "support/PulseServer.h"
#include "support/TonePlayer.h"

using namespace platform;

// The source controller on a real private server that dies, stalls, starts late, and
// loses and regains devices.
namespace {

class SourceLifecycle : public testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApplication();
    }
    void TearDown() override { controller.reset(); }

    // A controller for `setting`, started and listening, as at launch.
    void launch(const std::string& setting)
    {
        controller = std::make_unique<SourceController>(meter, soundServer, mediaTime, true);
        controller->showSourceLine = [this](const std::string& line) { this->line = line; };
        controller->showError = [this](const std::string& message) { errors.push_back(message); };
        controller->startSource(SourceChoice::parse(setting));
        controller->listenForChanges();
    }

    // Runs the event loop with the refresh loop's ticks until `done`.
    bool runUntil(const std::function<bool()>& done, double seconds)
    {
        return runEventsUntil(
            [&] {
                controller->tick(mediaTime());
                return done();
            },
            seconds);
    }

    bool delivering()
    {
        if (!runUntil([&] { return controller->source != nullptr; }, 5.0))
            return false;
        const int64_t before = controller->source->framesDelivered();
        return runUntil([&] { return controller->source && controller->source->framesDelivered() > before; }, 3.0);
    }

    void play(const std::string& sink, double seconds = 30.0)
    {
        tone = std::make_unique<TonePlayer>(server.address(), sink, 997.0, 0.5, seconds);
    }

    bool measuring() { return runUntil([&] { return std::isfinite(meter->snapshot().integrated); }, 5.0); }

    // What the panel and the server say, for a failure's message: which monitor is recorded
    // (and which the recording asked for), what plays where, and the default output.
    std::string seen()
    {
        return "the panel: " + line + " (" + (controller ? controller->stateName() : "no controller") +
               "); the server's default output: " + server.pactl("get-default-sink").value_or("(no answer)") +
               ", and as the meter's own connection is told: " + meterSeesAsDefault() +
               "; its recordings: " + server.pactl("list source-outputs").value_or("(no answer)") +
               "; its playbacks: " + server.pactl("list short sink-inputs").value_or("(no answer)") +
               "; its sources: " + server.pactl("list short sources").value_or("(no answer)") +
               "; its sinks: " + server.pactl("list short sinks").value_or("(no answer)");
    }

    // The default output as the meter's server model has it now.
    std::string meterSeesAsDefault() { return soundServer->model().defaultSink; }

    PulseServer server;
    std::shared_ptr<SoundServer> soundServer = connectToPulseServer(server.address());
    std::shared_ptr<MeterEngine> meter = std::make_shared<MeterEngine>();
    std::unique_ptr<SourceController> controller;
    std::unique_ptr<TonePlayer> tone;
    std::string line;
    std::vector<std::string> errors;
};

}  // namespace

TEST_F(SourceLifecycle, StartedBeforeTheServerItCapturesOnceTheServerAnswers)
{
    struct Case {
        const char* setting;
        const char* running;
        const char* application;  // plays from when the server answers; none: nothing needs to
    };
    for (const Case c : {Case{"system", "System audio (all apps)", nullptr},
                         Case{"device:sonvale_second.monitor", "Monitor of sonvale_second", nullptr},
                         Case{"app:ToneA", "ToneA", "ToneA"}}) {
        SCOPED_TRACE(c.setting);
        server.stop();
        launch(c.setting);
        EXPECT_TRUE(runUntil([&] { return line == SourceController::serverMissing; }, 3.0)) << line;
        EXPECT_TRUE(errors.empty()) << "a server still to come is no error";

        server.restart();
        if (c.application) {
            // An application can be recorded once it is heard, not before: a null sink that
            // sat idle renders a new stream only at its next wake-up, up to two seconds on.
            MonitorRecorder heard(server.address(), "sonvale_main.monitor");
            tone = std::make_unique<TonePlayer>(server.address(), "sonvale_main", 997.0, 0.5, 30.0, c.application);
            ASSERT_TRUE(runUntil([&] { return std::isfinite(heard.meter().snapshot().momentary); }, 5.0));
        }
        // Soon after the server answers (it is looked for every half second at most; how soon
        // is the outage benchmark's to measure).
        EXPECT_TRUE(runUntil([&] { return line == c.running; }, 5.0)) << seen();
        EXPECT_TRUE(delivering());
        controller.reset();
        tone.reset();
    }
}

TEST_F(SourceLifecycle, AServerThatDiesIsWaitedForAndTheMeasurementGoesOn)
{
    launch("system");
    play("sonvale_main");
    ASSERT_TRUE(measuring()) << seen();
    runUntil([] { return false; }, 2.0);  // mostly the steady tone in the measurement

    server.stop();
    tone.reset();
    EXPECT_TRUE(runUntil([&] { return line == SourceController::serverMissing; }, 3.0)) << line;
    // Nothing arrives: the live readings fall as in silence (below the gate within the 400 ms
    // window, as the filters ring down); the measurement stays.
    EXPECT_TRUE(runUntil([&] { return meter->snapshot().momentary < -70.0; }, 3.0));
    const LoudnessSnapshot waiting = meter->snapshot();
    EXPECT_NEAR(waiting.integrated, -6.0, 0.5);
    EXPECT_NEAR(waiting.truePeakMax, -6.0, 1.0);
    EXPECT_TRUE(errors.empty());
    // The outage is no part of the programme: the measurement is held, its time included.
    const double measured = meter->measuredSeconds();
    int64_t measurement = 0;
    const int64_t points = meter->historySize(&measurement);
    runUntil([] { return false; }, 1.0);
    EXPECT_EQ(meter->measuredSeconds(), measured);
    EXPECT_EQ(meter->historySize(), points);
    EXPECT_EQ(meter->snapshot().lra, waiting.lra);

    server.restart();
    EXPECT_TRUE(runUntil([&] { return line == SourceController::systemAudio; }, 5.0)) << seen();
    EXPECT_TRUE(delivering());
    play("sonvale_main");
    EXPECT_TRUE(runUntil([&] { return meter->snapshot().momentary > -10.0; }, 5.0)) << "and it hears again";
    int64_t after = 0;
    meter->historySize(&after);
    EXPECT_EQ(after, measurement) << "the same measurement, not a new one";
    EXPECT_GT(meter->measuredSeconds(), measured) << "and it goes on";
}

TEST_F(SourceLifecycle, ADeviceThatGoesIsAwaitedAndResumesWhenItComesBack)
{
    const std::string load = "load-module module-null-sink sink_name=sonvale_extra rate=48000 "
                             "sink_properties=device.description=sonvale_extra";
    auto module = server.pactl(load);
    ASSERT_TRUE(module);
    ASSERT_TRUE(runEventsUntil([&] { return soundServer->model().source("sonvale_extra.monitor") != nullptr; }, 5.0));
    launch("device:sonvale_extra.monitor");
    ASSERT_EQ(line, "Monitor of sonvale_extra");
    play("sonvale_extra");
    ASSERT_TRUE(measuring()) << seen();

    ASSERT_TRUE(server.pactl("unload-module " + *module));
    EXPECT_TRUE(runUntil([&] { return line == "Waiting for Monitor of sonvale_extra\u2026"; }, 3.0)) << line;
    EXPECT_TRUE(runUntil([&] { return meter->snapshot().momentary < -70.0; }, 3.0));
    EXPECT_TRUE(std::isfinite(meter->snapshot().integrated));
    int64_t measurement = 0;
    const int64_t points = meter->historySize(&measurement);

    tone.reset();
    module = server.pactl(load);
    ASSERT_TRUE(module);
    EXPECT_TRUE(runUntil([&] { return line == "Monitor of sonvale_extra"; }, 3.0)) << line;
    // While it was gone the measurement was held: it goes on from where the device left.
    int64_t after = 0;
    EXPECT_EQ(meter->historySize(&after), points);
    EXPECT_TRUE(delivering());
    EXPECT_EQ(after, measurement) << "the same measurement goes on";
    EXPECT_TRUE(errors.empty());
}

TEST_F(SourceLifecycle, AServerThatStallsDuringAnOutputChangeIsFollowedWhenItWakes)
{
    launch("system");
    ASSERT_TRUE(delivering());
    ASSERT_TRUE(server.setDefaultSink("sonvale_second"));
    runUntil([] { return false; }, 0.1);
    server.freeze();
    runUntil([] { return false; }, 2.0);  // the restart falls in the stall
    server.thaw();

    EXPECT_TRUE(runUntil([&] { return line == SourceController::systemAudio && controller->source; }, 5.0)) << line;
    EXPECT_TRUE(delivering());
    meter->takePeaks();
    play("sonvale_second");
    EXPECT_TRUE(runUntil([&] { return meter->takePeaks().first > 0.4f; }, 8.0))
        << "the recording is on the new output; " << seen();
    EXPECT_FALSE(tone->failed());
    EXPECT_TRUE(errors.empty());

    // Following the output is not lost: the next change is followed too.
    tone.reset();
    ASSERT_TRUE(server.setDefaultSink("sonvale_main"));
    play("sonvale_main");
    EXPECT_TRUE(runUntil([&] { return meter->takePeaks().first > 0.4f; }, 5.0));
}

TEST_F(SourceLifecycle, AudioThatStopsArrivingIsShownAndArrivingAgainToo)
{
    launch("system");
    play("sonvale_main");
    ASSERT_TRUE(measuring()) << seen();
    // The server stops delivering, with no device or server change to hear of.
    server.freeze();
    EXPECT_TRUE(runUntil([&] { return line == "Waiting for system audio\u2026"; }, 3.0)) << line;
    EXPECT_TRUE(runUntil([&] { return meter->snapshot().momentary < -70.0; }, 3.0)) << "it falls as in silence";
    const double integrated = meter->snapshot().integrated;
    EXPECT_TRUE(std::isfinite(integrated));

    server.thaw();
    EXPECT_TRUE(runUntil([&] { return line == SourceController::systemAudio; }, 3.0)) << line;
    EXPECT_TRUE(runUntil([&] { return meter->snapshot().momentary > -10.0; }, 3.0)) << "the tone again";
}

TEST_F(SourceLifecycle, AnOutputWithNothingToPlaySleepsAsWithoutTheMeterAndTheReadingsFallSilent)
{
    // The server suspends an output idle for a second, as desktops do after a few.
    if (!server.pactl("load-module module-suspend-on-idle timeout=1"))
        GTEST_SKIP() << "this server has no module-suspend-on-idle (PipeWire's session manager suspends instead)";
    auto sinkState = [&] {
        const std::string sinks = server.pactl("list short sinks").value_or("");
        const size_t at = sinks.find("sonvale_main");
        return at == std::string::npos ? std::string() : sinks.substr(at, sinks.find('\n', at) - at);
    };
    launch("system");
    play("sonvale_main");
    ASSERT_TRUE(measuring()) << seen();

    tone.reset();
    EXPECT_TRUE(runUntil([&] { return sinkState().find("SUSPENDED") != std::string::npos; }, 5.0))
        << "the meter keeps the output awake: " << sinkState();
    EXPECT_TRUE(runUntil([&] { return meter->snapshot().momentary < -70.0; }, 2.0)) << "momentary falls to -∞";
    runUntil([] { return false; }, 0.6);
    EXPECT_EQ(line, SourceController::systemAudio) << "a sleeping output is silence, not a lost stream";

    play("sonvale_main");
    EXPECT_TRUE(runUntil([&] { return meter->snapshot().momentary > -15.0; }, 3.0)) << "playing wakes it";
    EXPECT_EQ(sinkState().find("SUSPENDED"), std::string::npos) << sinkState();
    EXPECT_EQ(line, SourceController::systemAudio);
    EXPECT_TRUE(errors.empty());
}

// Speakers to headphones in the middle of a programme: the recording follows the new default output
// and the measurement goes on; a new sample rate, which the meter cannot carry a measurement
// over to, starts a new one and the panel says so.
TEST_F(SourceLifecycle, FollowingTheOutputGoesOnWithTheSameMeasurement)
{
    launch("system");
    play("sonvale_main");
    ASSERT_TRUE(measuring()) << seen();
    runUntil([&] { return meter->measuredSeconds() > 2.0; }, 5.0);
    int64_t measurement = 0;
    meter->historySize(&measurement);
    const double measured = meter->measuredSeconds();

    tone = std::make_unique<TonePlayer>(server.address(), "sonvale_second", 997.0, 0.5, 30.0);
    ASSERT_TRUE(server.setDefaultSink("sonvale_second"));
    meter->takePeaks();
    ASSERT_TRUE(runUntil([&] { return meter->takePeaks().first > 0.4f && controller->source; }, 8.0))
        << "the recording is on the new output; " << seen();
    int64_t after = 0;
    meter->historySize(&after);
    EXPECT_EQ(after, measurement) << "the same measurement";
    // It goes on with the hop the change broke off, which ends a tenth of a second later at most.
    EXPECT_TRUE(runUntil([&] { return meter->measuredSeconds() > measured; }, 5.0));
    EXPECT_EQ(line, SourceController::systemAudio);

    // An output at another rate.
    const double rate = meter->snapshot().sampleRate;
    ASSERT_TRUE(server.pactl("load-module module-null-sink sink_name=sonvale_other rate=44100"));
    tone = std::make_unique<TonePlayer>(server.address(), "sonvale_other", 997.0, 0.5, 30.0);
    ASSERT_TRUE(server.setDefaultSink("sonvale_other"));
    ASSERT_TRUE(runUntil([&] { return meter->takePeaks().first > 0.4f && controller->source; }, 8.0)) << seen();
    meter->historySize(&after);
    if (meter->snapshot().sampleRate != rate) {
        EXPECT_GT(after, measurement) << "a new measurement at the new rate";
        EXPECT_EQ(line, SourceController::systemAudio + " \u2014 new measurement at 44.1 kHz");
    } else {
        EXPECT_EQ(after, measurement) << "the server gave the output the same rate";
    }
    EXPECT_TRUE(errors.empty());
}
