#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/AudioSourceError.h"
#include "capture/InputDeviceSource.h"
#include "capture/SystemAudioSource.h"
#include "controller/SourceController.h"
#include "engine/MeterEngine.h"
#include "support/EventLoop.h"
#include "support/FakeSoundServer.h"

// The system audio and input device sources on a scripted server: what they ask it for, how
// its audio reaches the meter, and what they say when it refuses or ends a recording.
using namespace platform;

namespace {

class RecordingSources : public testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApplication();
        server->state.sinks.push_back({2, "hdmi", "HDMI", "hdmi.monitor", 44100, 6});
        server->addSource("mic", "Desk Mic", 1, 44100);
        server->addSource("interface", "Eight-channel interface", 8, 96000);
        ASSERT_TRUE(meter->configure(192000));  // a rate no start here would set
    }

    // A new server and meter for the next case of a table.
    void renew()
    {
        server = std::make_shared<FakeSoundServer>();
        meter = std::make_shared<MeterEngine>();
        SetUp();
    }

    std::unique_ptr<MeterAudioSource> make(const std::string& kind)
    {
        const auto thread = server->captureThread("sonvale.test", true);
        if (kind == "system")
            return std::make_unique<SystemAudioSource>(server, thread);
        return std::make_unique<InputDeviceSource>(server, thread, kind);
    }

    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    std::shared_ptr<MeterEngine> meter = std::make_shared<MeterEngine>();
};

}  // namespace

