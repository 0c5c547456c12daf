/*
 * Drives SystemTapSource against a recording fake of the audio layer, then checks its walk over
 * input buffers by itself. The fixture installs the fake as the shared AudioHardware, so a test
 * can start a source, compare the logged calls with an expected list and read from the meter which
 * sample rate was configured. A table breaks one step per row and expects what had been made
 * before it to be released in reverse order. The walk tests need no fake: they lay out a buffer
 * list in raw storage and record what the walker hands to its callback.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <regex>

#include "capture/AudioSourceError.h"
#include "capture/SystemTapSource.h"
#include "engine/MeterEngine.h"
#include "support/FakeAudioHardware.h"

using namespace platform;

namespace {

constexpr AudioObjectID outputDevice = 7;

AudioStreamBasicDescription floatStereo(double rate)
{
    // Two 4-byte floats make a frame of 8 bytes, and with one frame per packet the packet has 8
    // bytes too.
    return {rate, kAudioFormatLinearPCM, kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked, 8, 1, 8, 2, 32, 0};
}

// The whole log of a successful start. 100, 200 and 300 are the ids of the fake's tap, aggregate
// and IO proc. The two blanks in "data uid  7" belong there: the selector is the four characters
// 'uid ' with its own trailing space, followed by outputDevice.
const std::vector<std::string> startCalls = {
    "createProcessTap",  "data tfmt 100",    "data dOut 1",       "data uid  7",
    "createAggregateDevice", "data nsrt 200", "createIOProcID 200", "deviceStart 200 300"};

class SystemTapSourceWithFakeLayer : public testing::Test {
protected:
    void SetUp() override
    {
        // A new fake has an empty call log and no broken steps, which lets a test call SetUp again
        // inside a loop. The meter is kept across such calls, so it is configured back to 96000
        // below.
        fake = std::make_shared<FakeAudioHardware>();
        // The tap reports 44100 and the aggregate 48000, so the rate the meter ends with tells
        // which of the two was used.
        fake->setValue(fake->tapID, kAudioTapPropertyFormat, floatStereo(44100));
        fake->setValue(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice, outputDevice);
        fake->setString(outputDevice, kAudioDevicePropertyDeviceUID, "speakers-uid");
        fake->setValue(fake->aggregateID, kAudioDevicePropertyNominalSampleRate, 48000.0);
        AudioHardware::setShared(fake);
        ASSERT_TRUE(meter->configure(96000));  // a rate no step here would set
    }
    void TearDown() override { AudioHardware::setShared(nullptr); }

    // The calls made since `from`.
    std::vector<std::string> callsSince(size_t from) const
    {
        return {fake->calls.begin() + static_cast<long>(from), fake->calls.end()};
    }

    std::shared_ptr<FakeAudioHardware> fake;
    std::shared_ptr<MeterEngine> meter = std::make_shared<MeterEngine>();
};

}  // namespace

TEST_F(SystemTapSourceWithFakeLayer, StartsInOrderWithFreshDescriptionsAndStopsInReverse)
{
    std::string firstTapUUID, firstAggregateUID;
    {
        SystemTapSource source;
        source.start(meter);
        EXPECT_EQ(fake->calls, startCalls);

        ASSERT_EQ(fake->taps.size(), 1u);
        const TapDescription& tap = fake->taps[0];
        // A random (version 4) UUID in capitals: the third group starts with 4 and the fourth with
        // 8, 9, A or B.
        const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
        EXPECT_TRUE(std::regex_match(tap.uuid, uuid)) << tap.uuid;
        EXPECT_EQ(tap.name, "Sonvale Tap");
        EXPECT_TRUE(tap.isPrivate);
        EXPECT_EQ(tap.muteBehavior, TapMuteBehavior::unmuted);
        EXPECT_TRUE(tap.stereoMixdown && tap.global);
        EXPECT_TRUE(tap.excludedProcesses.empty());

        ASSERT_EQ(fake->aggregates.size(), 1u);
        const AggregateDeviceDescription& aggregate = fake->aggregates[0];
        EXPECT_EQ(aggregate.name, "Sonvale Aggregate");
        // The prefix "sonvale-" has eight characters, hence the substr(8) that leaves the bare
        // UUID.
        ASSERT_EQ(aggregate.uid.rfind("sonvale-", 0), 0u);
        EXPECT_TRUE(std::regex_match(aggregate.uid.substr(8), uuid));
        EXPECT_NE(aggregate.uid.substr(8), tap.uuid);
        EXPECT_EQ(aggregate.mainSubDevice, "speakers-uid");
        EXPECT_TRUE(aggregate.isPrivate);
        EXPECT_FALSE(aggregate.isStacked);
        EXPECT_TRUE(aggregate.tapAutoStart);
        ASSERT_EQ(aggregate.subDevices.size(), 1u);
        EXPECT_EQ(aggregate.subDevices[0].uid, "speakers-uid");
        ASSERT_EQ(aggregate.taps.size(), 1u);
        EXPECT_EQ(aggregate.taps[0].uid, tap.uuid);
        EXPECT_TRUE(aggregate.taps[0].driftCompensation);

        EXPECT_EQ(fake->ioQueueLabel, "sonvale.tap.io");
        EXPECT_EQ(meter->snapshot().sampleRate, 48000.0) << "the aggregate's nominal rate";

        // The registered callback feeds the meter.
        float samples[] = {0.25f, -0.5f, 0.125f, 0.75f};
        // One interleaved buffer of two frames: left is 0.25 and 0.125, right is -0.5 and 0.75.
        // Peaks are absolute maxima per channel, so 0.25 and 0.75 are expected.
        AudioBufferList input{1, {{2, sizeof samples, samples}}};
        fake->ioBlock(input);
        EXPECT_EQ(meter->takePeaks(), std::make_pair(0.25f, 0.75f));

        // `tap` and `aggregate` refer into the fake's vectors, which the second start below makes
        // grow. The strings are copied so the comparison does not depend on those references.
        firstTapUUID = tap.uuid;
        firstAggregateUID = aggregate.uid;
        const size_t before = fake->calls.size();
        source.stop();
        EXPECT_EQ(callsSince(before), (std::vector<std::string>{"deviceStop 200 300", "destroyIOProcID 200 300",
                                                                "destroyAggregateDevice 200", "destroyProcessTap 100"}));
        const size_t afterStop = fake->calls.size();
        source.stop();
        EXPECT_EQ(fake->calls.size(), afterStop) << "a second stop calls nothing";
    }

    SystemTapSource again;
    again.start(meter);
    EXPECT_NE(fake->taps.back().uuid, firstTapUUID);
    EXPECT_NE(fake->aggregates.back().uid, firstAggregateUID);
}

TEST_F(SystemTapSourceWithFakeLayer, FallsBackToTheTapRateWhenTheDeviceHasNone)
{
    fake->setValue(fake->aggregateID, kAudioDevicePropertyNominalSampleRate, 0.0);
    SystemTapSource source;
    source.start(meter);
    EXPECT_EQ(meter->snapshot().sampleRate, 44100.0);
}

TEST_F(SystemTapSourceWithFakeLayer, EveryFailingStepReleasesWhatWasMadeBeforeIt)
{
    const OSStatus failure = kAudioHardwareBadDeviceError;  // 560227702
    const std::vector<std::string> releaseAll = {"destroyAggregateDevice 200", "destroyProcessTap 100"};
    struct Case {
        const char* name;
        std::function<void(FakeAudioHardware&)> breakIt;
        const char* error;
        std::vector<std::string> released;
        // 96000 means the failure came before the meter accepted a new rate. 48000 means it was
        // already configured and keeps that rate, since a failed start does not set the old one
        // back.
        double rateAfter;
    };
    // The released list grows with the progress made: nothing if the tap itself fails, the tap
    // alone until the aggregate exists, then both. If deviceStart fails, all four calls are
    // expected, including deviceStop for a device that did not start.
    const std::vector<Case> cases = {
        {"tap", [&](auto& f) { f.createTapStatus = failure; }, "Open system audio failed: the device is gone or cannot be recorded", {}, 96000},
        {"tap format",
         [&](auto& f) {
             // The value has the full 40 bytes of a stream description and fails by its status
             // alone, so a check of the size would not notice it.
             FakeAudioHardware::Property p;
             p.bytes.resize(40);
             p.status = failure;
             f.set(f.tapID, kAudioTapPropertyFormat, kAudioObjectPropertyScopeGlobal, p);
         },
         "Read the system audio format failed: the device is gone or cannot be recorded", {"destroyProcessTap 100"}, 96000},
        {"output UID", [&](auto& f) { f.set(outputDevice, kAudioDevicePropertyDeviceUID, kAudioObjectPropertyScopeGlobal, {}); },
         "No default output device", {"destroyProcessTap 100"}, 96000},
        {"default output read",
         [&](auto& f) {
             FakeAudioHardware::Property p;
             p.status = failure;
             f.set(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal, p);
         },
         "No default output device", {"destroyProcessTap 100"}, 96000},
        {"aggregate", [&](auto& f) { f.createAggregateStatus = failure; }, "Prepare system audio recording failed: the device is gone or cannot be recorded",
         {"destroyProcessTap 100"}, 96000},
        {"16-bit tap",
         [&](auto& f) {
             f.setValue(f.tapID, kAudioTapPropertyFormat,
                        AudioStreamBasicDescription{44100, kAudioFormatLinearPCM, 0, 4, 1, 4, 2, 16, 0});
         },
         "Unsupported system audio format", releaseAll, 48000},
        {"rate the meter refuses",
         [&](auto& f) {
             // With both rates zero there is nothing to fall back on: the meter is offered 0,
             // refuses it and keeps 96000.
             f.setValue(f.aggregateID, kAudioDevicePropertyNominalSampleRate, 0.0);
             f.setValue(f.tapID, kAudioTapPropertyFormat, floatStereo(0.0));
         },
         "Unsupported sample rate", releaseAll, 96000},
        {"IO proc", [&](auto& f) { f.createIOProcStatus = failure; }, "Set up the audio callback failed: the device is gone or cannot be recorded",
         releaseAll, 48000},
        {"start", [&](auto& f) { f.startStatus = failure; }, "Start recording system audio failed: the device is gone or cannot be recorded",
         {"deviceStop 200 300", "destroyIOProcID 200 300", "destroyAggregateDevice 200", "destroyProcessTap 100"}, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once. Calling it per row gives each row its own
        // fake, so neither the log nor a broken step carries over.
        SetUp();
        c.breakIt(*fake);
        SystemTapSource source;
        try {
            source.start(meter);
            ADD_FAILURE() << "start succeeded";
        } catch (const AudioSourceError& e) {
            EXPECT_EQ(e.errorDescription(), c.error);
        }
        std::vector<std::string> released;
        for (const std::string& call : fake->calls)
            if (call.rfind("destroy", 0) == 0 || call.rfind("deviceStop", 0) == 0)
                released.push_back(call);
        EXPECT_EQ(released, c.released);
        EXPECT_EQ(meter->snapshot().sampleRate, c.rateAfter);
        const size_t before = fake->calls.size();
        source.stop();
        EXPECT_EQ(fake->calls.size(), before) << "idle after a failed start";
        // `source` is still in scope here, but the check above showed it idle, so its destructor
        // has nothing to release once the shared layer is replaced.
        TearDown();
    }
}

TEST_F(SystemTapSourceWithFakeLayer, DestructionStopsARunningSource)
{
    {
        SystemTapSource source;
        source.start(meter);
    }
    EXPECT_EQ(std::vector<std::string>(fake->calls.end() - 4, fake->calls.end()),
              (std::vector<std::string>{"deviceStop 200 300", "destroyIOProcID 200 300", "destroyAggregateDevice 200",
                                        "destroyProcessTap 100"}));
}

// ---- The IO callback's walk over the buffer list ---------------------------------------

namespace {

// An input buffer list built from (channels, bytes, has data) triples.
class Input {
public:
    struct Buffer {
        uint32_t channels;
        uint32_t bytes;
        bool hasData = true;
    };
    explicit Input(const std::vector<Buffer>& buffers)
        : storage(audioBufferListSize(static_cast<uint32_t>(buffers.size()))), samples(buffers.size())
    {
        list().mNumberBuffers = static_cast<uint32_t>(buffers.size());
        for (size_t i = 0; i < buffers.size(); ++i) {
            // The extra element keeps data() non-null and the second channel's pointer inside the
            // vector even for a partial frame: 6 bytes give 6 / 4 + 1 = 2 floats.
            samples[i].resize(buffers[i].bytes / 4 + 1);
            auto& b = const_cast<AudioBuffer&>(bufferAt(list(), static_cast<uint32_t>(i)));
            b = {buffers[i].channels, buffers[i].bytes, buffers[i].hasData ? samples[i].data() : nullptr};
        }
    }
    AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(storage.data()); }
    const float* data(size_t i) { return samples[i].data(); }

private:
    // The list inside holds raw pointers into `samples`. A copied Input would still point at the
    // floats of the object it was copied from, so pass it by reference as walk does.
    std::vector<std::byte> storage;
    std::vector<std::vector<float>> samples;
};

struct Call {
    const float* left;
    const float* right;
    int64_t stride;
    int64_t frames;
};

std::vector<Call> walk(Input& input, uint32_t channels)
{
    std::vector<Call> calls;
    SystemTapSource::walkInputBuffers(input.list(), channels, [&](const float* l, const float* r, int64_t s, int64_t f) {
        calls.push_back({l, r, s, f});
    });
    return calls;
}

}  // namespace

TEST(SystemTapSourceWalk, ReadsTheListFromItsEnd)
{
    struct Case {
        const char* name;
        std::vector<Input::Buffer> buffers;
        uint32_t channels;
        int leftBuffer, rightBuffer;  // -1: no call
        int rightOffset;              // samples from the right buffer's start
        int64_t stride, frames;
    };
    // Frames are bytes divided by the bytes of one frame: 4096 / (2 * 4) = 512 interleaved, 2400 /
    // (6 * 4) = 100 for six channels. A split pair takes the shorter buffer, 1024 / 4 = 256. Six
    // bytes are less than one stereo frame, which still makes a call, with zero frames. The stride
    // equals the channels of the buffer read, with zero taken as one.
    const std::vector<Case> cases = {
        {"interleaved stereo", {{2, 4096}}, 2, 0, 0, 1, 2, 512},
        {"split stereo", {{1, 2048}, {1, 1024}}, 2, 0, 1, 0, 1, 256},
        {"split pair after another buffer", {{2, 4096}, {1, 800}, {1, 800}}, 2, 1, 2, 0, 1, 200},
        {"mono tap, two buffers: the last as mono", {{1, 2048}, {1, 1024}}, 1, 1, 1, 0, 1, 256},
        {"zero channels counts as one", {{0, 400}}, 2, 0, 0, 0, 1, 100},
        {"six channels: the first two", {{6, 2400}}, 6, 0, 0, 1, 6, 100},
        {"shorter than a frame", {{2, 6}}, 2, 0, 0, 1, 2, 0},
        {"empty list", {}, 2, -1, -1, 0, 0, 0},
        {"no data in the last buffer", {{2, 4096, false}}, 2, -1, -1, 0, 0, 0},
        {"no data in the split pair", {{1, 2048, false}, {1, 2048}}, 2, -1, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input(c.buffers);
        const std::vector<Call> calls = walk(input, c.channels);
        if (c.leftBuffer < 0) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].left, input.data(static_cast<size_t>(c.leftBuffer)));
        // Addresses are compared, not sample values, so reading from the wrong buffer or channel
        // shows even though the samples are all zero.
        EXPECT_EQ(calls[0].right, input.data(static_cast<size_t>(c.rightBuffer)) + c.rightOffset);
        EXPECT_EQ(calls[0].stride, c.stride);
        EXPECT_EQ(calls[0].frames, c.frames);
    }
}
