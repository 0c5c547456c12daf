/*
 * Drives InputDeviceSource through a scripted FakeAudioEngine: the script holds the engine's
 * answers and collects the calls made on it. start() selects the device, reads its format,
 * configures the meter, installs the tap and only then starts the engine; stop() removes the tap
 * before it stops the engine. A failure up to the meter's configuration therefore leaves the meter
 * untouched, while a failure of the engine's start does not. walkBuffer() needs no engine and is
 * tested by itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "capture/AudioSourceError.h"
#include "capture/InputDeviceSource.h"
#include "engine/MeterEngine.h"
#include "support/FakeAudioEngine.h"

using namespace platform;

namespace {

class InputDeviceSourceWithFakeEngine : public testing::Test {
protected:
    void SetUp() override
    {
        // The engine works on the fixture's own script, which is how a test sees its calls and can
        // fire its tap. The factory captures this, so TearDown has to clear it before the fixture
        // goes.
        AudioEngine::setFactory([this] { return std::make_unique<FakeAudioEngine>(script); });
        // No script here uses 96000, so the meter's rate tells later whether start() got as far as
        // configuring it.
        ASSERT_TRUE(meter->configure(96000));
    }
    void TearDown() override { AudioEngine::setFactory(nullptr); }

    FakeAudioEngine::Script script;
    std::shared_ptr<MeterEngine> meter = std::make_shared<MeterEngine>();
};

}  // namespace

TEST_F(InputDeviceSourceWithFakeEngine, SelectsTheDeviceConfiguresTheMeterAndTaps)
{
    script.format = {44100.0, 2};
    InputDeviceSource source(42);
    source.start(meter);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"audioUnit", "setProperty 2000 0 0 4", "inputFormatForBus 0",
                                                      "installTap 0", "prepare", "start"}));
    EXPECT_EQ(script.selectedDevice, 42u);
    EXPECT_EQ(script.tapBufferSize, 1024u);
    EXPECT_EQ(script.tapFormat.sampleRate, 44100.0);
    EXPECT_EQ(meter->snapshot().sampleRate, 44100.0);

    // Two interleaved frames: left is 0.5 and 0.125, right is -0.25 and 0. Peaks are magnitudes,
    // so the right side reads 0.25.
    float samples[] = {0.5f, -0.25f, 0.125f, 0.0f};
    float* channels[] = {samples, samples + 1};
    script.tap(PCMBuffer{channels, 2, {44100.0, 2}, 2});
    EXPECT_EQ(meter->takePeaks(), std::make_pair(0.5f, 0.25f));

    script.calls.clear();
    source.stop();
    EXPECT_EQ(script.calls, (std::vector<std::string>{"removeTap 0", "stop"}));
}

TEST_F(InputDeviceSourceWithFakeEngine, FailuresBeforeTheTapLeaveTheMeterAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(FakeAudioEngine::Script&)> breakIt;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"no unit", [](auto& s) { s.hasUnit = false; }, "No audio input available"},
        {"selection refused", [](auto& s) { s.selectStatus = -10851; }, "Open input device failed: unexpected error -10851"},
        {"no rate", [](auto& s) { s.format = {0.0, 2}; }, "Input device has no channels"},
        {"no channels", [](auto& s) { s.format = {48000.0, 0}; }, "Input device has no channels"},
        {"rate the meter refuses", [](auto& s) { s.format = {2e6, 2}; }, "Unsupported sample rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the defaults, so that neither the break nor a tap from one case reaches the
        // next.
        script = {};
        c.breakIt(script);
        InputDeviceSource source(42);
        try {
            source.start(meter);
            ADD_FAILURE() << "start succeeded";
        } catch (const AudioSourceError& e) {
            EXPECT_EQ(e.errorDescription(), c.error);
        }
        EXPECT_EQ(meter->snapshot().sampleRate, 96000.0);
        EXPECT_FALSE(script.tap) << "no tap installed";
    }
}

TEST_F(InputDeviceSourceWithFakeEngine, TheEnginesOwnStartErrorPassesUnchanged)
{
    script.startError = "The input device is busy";
    {
        // The inner scope destroys the source before the calls are checked, because the engine is
        // released only along with it.
        InputDeviceSource source(42);
        try {
            source.start(meter);
            ADD_FAILURE() << "start succeeded";
        } catch (const AudioEngineError& e) {
            // The engine's error arrives as its own type, not as an AudioSourceError, and with no
            // step named in front of its words.
            EXPECT_STREQ(e.what(), "The input device is busy");
        }
        EXPECT_EQ(meter->snapshot().sampleRate, 48000.0) << "configured before the engine started";
        EXPECT_TRUE(script.tap) << "nothing is undone: the tap stays on the engine that never started";
    }
    EXPECT_EQ(script.calls.back(), "released");
    EXPECT_EQ(std::count(script.calls.begin(), script.calls.end(), "stop"), 0) << "dropped without stop";
}

TEST(InputDeviceSourceWalk, MetersTheFirstTwoChannelsWithTheBuffersStride)
{
    float data[16] = {};
    // Eight pointers, one float apart, over the same 16 floats. They serve as two frames of eight
    // channels or, using the first two, as eight frames of stereo.
    float* interleaved8[8];
    for (int c = 0; c < 8; ++c)
        interleaved8[c] = data + c;
    float* planes[2] = {data, data + 8};
    float* mono[1] = {data};
    struct Case {
        const char* name;
        PCMBuffer buffer;
        const float* left;
        const float* right;
        int64_t stride;
    };
    // The last number of a buffer is its stride, the distance in floats from one frame to the
    // next: 8 for eight interleaved channels, 1 for separate planes. A mono buffer hands the same
    // pointer to both sides.
    const Case cases[] = {
        {"mono device feeds both sides", {mono, 16, {48000, 1}, 1}, data, data, 1},
        {"eight channels: the first two", {interleaved8, 2, {48000, 8}, 8}, data, data + 1, 8},
        {"interleaved stereo", {interleaved8, 8, {48000, 2}, 2}, data, data + 1, 2},
        {"separate planes", {planes, 8, {48000, 2}, 1}, data, data + 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted because the expectations inside the callback would pass unnoticed if it never
        // ran.
        int calls = 0;
        InputDeviceSource::walkBuffer(c.buffer, [&](const float* l, const float* r, int64_t stride, int64_t frames) {
            ++calls;
            EXPECT_EQ(l, c.left);
            EXPECT_EQ(r, c.right);
            EXPECT_EQ(stride, c.stride);
            EXPECT_EQ(frames, static_cast<int64_t>(c.buffer.frameLength));
        });
        EXPECT_EQ(calls, 1);
    }
    int calls = 0;
    InputDeviceSource::walkBuffer(PCMBuffer{nullptr, 16, {48000, 2}, 2}, [&](auto...) { ++calls; });
    EXPECT_EQ(calls, 0) << "a buffer without float samples is skipped";
}