// Each source records in the channel map of what it records, every channel of it, and the meter
// measures that layout: shown from the start, each channel with its own bar.
TEST_F(RecordingSources, RecordWhatTheyMeterAtItsOwnRateInItsOwnChannelMap)
{
    using S = Loudspeaker;
    const std::vector<Loudspeaker> fiveOneSide = {S::frontLeft, S::frontRight, S::frontCentre,
                                                  S::lowFrequency, S::sideLeft, S::sideRight};
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string source;
        std::string request;
        double rate;
        std::vector<float> frame;  // one value per channel recorded
        std::string layout;        // what the meter measures, shown before the first frame
        std::vector<float> peaks;  // what the meter's bars read
    };
    const Case cases[] = {
        {"system audio: the default output's monitor, 10 ms at a time; stereo as it says nothing of its map",
         [] {}, "system", "record monitor speakers 48000x2/480 on sonvale.test", 48000, {0.25f, 0.5f}, "stereo",
         {0.25f, 0.5f}},
        {"another default output, in the map it names",
         [&] {
             server->state.defaultSink = "hdmi";
             server->state.sinks.back().channelMap = fiveOneSide;
         },
         "system", "record monitor hdmi 44100x6/441 5.1(side) on sonvale.test", 44100,
         {0.5f, 0.25f, 0.125f, 0.0625f, 0.75f, 0.875f}, "5.1(side)", {0.5f, 0.25f, 0.125f, 0.0625f, 0.75f, 0.875f}},
        {"an output of six channels that names no map: the usual 5.1", [&] { server->state.defaultSink = "hdmi"; },
         "system", "record monitor hdmi 44100x6/441 on sonvale.test", 44100, {0.5f, 0.25f, 0.125f, 0.0625f, 0.75f, 0.875f},
         "5.1", {0.5f, 0.25f, 0.125f, 0.0625f, 0.75f, 0.875f}},
        {"a mono input is one channel, on both bars", [] {}, "mic", "record source mic 44100x1/1024 on sonvale.test",
         44100, {0.5f}, "mono", {0.5f}},
        {"eight channels: every one", [] {}, "interface", "record source interface 96000x8/1024 on sonvale.test", 96000,
         {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f}, "7.1",
         {0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        c.arrange();
        std::unique_ptr<MeterAudioSource> source = make(c.source);
        source->start(meter);
        ASSERT_EQ(server->calls, std::vector<std::string>{c.request});
        EXPECT_EQ(meter->snapshot().sampleRate, c.rate);
        EXPECT_EQ(meter->layout().name(), c.layout);
        ASSERT_EQ(server->streams.size(), 1u);

        server->streams[0]->recording();
        server->streams[0]->deliver(c.frame, 4800);
        EXPECT_EQ(source->framesDelivered(), 4800);
        const MeterEngine::ChannelPeaks peaks = meter->takeChannelPeaks();
        EXPECT_EQ(std::vector<float>(peaks.levels.begin(), peaks.levels.begin() + static_cast<std::ptrdiff_t>(peaks.count)),
                  c.peaks);
        EXPECT_EQ(meter->layout().name(), c.layout);

        source.reset();
        EXPECT_TRUE(server->streams.empty()) << "destruction ends the recording";
    }
}

TEST_F(RecordingSources, WhatCannotStartSaysWhyAndLeavesNothingRunning)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string source;
        std::string description;
        bool serverMissing;
        double rate;  // the meter's after the failure
    };
    const Case cases[] = {
        {"no server", [&] { server->state.connection = ServerModel::Connection::unreachable; }, "system",
         "Open system audio failed: the sound server is not running or does not answer", true, 192000},
        {"no default output", [&] { server->state.defaultSink.clear(); }, "system", "No default output device", false,
         192000},
        {"an output without a rate", [&] { server->state.sinks[0].rate = 0; }, "system", "Unsupported sample rate",
         false, 192000},
        {"a rate the meter refuses", [&] { server->state.sinks[0].rate = 1000; }, "system",
         "Unsupported sample rate", false, 192000},
        {"refused by the server",
         [&] { server->recordError = AudioError{AudioError::Kind::notRunning, "Connection refused"}; }, "system",
         "Start recording system audio failed: the sound server is not running or does not answer (Connection "
         "refused)",
         true, 48000},
        {"an input that is gone", [] {}, "gone",
         "Open input device failed: the device is gone or cannot be recorded", false, 192000},
        {"an input without channels", [&] { server->state.sources.back().channels = 0; }, "interface",
         "Input device has no channels", false, 192000},
        {"an input refused",
         [&] { server->recordError = AudioError{AudioError::Kind::unsupported, "Invalid argument"}; }, "mic",
         "Start recording failed: the sound server cannot deliver the sample format (Invalid argument)", false,
         44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        c.arrange();
        std::unique_ptr<MeterAudioSource> source = make(c.source);
        try {
            source->start(meter);
            ADD_FAILURE() << "started";
        } catch (const AudioSourceError& error) {
            EXPECT_EQ(error.errorDescription(), c.description);
            EXPECT_EQ(error.serverMissing(), c.serverMissing);
        }
        EXPECT_TRUE(server->streams.empty());
        EXPECT_EQ(meter->snapshot().sampleRate, c.rate);
    }
}

TEST_F(RecordingSources, ARecordingTheServerEndsIsToldOnceFromACallOfItsOwn)
{
    for (const std::string kind : {"system", "mic"}) {
        SCOPED_TRACE(kind);
        std::unique_ptr<MeterAudioSource> source = make(kind);
        std::vector<std::string> told;
        source->onEnded = [&](const AudioSourceError& error) {
            told.push_back(error.errorDescription());
            source.reset();  // the handler may let the source go
        };
        source->start(meter);
        server->streams.back()->end(AudioError{AudioError::Kind::noTarget, "No such entity"});
        EXPECT_TRUE(told.empty()) << "not from inside the stream's own call";
        EXPECT_TRUE(runEventsUntil([&] { return !told.empty(); }, 2.0));
        EXPECT_EQ(told, std::vector<std::string>{"Record " + std::string(kind == "system" ? "system audio" : "mic") +
                                                 " failed: the device is gone or cannot be recorded (No such entity)"});
        EXPECT_FALSE(source);
    }
}

