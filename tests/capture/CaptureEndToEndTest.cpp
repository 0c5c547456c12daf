#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "capture/AudioSourceError.h"
#include "capture/InputDeviceSource.h"
#include "capture/SystemAudioSource.h"
#include "engine/MeterEngine.h"
#include "platform/audio/SoundServer.h"
#include "support/EventLoop.h"
#include "support/MonitorRecorder.h"
#include "support/PulseServer.h"
#include "support/TonePlayer.h"

// Tones played into a private server's null sinks, read back through the two sources.
using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;

class CaptureEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApplication();
        ASSERT_TRUE(serverShows([](const ServerModel&) { return true; }));
    }

    // Waits until the server answers and its model shows what `shows` asks for.
    bool serverShows(const std::function<bool(const ServerModel&)>& shows)
    {
        return waitFor([&] {
            const ServerModel model = soundServer->model();
            return model.connection == ServerModel::Connection::ready && !model.defaultSink.empty() && shows(model);
        });
    }
    bool defaultSinkIs(const std::string& sink)
    {
        return serverShows([&](const ServerModel& m) { return m.defaultSink == sink; });
    }
    bool hasSource(const std::string& name)
    {
        return serverShows([&](const ServerModel& m) { return m.source(name) != nullptr; });
    }

    // Waits, polling, until `done` or `seconds` pass.
    static bool waitFor(const std::function<bool()>& done, double seconds = 10.0)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    static int64_t columns(MeterEngine& meter)
    {
        std::vector<WaveColumn> buffer;
        return meter.readColumns(MeterEngine::columnRingSize, buffer);
    }

    // What a source measured of a tone, and what a plain recording of the same server source
    // measured over the same time.
    struct Measured {
        LoudnessSnapshot source;
        LoudnessSnapshot server;
    };

    // Plays a 997 Hz tone at amplitude 0.5 (−6.02 dBFS) into `sink` for 4 s and measures it
    // through the running source: from half a second after it arrives, for 2.5 s, so the
    // reading covers the steady tone only. Beside it, a plain recording of `heard` (the server
    // source the capture reads) measures the same stretch and a tenth of a second either side.
    Measured measureTone(MeterAudioSource& source, MeterEngine& meter, const std::string& sink,
                         const std::string& heard)
    {
        // An idle null sink hands its monitor its first block late and whole; the tone
        // starts once the capture runs at its own pace.
        EXPECT_TRUE(waitFor([&] { return columns(meter) > 0; })) << "no audio arrived";
        const int64_t first = columns(meter);
        EXPECT_TRUE(waitFor([&] { return columns(meter) > first; }));
        MonitorRecorder plain(server.address(), heard);
        EXPECT_TRUE(waitFor([&] { return columns(plain.meter()) > 0; })) << "the plain recording heard nothing";
        TonePlayer player(server.address(), sink, 997.0, 0.5, 4.0);
        EXPECT_TRUE(waitFor([&] { return meter.takePeaks().first > 0.4f; }))
            << "the tone never arrived; the server's default output: "
            << server.pactl("get-default-sink").value_or("(no answer)") << "; recordings:\n"
            << server.pactl("list short source-outputs").value_or("") << "sources:\n"
            << server.pactl("list short sources").value_or("");
        // The plain recording measures a little more on either side: the two streams run a few
        // milliseconds apart, and what the server did inside the source's stretch must be inside
        // the plain one's too.
        const int64_t arrived = columns(meter);
        EXPECT_TRUE(waitFor([&] { return columns(meter) >= arrived + 80; }));
        plain.meter().reset();
        EXPECT_TRUE(waitFor([&] { return columns(meter) >= arrived + 100; }));
        meter.reset();
        const int64_t measuring = columns(meter);
        EXPECT_TRUE(waitFor([&] { return columns(meter) >= measuring + 500; }));
        source.stop();
        const int64_t plainAtStop = columns(plain.meter());
        EXPECT_TRUE(waitFor([&] { return columns(plain.meter()) >= plainAtStop + 20; }));
        plain.stop();
        EXPECT_FALSE(player.failed());
        EXPECT_FALSE(plain.failed());
        return {meter.snapshot(), plain.meter().snapshot()};
    }

    // The tone's readings, `gain` dB louder than it was played. The server may break the tone
    // up now and then (PipeWire's null sink drops a block under load): the blocks it dropped
    // lower the integrated loudness, so the source may read as low as the plain recording of
    // the same stretch did (a tenth longer, which shows the same loss a tenth smaller); and a
    // break is a step, which overshoots the true peak, so the source may read as high as the
    // plain recording did, and no higher.
    // `weighting`, in LU, is how much less the source's channels count than the plain
    // recording's two (a mono source is one channel).
    static void expectTone(const Measured& m, double gain = 0.0, double weighting = 0.0)
    {
        const LoudnessSnapshot& s = m.source;
        const double serverLoss = (-6.0 + gain) - m.server.integrated;
        EXPECT_LE(s.integrated, -5.9 + gain + weighting);
        EXPECT_GE(s.integrated, -6.0 + gain + weighting - std::max(0.1, serverLoss * 1.1 + 0.01))
            << "the plain recording read " << m.server.integrated;
        EXPECT_GE(s.truePeakMax, -6.4 + gain);
        EXPECT_LE(s.truePeakMax, std::max(-5.8 + gain, m.server.truePeakMax + 0.1))
            << "the plain recording read " << m.server.truePeakMax;
        EXPECT_EQ(s.sampleRate, 48000.0);
    }

    PulseServer server;
    std::shared_ptr<SoundServer> soundServer = connectToPulseServer(server.address());
    std::shared_ptr<CaptureThread> thread = soundServer->captureThread("sonvale.test", true);
    std::shared_ptr<MeterEngine> meter = std::make_shared<MeterEngine>();
};

}  // namespace

