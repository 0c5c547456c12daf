#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "capture/SilenceFeed.h"
#include "capture/SystemAudioSource.h"
#include "engine/MeterEngine.h"
#include "support/EventLoop.h"
#include "support/FakeSoundServer.h"

// The silence fed while no audio arrives: on the capture thread only, for the time that passed,
// and never on top of audio that came back.
using namespace platform;

namespace {

class Silence : public testing::Test {
protected:
    void SetUp() override { ensureTestApplication(); }

    // Waveform columns (1/200 s each) the meter has finished.
    int64_t columns()
    {
        std::vector<WaveColumn> buffer;
        int64_t finished = 0;
        meter->readColumns(1, buffer, &finished);
        return finished;
    }

    std::shared_ptr<FakeSoundServer> server = std::make_shared<FakeSoundServer>();
    std::shared_ptr<CaptureThread> thread = server->captureThread("sonvale.test", true);
    std::shared_ptr<MeterEngine> meter = std::make_shared<MeterEngine>();
    SilenceFeed feed{meter, thread};
};

}  // namespace

TEST_F(Silence, IsFedOnTheCaptureThreadForTheTimeThatPassed)
{
    struct Step {
        double now;
        bool stop;       // audio arrived before this step
        int64_t columns;  // finished once the thread ran what was posted
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"from the first call on", {{10.0, false, 0}, {10.125, false, 25}, {10.25, false, 50}}},
        {"at most half a second at once", {{0.0, false, 0}, {3.0, false, 100}, {3.125, false, 125}}},
        {"after audio arrived, from the next first call",
         {{0.0, false, 0}, {0.125, false, 25}, {5.0, true, 25}, {5.25, false, 75}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        meter = std::make_shared<MeterEngine>();
        feed = SilenceFeed(meter, thread);
        for (const Step& step : c.steps) {
            if (step.stop)
                feed.stop();
            const int64_t before = columns();
            feed.feedUntil(step.now, nullptr, true);
            EXPECT_EQ(columns(), before) << "not on the calling thread, at " << step.now;
            server->runPosted();
            EXPECT_EQ(columns(), step.columns) << "at " << step.now;
        }
    }
}

// Ticks that do not fall on whole frames lose no time: ten seconds of 60 Hz ticks at 44.1 kHz are
// ten seconds of the programme's silence; as a gap, they are none of the programme.
TEST_F(Silence, LosesNoTimeBetweenTicksAndAGapIsNoProgramme)
{
    for (const bool gap : {false, true}) {
        SCOPED_TRACE(gap ? "a gap" : "the programme's silence");
        meter = std::make_shared<MeterEngine>();
        feed = SilenceFeed(meter, thread);
        ASSERT_TRUE(meter->configure(44100));
        for (int tick = 0; tick <= 603; ++tick) {  // 10.05 s
            feed.feedUntil(tick / 60.0, nullptr, gap);
            server->runPosted();
        }
        EXPECT_EQ(columns(), 2005) << "the live readings fell all along (221-frame columns)";
        EXPECT_DOUBLE_EQ(meter->measuredSeconds(), gap ? 0.0 : 10.0);
    }
}

// Audio that arrives after the silence was asked for and before the thread feeds it wins: the
// silence is dropped, not added to it.
TEST_F(Silence, AudioThatComesFirstIsNotDoubled)
{
    SystemAudioSource source(server, thread);
    source.start(meter);
    FakeSoundServer::Stream* stream = server->streamOf(CaptureTarget::Kind::monitor, "speakers");
    ASSERT_TRUE(stream);
    stream->recording();

    feed.feedUntil(0.0, &source, true);
    feed.feedUntil(0.125, &source, true);
    stream->deliver(0.5f, 480);  // 10 ms of audio
    EXPECT_EQ(server->runPosted(), 1u);
    EXPECT_EQ(columns(), 2) << "the audio alone";

    feed.feedUntil(0.25, &source, true);
    server->runPosted();
    EXPECT_EQ(columns(), 27) << "silence again while nothing arrives";
}