TEST_F(RecordingSources, SystemAudioIsIdleWhileTheOutputSleepsAndAsksForItsDeliveryInterval)
{
    SystemAudioSource source(server, server->captureThread("sonvale.test", true));
    source.start(meter);
    FakeSoundServer::Stream& stream = *server->streams[0];
    EXPECT_EQ(source.output(), "speakers");
    EXPECT_FALSE(source.idle());
    stream.suspend(true);
    EXPECT_TRUE(source.idle());
    stream.suspend(false);
    EXPECT_FALSE(source.idle());

    source.setDeliveryInterval(0.1);
    EXPECT_EQ(stream.deliveryFrames, 4800u);
    source.setDeliveryInterval(1e-9);
    EXPECT_EQ(stream.deliveryFrames, 1u) << "never none";
}

// Where the server says it lost audio, the source tells the meter before the frames after the
// gap: a tone joined to itself out of phase there reads its own true peak, and the gap counts
// as one dropout.
TEST_F(RecordingSources, AGapTheServerTellsReachesTheMeterBeforeTheFramesAfterIt)
{
    for (const std::string kind : {"system", "mic"}) {
        SCOPED_TRACE(kind);
        renew();
        std::unique_ptr<MeterAudioSource> source = make(kind);
        source->start(meter);
        FakeSoundServer::Stream& stream = *server->streams.back();
        stream.recording();
        const uint32_t channels = stream.format.channels;
        const double step = 2.0 * M_PI * 997.0 / stream.format.rate;
        auto tone = [&](int from, int to) {
            std::vector<float> interleaved;
            for (int n = from; n < to; ++n)
                interleaved.insert(interleaved.end(), channels, static_cast<float>(0.5 * std::sin(step * n)));
            return interleaved;
        };
        const int cut = 12025, lost = 23;
        stream.deliver(tone(0, cut));
        stream.gap();
        stream.deliver(tone(cut + lost, 48000));
        stream.deliver(0.0f, 4800);
        // Within the interpolation's own ripple on a 997 Hz tone (about 0.01 dB); a join
        // interpolated across overshoots by far more.
        EXPECT_NEAR(meter->snapshot().truePeakMax, 20.0 * std::log10(0.5), 0.02);
        EXPECT_EQ(meter->dropouts(), 1);
    }
}

// An output or an input set up anew with other channels under the same name (stereo to 5.1):
// recorded again, in its new map, the measurement going on; a change of anything else records
// nothing anew.
TEST_F(RecordingSources, WhatIsRecordedWithOtherChannelsNowIsRecordedAnewInThem)
{
    using S = Loudspeaker;
    const std::vector<Loudspeaker> fiveOne = {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency,
                                              S::backLeft, S::backRight};
    struct Case {
        const char* setting;
        std::function<void()> change;
        std::string recordedAnew;
    };
    const Case cases[] = {
        {"system",
         [&] {
             server->state.sinks[0].channels = 6;
             server->state.sinks[0].channelMap = fiveOne;
         },
         "record monitor speakers 48000x6/480 5.1 on sonvale.meter"},
        {"device:mic",
         [&] {
             Source& mic = server->state.sources[1];
             mic.channels = 6;
             mic.channelMap = fiveOne;
         },
         "record source mic 44100x6/1024 5.1 on sonvale.meter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        renew();
        SourceController controller(meter, server, [] { return 0.0; }, true);
        controller.startSource(SourceChoice::parse(c.setting));
        controller.listenForChanges();
        ASSERT_EQ(server->calls.size(), 1u);
        int64_t measurement = 0;
        meter->historySize(&measurement);

        server->state.sinks[0].description = "Speakers (renamed)";
        server->tell(SoundServer::Change::devices);
        EXPECT_EQ(server->calls.size(), 1u) << "nothing of its channels changed";

        c.change();
        server->tell(SoundServer::Change::devices);
        ASSERT_EQ(server->calls.size(), 3u) << testing::PrintToString(server->calls);
        EXPECT_EQ(server->calls[2], c.recordedAnew);
        EXPECT_EQ(meter->layout().name(), "5.1");
        int64_t after = 0;
        meter->historySize(&after);
        EXPECT_EQ(after, measurement) << "the same measurement";
        server->tell(SoundServer::Change::devices);
        EXPECT_EQ(server->calls.size(), 3u);
    }
}