TEST_F(CaptureEndToEnd, SystemAudioMeasuresWhatPlaysOnTheDefaultOutput)
{
    SystemAudioSource source(soundServer, thread);
    source.start(meter);
    expectTone(measureTone(source, *meter, "sonvale_main", "sonvale_main.monitor"));
}

TEST_F(CaptureEndToEnd, InputDeviceMeasuresASinksMonitor)
{
    InputDeviceSource source(soundServer, thread, "sonvale_second.monitor");
    source.start(meter);
    expectTone(measureTone(source, *meter, "sonvale_second", "sonvale_second.monitor"));
}

TEST_F(CaptureEndToEnd, AMonoSourceIsMeteredAsOneChannel)
{
    ASSERT_TRUE(server.pactl("load-module module-remap-source source_name=sonvale_mono "
                             "master=sonvale_second.monitor channels=1 channel_map=mono"));
    ASSERT_TRUE(hasSource("sonvale_mono"));
    InputDeviceSource source(soundServer, thread, "sonvale_mono");
    source.start(meter);
    const Measured s = measureTone(source, *meter, "sonvale_second", "sonvale_mono");
    // The server makes the one channel: PulseAudio averages left and right, PipeWire adds
    // them at −3 dB each (+3 dB for the same tone on both). The meter counts that one channel
    // once, as BS.1770 measures a mono programme: 3.01 LU below the tone on both channels.
    const double oneChannel = -10.0 * std::log10(2.0);
    expectTone(s, PulseServer::isPipeWire() ? 20.0 * std::log10(std::sqrt(2.0)) : 0.0, oneChannel);
}

TEST_F(CaptureEndToEnd, SystemAudioStartedAfterAnOutputChangeRecordsTheNewOutput)
{
    ASSERT_TRUE(server.setDefaultSink("sonvale_second"));
    ASSERT_TRUE(defaultSinkIs("sonvale_second"));
    SystemAudioSource source(soundServer, thread);
    source.start(meter);
    {
        TonePlayer elsewhere(server.address(), "sonvale_main", 997.0, 0.5, 0.5);
    }
    EXPECT_EQ(meter->takePeaks().first, 0.0f) << "the old default output is not recorded";
    expectTone(measureTone(source, *meter, "sonvale_second", "sonvale_second.monitor"));
}

