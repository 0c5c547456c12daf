#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/ApplicationSource.h"
#include "capture/InputDeviceSource.h"
#include "capture/SystemAudioSource.h"
#include "controller/SourceController.h"
#include "engine/MeterEngine.h"
#include "platform/audio/SoundServer.h"
#include "platform/desktop/SystemServices.h"
#include "support/EventLoop.h"
#include "support/PulseServer.h"
#include "support/TonePlayer.h"

// Surround outputs of a private server, 5.1 and 7.1 null sinks, with a tone on one channel:
// recorded in the output's own channel map, each channel measured with the weight of where its
// loudspeaker stands.
using namespace platform;

namespace {

struct Output {
    const char* sink;
    int channels;
    const char* map;     // as the server writes it
    const char* layout;  // as the meter names it
};
const Output fivePointOne{"sonvale_51", 6, "front-left,front-right,front-center,lfe,rear-left,rear-right", "5.1"};
const Output sevenPointOne{
    "sonvale_71", 8, "front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right", "7.1"};

// A 997 Hz tone at −38.06 dBFS: FFmpeg's sine (an eighth of full scale) 20 dB down. On one front
// channel it reads −41.07 LUFS; on one at the sides (weight 1.41) −39.58.
constexpr double toneAmplitude = 0.125 * 0.1;
constexpr double front = -41.07;
constexpr double side = -39.58;

class SurroundCapture : public testing::Test {
protected:
    void SetUp() override
    {
        ensureTestApplication();
        for (const Output* output : {&fivePointOne, &sevenPointOne})
            ASSERT_TRUE(server.pactl(std::string("load-module module-null-sink sink_name=") + output->sink +
                                     " rate=48000 format=float32le channels=" + std::to_string(output->channels) +
                                     " channel_map=" + output->map +
                                     " sink_properties=device.description=" + output->sink));
        ASSERT_TRUE(waitFor([&] {
            const ServerModel model = soundServer->model();
            const Sink* five = model.sink(fivePointOne.sink);
            const Sink* seven = model.sink(sevenPointOne.sink);
            return model.connection == ServerModel::Connection::ready && five && five->channels == 6 && seven &&
                   seven->channels == 8 && model.source(std::string(sevenPointOne.sink) + ".monitor");
        }));
    }

    // Waits, running the GUI thread's queue (and the source controller's ticks, where there is one),
    // until `done` or `seconds` pass.
    bool waitFor(const std::function<bool()>& done, double seconds = 10.0)
    {
        return runEventsUntil(
            [&] {
                if (controller)
                    controller->tick(mediaTime());
                return done();
            },
            seconds);
    }

    int64_t columns()
    {
        std::vector<WaveColumn> buffer;
        int64_t finished = 0;
        meter->readColumns(1, buffer, &finished);
        return finished;
    }

    // Plays the tone on channel `channel` alone of a stream in `output`'s own map, into it, and
    // measures it through the running source from half a second after it arrives, for 2.5 s of
    // the steady tone. Every other channel of the meter stays silent all along.
    double measureTone(const Output& output, int channel, const std::string& client = "Sonvale tests")
    {
        TonePlayer player(server.address(), output.sink, TonePlayer::sine(997.0, toneAmplitude), 8.0,
                          {output.map, channel}, client);
        std::vector<float> loudest(MeterEngine::maxChannels, 0.0f);
        const auto heard = [&] {
            const MeterEngine::ChannelPeaks peaks = meter->takeChannelPeaks();
            for (size_t c = 0; c < peaks.count; ++c)
                loudest[c] = std::max(loudest[c], peaks.levels[c]);
            return peaks.count;
        };
        EXPECT_TRUE(waitFor([&] {
            heard();
            return loudest[static_cast<size_t>(channel)] > 0.9 * toneAmplitude;
        })) << "the tone never arrived on its channel; the server's default output: "
            << server.pactl("get-default-sink").value_or("(no answer)") << "; recordings:\n"
            << server.pactl("list source-outputs").value_or("");
        const int64_t arrived = columns();
        EXPECT_TRUE(waitFor([&] { return columns() >= arrived + 100; }));
        meter->reset();
        const int64_t measuring = columns();
        EXPECT_TRUE(waitFor([&] { return columns() >= measuring + 500; }));
        const double integrated = meter->snapshot().integrated;
        const size_t count = heard();
        EXPECT_EQ(meter->layout().name(), output.layout);
        for (size_t c = 0; c < count; ++c) {
            if (c == static_cast<size_t>(channel))
                continue;
            EXPECT_LT(loudest[c], 1e-6f) << "channel " << meter->layout().label(c) << " heard the tone";
        }
        EXPECT_FALSE(player.failed());
        return integrated;
    }

    PulseServer server;
    std::shared_ptr<SoundServer> soundServer = connectToPulseServer(server.address());
    std::shared_ptr<CaptureThread> thread = soundServer->captureThread("sonvale.test", true);
    std::shared_ptr<MeterEngine> meter = std::make_shared<MeterEngine>();
    std::unique_ptr<SourceController> controller;
};

}  // namespace

TEST_F(SurroundCapture, SystemAudioMeasuresTheDefaultOutputInItsOwnMap)
{
    struct Case {
        const Output* output;
        int channel;
        double reading;
    };
    const Case cases[] = {
        {&fivePointOne, 4, side},    // rear-left: the surround pair of 5.1, at 110°
        {&sevenPointOne, 4, front},  // rear-left beside a side pair: at 150°
        {&sevenPointOne, 6, side},   // side-left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.output->layout << ", channel " << c.channel);
        ASSERT_TRUE(server.setDefaultSink(c.output->sink));
        ASSERT_TRUE(waitFor([&] { return soundServer->model().defaultSink == c.output->sink; }));
        meter = std::make_shared<MeterEngine>();
        SystemAudioSource source(soundServer, thread);
        source.start(meter);
        EXPECT_EQ(meter->layout().name(), c.output->layout) << "shown before the first frame";
        EXPECT_NEAR(measureTone(*c.output, c.channel), c.reading, 0.1);
    }
}

TEST_F(SurroundCapture, AnInputIsMeasuredInItsOwnMap)
{
    InputDeviceSource source(soundServer, thread, std::string(sevenPointOne.sink) + ".monitor");
    source.start(meter);
    EXPECT_EQ(meter->layout().name(), "7.1");
    EXPECT_NEAR(measureTone(sevenPointOne, 7, "Sonvale tests"), side, 0.1);  // side-right
}

TEST_F(SurroundCapture, AnApplicationIsMeasuredInTheMapOfItsStream)
{
    ApplicationSource source(soundServer, thread, "Surround player");
    source.start(meter);
    EXPECT_NEAR(measureTone(fivePointOne, 5, "Surround player"), side, 0.1);  // rear-right
}

// The default output changes from stereo to 5.1: the recording follows it in the new map.
TEST_F(SurroundCapture, ANewDefaultOutputIsRecordedInItsMap)
{
    controller = std::make_unique<SourceController>(meter, soundServer, mediaTime, true);
    controller->startSource(SourceChoice::parse("system"));
    controller->listenForChanges();
    ASSERT_TRUE(waitFor([&] { return controller->source && controller->source->framesDelivered() > 0; }));
    EXPECT_EQ(meter->layout().name(), "stereo");

    ASSERT_TRUE(server.setDefaultSink(fivePointOne.sink));
    ASSERT_TRUE(waitFor([&] { return meter->layout().name() == "5.1"; }))
        << "the meter measures " << meter->layout().name();
    EXPECT_NEAR(measureTone(fivePointOne, 4), side, 0.1);
}