TEST_F(CaptureEndToEnd, NoServerAtStartNamesTheStepThatFailedAndTheServersWords)
{
    server.stop();
    ASSERT_TRUE(waitFor([&] { return soundServer->model().connection == ServerModel::Connection::unreachable; }));
    struct Case {
        const char* name;
        std::function<std::unique_ptr<MeterAudioSource>()> make;
        const char* error;
    };
    const Case cases[] = {
        {"system audio", [&] { return std::make_unique<SystemAudioSource>(soundServer, thread); },
         "Open system audio failed: the sound server is not running or does not answer"},
        {"input", [&] { return std::make_unique<InputDeviceSource>(soundServer, thread, "sonvale_main.monitor"); },
         "Open input device failed: the sound server is not running or does not answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = Clock::now();
        try {
            c.make()->start(meter);
            ADD_FAILURE() << "started without a server";
        } catch (const AudioSourceError& e) {
            EXPECT_EQ(e.errorDescription(), c.error);
            EXPECT_TRUE(e.serverMissing());
        }
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 1.0);
    }
}

TEST_F(CaptureEndToEnd, AServerThatGoesAwayStopsCleanlyAndALaterStartWorks)
{
    auto source = std::make_unique<SystemAudioSource>(soundServer, thread);
    source->start(meter);
    ASSERT_TRUE(waitFor([&] { return columns(*meter) > 20; }));
    server.stop();
    const auto stopping = Clock::now();
    source->stop();
    source.reset();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopping).count(), 1.0);

    server.restart();
    ASSERT_TRUE(defaultSinkIs("sonvale_main"));
    SystemAudioSource again(soundServer, thread);
    again.start(meter);
    expectTone(measureTone(again, *meter, "sonvale_main", "sonvale_main.monitor"));
}

TEST_F(CaptureEndToEnd, ADeviceUnpluggedWhileCapturedEndsTheStreamQuietly)
{
    const std::optional<std::string> module = server.pactl("load-module module-null-sink sink_name=sonvale_usb");
    ASSERT_TRUE(module);
    ASSERT_TRUE(server.setDefaultSink("sonvale_usb"));
    ASSERT_TRUE(defaultSinkIs("sonvale_usb") && hasSource("sonvale_usb.monitor"));
    SystemAudioSource system(soundServer, thread);
    system.start(meter);
    auto meterForInput = std::make_shared<MeterEngine>();
    InputDeviceSource input(soundServer, thread, "sonvale_usb.monitor");
    input.start(meterForInput);
    std::vector<std::string> ended;
    system.onEnded = [&](const AudioSourceError& error) { ended.push_back("system: " + error.errorDescription()); };
    input.onEnded = [&](const AudioSourceError& error) { ended.push_back("input: " + error.errorDescription()); };
    ASSERT_TRUE(waitFor([&] { return columns(*meter) > 20 && columns(*meterForInput) > 20; }));

    ASSERT_TRUE(server.pactl("unload-module " + *module));
    // Once the device is gone nothing more arrives, and the server ends both recordings;
    // stopping afterwards is prompt.
    int64_t last = -1;
    waitFor([&] {
        const int64_t now = columns(*meter);
        const bool still = now == last;
        last = now;
        return still;
    }, 2.0);
    EXPECT_TRUE(runEventsUntil([&] { return ended.size() == 2; }, 10.0)) << testing::PrintToString(ended);
    for (const std::string& told : ended)
        EXPECT_NE(told.find("failed: the device is gone or cannot be recorded"), std::string::npos) << told;
    const auto stopping = Clock::now();
    system.stop();
    input.stop();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopping).count(), 1.0);
}

TEST_F(CaptureEndToEnd, DestroyingARunningSourceEndsItsCallbacks)
{
    auto tapMeter = std::make_shared<MeterEngine>();
    auto inputMeter = std::make_shared<MeterEngine>();
    {
        SystemAudioSource system(soundServer, thread);
        system.start(tapMeter);
        InputDeviceSource input(soundServer, thread, "sonvale_second.monitor");
        input.start(inputMeter);
        ASSERT_TRUE(waitFor([&] { return columns(*tapMeter) > 20 && columns(*inputMeter) > 20; }));
    }
    const int64_t tapColumns = columns(*tapMeter);
    const int64_t inputColumns = columns(*inputMeter);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // twenty fragments' time
    EXPECT_EQ(columns(*tapMeter), tapColumns);
    EXPECT_EQ(columns(*inputMeter), inputColumns);
}
