/*
 * Runs PulseAudioHardware against real sound servers and checks that sinks, monitors, taps,
 * aggregates and playback streams behave as audio objects with IDs, properties and listeners.
 * RealHardware installs the layer as the shared one, where the CA helpers and AudioEngine find it.
 * Recording goes tap, aggregate, IOProc on a queue, start, and is taken down in reverse. Heard
 * counts listener calls, which arrive while runEventsUntil turns the event loop. The first four
 * tests share one server; the later ones, which stop, freeze or change it or play into it, start
 * their own.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "capture/CA.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/PulseAudioHardware.h"
#include "platform/audio/StringRef.h"
#include "platform/audio/Uuid.h"
#include "support/EventLoop.h"
#include "support/PausablePlayer.h"
#include "support/PulseServer.h"
#include "support/ToneAmplitude.h"
#include "support/TonePlayer.h"

using namespace platform;

namespace {

// Asked of the system object, both to read the present default and to listen for a change of it.
constexpr AudioObjectPropertyAddress defaultOutput{kAudioHardwarePropertyDefaultOutputDevice,
                                                   kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};

// Puts a real layer on `server` in place of the process-wide one for the test's length.
class RealHardware {
public:
    // Installing the layer matters as much as building it: CA::inputDevices and the other helpers
    // take no hardware argument and can find it only through the process-wide one. Declare a
    // RealHardware after the PulseServer it talks to, as the tests do. Locals are destroyed in
    // reverse, so the layer then goes while the server object still exists.
    explicit RealHardware(const std::string& server) : hardware(std::make_shared<PulseAudioHardware>(server))
    {
        AudioHardware::setShared(hardware);
    }
    // Takes this test's layer out of the shared place before the next test. The member below gives
    // up its own reference after this body has run.
    ~RealHardware() { AudioHardware::setShared(nullptr); }
    PulseAudioHardware* operator->() { return hardware.get(); }
    std::shared_ptr<PulseAudioHardware> hardware;
};

// The status is dropped. id starts at 0 and stays 0 when the query writes nothing, and the tests
// with a server that does not answer take 0 to mean no default output.
AudioObjectID defaultOutputDevice()
{
    AudioObjectID id = 0;
    uint32_t size = sizeof id;
    AudioHardware::shared().getPropertyData(kAudioObjectSystemObject, defaultOutput, size, &id);
    return id;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}


// Linux limits a thread name to 15 characters. The two queue names compared with this have 14, so
// they come back whole.
std::string threadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

}  // namespace

TEST(PulseAudioHardware, ListsMonitorsAsInputsAndTheDefaultSinkAsOutput)
{
    RealHardware hardware(PulseServer::shared());
    const std::vector<CA::InputDevice> inputs = CA::inputDevices();
    for (const char* sink : {"sonvale_main", "sonvale_second"}) {
        SCOPED_TRACE(sink);
        const auto monitor = std::find_if(inputs.begin(), inputs.end(),
                                          [&](const auto& d) { return d.uid == std::string(sink) + ".monitor"; });
        ASSERT_NE(monitor, inputs.end());
        EXPECT_EQ(monitor->name, std::string("Monitor of ") + sink);
        EXPECT_EQ(inputChannelCount(AudioHardware::shared(), monitor->id), 2u);
        EXPECT_TRUE(std::none_of(inputs.begin(), inputs.end(), [&](const auto& d) { return d.uid == sink; }))
            << "a sink is never an input";
    }

    const AudioObjectID output = defaultOutputDevice();
    EXPECT_EQ(CA::string(output, kAudioDevicePropertyDeviceUID), "sonvale_main");
    EXPECT_EQ(CA::string(output, kAudioObjectPropertyName), "sonvale_main");
    // The count of input channels agrees with the lists above: the monitor has two, while the sink
    // it belongs to has none and is no input.
    EXPECT_EQ(inputChannelCount(AudioHardware::shared(), output), 0u);
    double rate = 0;
    uint32_t size = sizeof rate;
    EXPECT_EQ(hardware->getPropertyData(output, {kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0},
                                        size, &rate),
              noErr);
    EXPECT_EQ(rate, 48000.0);

    // The same objects keep their IDs.
    EXPECT_EQ(CA::allDevices(), CA::allDevices());
    // The default is looked up by another query than the list, and it too has to come back to the
    // ID it gave before.
    EXPECT_EQ(defaultOutputDevice(), output);
}

TEST(PulseAudioHardware, AnswersBadRequestsWithStatuses)
{
    RealHardware hardware(PulseServer::shared());
    uint32_t size = 0;
    // No object has this ID, so the status is about the object. The next request names a real
    // object, the system one, but a property that belongs to taps, and the status is about the
    // property.
    EXPECT_EQ(hardware->getPropertyDataSize(999999, defaultOutput, size), kAudioHardwareBadObjectError);
    EXPECT_EQ(hardware->getPropertyDataSize(kAudioObjectSystemObject, {kAudioTapPropertyFormat, 0, 0}, size),
              kAudioHardwareUnknownPropertyError);
    const AudioObjectID output = defaultOutputDevice();
    // Two bytes offered for a rate that is a double and needs eight; the call has to refuse and
    // not write past them.
    uint16_t tooSmall = 0;
    size = sizeof tooSmall;
    EXPECT_EQ(hardware->getPropertyData(output, {kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0},
                                        size, &tooSmall),
              kAudioHardwareBadPropertySizeError);

    AudioObjectID aggregate = 0;
    // A UID and a main device are not enough here: without a tap in its description the aggregate
    // is refused.
    AggregateDeviceDescription withoutTap;
    withoutTap.uid = "sonvale-" + makeUUIDString();
    withoutTap.mainSubDevice = "sonvale_main";
    EXPECT_EQ(hardware->createAggregateDevice(withoutTap, aggregate), kAudioHardwareIllegalOperationError);
    // The device exists, but no IOProc with this ID was created on it, so the ID is what the
    // status complains of.
    EXPECT_EQ(hardware->deviceStart(output, 12345), kAudioHardwareBadObjectError);
}

// Follows a tap of the whole mix through its life: created, read for its format, wrapped in an
// aggregate, recorded for twenty buffers, stopped and destroyed. What the format promises, 32-bit
// float in two channels, is then checked against the buffers that arrive.
TEST(PulseAudioHardware, TapAndAggregateDeliverStereoFloatOnTheQueueThread)
{
    RealHardware hardware(PulseServer::shared());
    TapDescription tap = TapDescription::stereoGlobalTapButExcludeProcesses({});
    tap.uuid = makeUUIDString();
    tap.name = "Sonvale Tap";
    tap.isPrivate = true;
    AudioObjectID tapID = 0;
    ASSERT_EQ(hardware->createProcessTap(tap, tapID), noErr);

    AudioStreamBasicDescription format{};
    uint32_t size = sizeof format;
    ASSERT_EQ(hardware->getPropertyData(tapID, {kAudioTapPropertyFormat, kAudioObjectPropertyScopeGlobal, 0}, size, &format),
              noErr);
    EXPECT_EQ(format.mSampleRate, 48000.0);
    EXPECT_TRUE(format.mFormatFlags & kAudioFormatFlagIsFloat);
    EXPECT_EQ(format.mBitsPerChannel, 32u);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);

    AggregateDeviceDescription description;
    description.name = "Sonvale Aggregate";
    description.uid = "sonvale-" + makeUUIDString();
    description.mainSubDevice = "sonvale_main";
    description.isPrivate = true;
    description.tapAutoStart = true;
    description.subDevices = {{"sonvale_main"}};
    // The aggregate names its tap by UUID, not by object ID, which is why the tap was given one
    // before it was created.
    description.taps = {{tap.uuid, true}};
    AudioObjectID aggregate = 0;
    ASSERT_EQ(hardware->createAggregateDevice(description, aggregate), noErr);
    EXPECT_EQ(CA::string(aggregate, kAudioObjectPropertyName), "Sonvale Aggregate");
    const std::vector<AudioObjectID> devices = CA::allDevices();
    // The aggregate is private, so it works by its ID but is missing from the list of devices.
    EXPECT_TRUE(std::none_of(devices.begin(), devices.end(), [&](AudioObjectID id) { return id == aggregate; }));

    // The callback writes these on the queue's thread while this one reads them, so both sides
    // take the mutex. They are declared before the queue and so outlive it, which the callback's
    // references depend on.
    std::mutex mutex;
    int buffers = 0;
    uint32_t largest = 0;
    bool wellFormed = true;
    std::string thread;
    SerialQueue queue("sonvale.tap.io", QualityOfService::userInteractive);
    AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(hardware->createIOProcID(aggregate, queue,
                                       [&](const AudioBufferList& input) {
                                           std::lock_guard guard(mutex);
                                           buffers += 1;
                                           thread = threadName();
                                           // Once false it stays false, so a single bad buffer
                                           // among the many fails the test at the end.
                                           wellFormed = wellFormed && input.mNumberBuffers == 1 &&
                                                        input.mBuffers[0].mNumberChannels == 2 &&
                                                        input.mBuffers[0].mData != nullptr;
                                           // A frame is two 4-byte floats, 8 bytes. The bound of
                                           // 480 frames checked below is therefore a buffer of
                                           // 3840 bytes, 10 ms at 48000 Hz.
                                           largest = std::max(largest, input.mBuffers[0].mDataByteSize / 8);
                                       },
                                       proc),
              noErr);
    ASSERT_EQ(hardware->deviceStart(aggregate, proc), noErr);
    // Polls instead of sleeping for a fixed time. At 10 ms a buffer, twenty take about 200 ms, and
    // the five seconds matter only when too few arrive. The lock is held just for the comparison,
    // so the callback gets in between.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard guard(mutex);
            if (buffers >= 20)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Called before the mutex is taken: the callback needs that mutex, so a stop that waits for a
    // running callback would hang if this thread held it.
    EXPECT_EQ(hardware->deviceStop(aggregate, proc), noErr);
    std::lock_guard guard(mutex);
    EXPECT_GE(buffers, 20);
    EXPECT_TRUE(wellFormed);
    EXPECT_EQ(thread, "sonvale.tap.io");
    EXPECT_LE(largest, 480u) << "fragments of at most 10 ms";
    const int afterStop = buffers;
    // Taken down in the reverse of the order of creation, so nothing is destroyed while something
    // made from it is left: the IOProc belongs to the aggregate, and the aggregate uses the tap.
    EXPECT_EQ(hardware->destroyIOProcID(aggregate, proc), noErr);
    EXPECT_EQ(hardware->destroyAggregateDevice(aggregate), noErr);
    EXPECT_EQ(hardware->destroyProcessTap(tapID), noErr);
    EXPECT_EQ(buffers, afterStop) << "no callback after deviceStop";
}

TEST(PulseAudioHardware, AudioEngineRecordsTheSelectedSource)
{
    RealHardware hardware(PulseServer::shared());
    const std::vector<CA::InputDevice> inputs = CA::inputDevices();
    const auto monitor = std::find_if(inputs.begin(), inputs.end(),
                                      [](const auto& d) { return d.uid == "sonvale_second.monitor"; });
    ASSERT_NE(monitor, inputs.end());

    std::unique_ptr<AudioEngine> engine = AudioEngine::make();
    AudioUnit* unit = engine->inputNode().audioUnit();
    ASSERT_NE(unit, nullptr);
    const AudioObjectID sink = defaultOutputDevice();
    EXPECT_EQ(unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &sink, 4),
              kAudioHardwareBadDeviceError)
        << "an output-only device cannot be recorded";
    // The refusal above must leave the unit usable: the same property now accepts the monitor, and
    // the format read next is the one the tap is installed with.
    ASSERT_EQ(unit->setProperty(kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &monitor->id, 4),
              noErr);
    const AudioFormat format = engine->inputNode().inputFormatForBus(0);
    EXPECT_EQ(format.sampleRate, 48000.0);
    EXPECT_EQ(format.channelCount, 2u);

    // Atomic, since the tap's block may run on another thread. Both are declared after the engine
    // and so are destroyed before it, which is why the tap has to be removed and the engine
    // stopped before the test ends.
    std::atomic<int> buffers{0};
    std::atomic<bool> wellFormed{true};
    engine->inputNode().installTap(0, 1024, format, [&](const PCMBuffer& buffer) {
        // The stereo is interleaved and seen through two channel pointers. With a stride of 2,
        // frame i of channel 1 is floatChannelData[1][2 * i], and that pointer starts one float
        // after channel 0's. A buffer may be shorter than the 1024 frames asked for, but not
        // longer.
        wellFormed = wellFormed && buffer.floatChannelData && buffer.stride == 2 && buffer.frameLength <= 1024 &&
                     buffer.floatChannelData[1] == buffer.floatChannelData[0] + 1;
        buffers += 1;
    });
    engine->prepare();
    // start returns an optional error, so an empty one means that it runs.
    ASSERT_EQ(engine->start(), std::nullopt);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (buffers < 10 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine->inputNode().removeTap(0);
    engine->stop();
    EXPECT_GE(buffers.load(), 10);
    EXPECT_TRUE(wellFormed);
}

TEST(PulseAudioHardware, ListenerHearsADefaultSinkChangeOnTheMainQueue)
{
    // The listener compares its thread with the application's, so the application object has to
    // exist first.
    ensureTestApplication();
    PulseServer server;
    RealHardware hardware(server.address());
    std::atomic<int> calls{0};
    bool onMainThread = false;
    PropertyListenerID listener = 0;
    ASSERT_EQ(hardware->addPropertyListener(kAudioObjectSystemObject, defaultOutput,
                                            [&] {
                                                // Noted before the count is raised, so whoever sees
                                                // the count also finds the thread recorded.
                                                onMainThread = QThread::currentThread() ==
                                                               QCoreApplication::instance()->thread();
                                                calls += 1;
                                            },
                                            listener),
              noErr);
    ASSERT_EQ(CA::string(defaultOutputDevice(), kAudioDevicePropertyDeviceUID), "sonvale_main");
    // Let the subscription settle before the change.
    runEventsUntil([] { return false; }, 0.3);

    ASSERT_TRUE(server.setDefaultSink("sonvale_second"));
    // The listener is called through the main thread's event loop, so waiting has to turn that
    // loop; a plain sleep here would hold the call back.
    EXPECT_TRUE(runEventsUntil([&] { return calls > 0; }, 5.0));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(CA::string(defaultOutputDevice(), kAudioDevicePropertyDeviceUID), "sonvale_second");

    EXPECT_EQ(hardware->removePropertyListener(kAudioObjectSystemObject, defaultOutput, listener), noErr);
    // Taken after the removal, so calls that came earlier do not matter. The loop then runs for
    // half a second, long enough for a listener still registered to show itself.
    const int before = calls;
    ASSERT_TRUE(server.setDefaultSink("sonvale_main"));
    runEventsUntil([] { return false; }, 0.5);
    EXPECT_EQ(calls, before) << "a removed listener hears nothing";
}

TEST(PulseAudioHardware, WithoutAServerEveryQueryAnswersEmptyAndPromptly)
{
    PulseServer server;
    RealHardware hardware(server.address());
    // Asking while the server runs makes the connection and yields a real ID. What follows is thus
    // the loss of a working server, not the lack of one from the start.
    ASSERT_FALSE(CA::inputDevices().empty());
    const AudioObjectID output = defaultOutputDevice();
    ASSERT_NE(output, 0u);

    server.stop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(CA::allDevices().empty());
    EXPECT_TRUE(CA::inputDevices().empty());
    // The ID was good a moment ago, yet the answer is no value and not the last name known.
    EXPECT_EQ(CA::string(output, kAudioDevicePropertyDeviceUID), std::nullopt);
    EXPECT_EQ(defaultOutputDevice(), 0u);
    TapDescription tap = TapDescription::stereoGlobalTapButExcludeProcesses({});
    tap.uuid = makeUUIDString();
    AudioObjectID tapID = 0;
    EXPECT_EQ(hardware->createProcessTap(tap, tapID), kAudioHardwareNotRunningError);
    // The five calls each waiting out a timeout (0.4 s) would take 2 s.
    EXPECT_LT(seconds(start), 1.0) << "a missing server answers at once";
}

TEST(PulseAudioHardware, AServerThatStopsAnsweringCostsOneTimeoutThenRecovers)
{
    PulseServer server;
    RealHardware hardware(server.address());
    ASSERT_FALSE(CA::inputDevices().empty());
    const AudioObjectID output = defaultOutputDevice();

    // Unlike a stopped server, a frozen one gives no sign that it is gone, so just a timeout can
    // tell. Of the five queries below, one may wait out its 0.4 s and the other four have to come
    // back at once. The limit of 1.2 s leaves room for a slow machine, but not for a wait in every
    // call.
    server.freeze();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(CA::inputDevices().empty());
    EXPECT_EQ(CA::string(output, kAudioDevicePropertyDeviceUID), std::nullopt);
    EXPECT_TRUE(CA::allDevices().empty());
    EXPECT_EQ(defaultOutputDevice(), 0u);
    EXPECT_TRUE(CA::inputDevices().empty());
    // One timeout is 0.4 s; each call waiting one out would take 2 s.
    EXPECT_LT(seconds(start), 1.2) << "one bounded wait, then the calls fail at once";

    server.thaw();
    start = std::chrono::steady_clock::now();
    bool back = false;
    while (!back && seconds(start) < 5.0) {
        // Asks with the ID from before the freeze, so recovery means that the old object answers
        // again, and not merely that some connection is back.
        back = CA::string(output, kAudioDevicePropertyDeviceUID) == "sonvale_main";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // calls fail at once for a second
    }
    EXPECT_TRUE(back);
}

namespace {

constexpr AudioObjectPropertyAddress deviceList{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal,
                                                kAudioObjectPropertyElementMain};

// Counts the calls of a listener it registers on the real layer.
struct Heard {
    // The listener keeps a pointer to this object, so a Heard has to stay where it was made while
    // it is registered; a copy would leave the calls counted in the original. The check is EXPECT
    // because gtest's fatal assertions cannot be used in a constructor.
    Heard(PulseAudioHardware& hardware, const AudioObjectPropertyAddress& address)
    {
        EXPECT_EQ(hardware.addPropertyListener(kAudioObjectSystemObject, address, [this] { count += 1; }, id), noErr);
    }
    // A plain int will do, since listeners are called on the main thread, the one on which the
    // tests wait and read it.
    int count = 0;
    // Filled in by the registration; a test that removes the listener has to hand it back.
    PropertyListenerID id = 0;
};

}  // namespace

TEST(PulseAudioHardware, WhileTheServerIsAwayItIsLookedForOneAttemptAtATimeBackingOff)
{
    ensureTestApplication();
    PulseServer server;
    RealHardware hardware(server.address());
    Heard devices(*hardware.hardware, deviceList);
    Heard output(*hardware.hardware, defaultOutput);
    // The condition is never true, so this simply turns the event loop for 0.3 s while the layer
    // connects and subscribes. The tests below use the same form wherever they want time to pass
    // with calls still delivered.
    runEventsUntil([] { return false; }, 0.3);
    const int connected = hardware->connectionAttempts();

    server.stop();
    EXPECT_TRUE(runEventsUntil([&] { return devices.count > 0; }, 2.0)) << "the device list heard the server go";
    // Attempts made up to the moment the loss was heard are taken off, so the bounds below apply
    // to the next three seconds alone.
    const int before = hardware->connectionAttempts();
    runEventsUntil([] { return false; }, 3.0);
    // A quarter of a second, doubling to a second: about five attempts in three seconds.
    const int attempts = hardware->connectionAttempts() - before;
    EXPECT_GE(attempts, 3);
    EXPECT_LE(attempts, 7) << "one attempt at a time, never more than one a quarter second";
    // The counter carries on across the loss and does not start again from zero.
    EXPECT_GE(before, connected);

    // Back: heard once it answers (at the next attempt, at most a second on), as a new device
    // list; its default sink is the one it had, so the output has not changed.
    const int devicesBefore = devices.count;
    // Both counts are taken before the restart, so the calls that the loss itself caused are not
    // mistaken for news of the return.
    const int outputsBefore = output.count;
    server.restart();
    EXPECT_TRUE(runEventsUntil([&] { return devices.count > devicesBefore; }, 5.0));
    // The device list may be reported first, so a change of output gets a little longer to arrive
    // before its count is compared.
    runEventsUntil([] { return false; }, 0.3);
    // PipeWire, just back, may report no default sink for a moment before its old one: that
    // is two real changes, reported as such.
    if (!PulseServer::isPipeWire()) {
        EXPECT_EQ(output.count, outputsBefore);
    }
}

TEST(PulseAudioHardware, AServerThatAnswersOnlyAfterTheListenerCameIsNews)
{
    ensureTestApplication();
    PulseServer server;
    // Running the server once and stopping it gives an address that is known but unanswered. The
    // layer and both listeners are then set up without ever having had a connection.
    const std::string address = server.address();
    server.stop();
    RealHardware hardware(address);
    Heard devices(*hardware.hardware, deviceList);
    Heard output(*hardware.hardware, defaultOutput);
    runEventsUntil([] { return false; }, 0.5);
    // Finding no server is not a change, so neither listener is called during the half second. The
    // first connection that succeeds is then news to both.
    EXPECT_EQ(devices.count + output.count, 0);

    server.restart();
    EXPECT_TRUE(runEventsUntil([&] { return devices.count > 0 && output.count > 0; }, 3.0))
        << "a server that starts after the meter is heard";
}

TEST(PulseAudioHardware, TheDeviceListIsHeardWhenADeviceComesOrGoes)
{
    ensureTestApplication();
    PulseServer server;
    RealHardware hardware(server.address());
    Heard devices(*hardware.hardware, deviceList);
    runEventsUntil([] { return false; }, 0.3);
    // pactl answers load-module with the index of the new module, and unload-module below needs
    // that index to take away just this sink.
    const auto module = server.pactl("load-module module-null-sink sink_name=sonvale_extra");
    ASSERT_TRUE(module);
    EXPECT_TRUE(runEventsUntil([&] { return devices.count > 0; }, 3.0)) << "a new sink";
    const int before = devices.count;
    ASSERT_TRUE(server.pactl("unload-module " + *module));
    EXPECT_TRUE(runEventsUntil([&] { return devices.count > before; }, 3.0)) << "a sink gone";

    // The first removal forgets the ID. Asked again, the same request names no listener and is
    // refused.
    EXPECT_EQ(hardware->removePropertyListener(kAudioObjectSystemObject, deviceList, devices.id), noErr);
    EXPECT_EQ(hardware->removePropertyListener(kAudioObjectSystemObject, deviceList, devices.id),
              kAudioHardwareBadObjectError);
}

// ---- Playback streams as process objects --------------------------------------------

namespace {

// Playback streams have a list and a listener of their own, apart from the devices, though both
// are asked of the system object.
constexpr AudioObjectPropertyAddress processList{kAudioHardwarePropertyProcessObjectList,
                                                 kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};

// Keeps the streams whose application name matches exactly. The result can be empty, so the
// callers that take front() first wait for the stream with playing().
std::vector<CA::PlaybackStream> streamsOf(const std::string& application)
{
    std::vector<CA::PlaybackStream> streams = CA::playbackStreams();
    streams.erase(std::remove_if(streams.begin(), streams.end(),
                                 [&](const CA::PlaybackStream& s) { return s.application != application; }),
                  streams.end());
    return streams;
}

// Goes from a UID back to an ID by asking each listed device for its UID. With no match it returns
// kAudioObjectUnknown, which playing() does not accept as a stream's device.
AudioObjectID deviceNamed(const std::string& uid)
{
    for (AudioObjectID d : CA::allDevices())
        if (CA::string(d, kAudioDevicePropertyDeviceUID) == uid)
            return d;
    return kAudioObjectUnknown;
}

// Each application plays one stream, to an output: PipeWire may list a new stream a moment
// before it links it to one.
bool playing(const std::vector<std::string>& applications)
{
    // Wants exactly one stream for each application, not at least one, because the tests go on to
    // take front() as that application's stream. The streams are queried afresh each time the
    // condition is tried, and the result is false if five seconds were not enough.
    return runEventsUntil(
        [&] {
            return std::all_of(applications.begin(), applications.end(), [](const std::string& a) {
                const std::vector<CA::PlaybackStream> streams = streamsOf(a);
                return streams.size() == 1 && streams.front().device != kAudioObjectUnknown;
            });
        },
        5.0);
}

}  // namespace

TEST(PulseAudioHardware, PlaybackStreamsAreProcessObjectsNamedByTheirApplication)
{
    PulseServer server;
    RealHardware hardware(server.address());
    TonePlayer a(server.address(), "sonvale_second", 997.0, 0.2, 30.0, "ToneA");
    // This player stays paused until play() is called, which gives the test a stream that is
    // listed with its output while it is not playing.
    PausablePlayer b(server.address(), "sonvale_main", "ToneB", 440.0, 0.03);
    ASSERT_TRUE(b.ready());
    ASSERT_TRUE(playing({"ToneA", "ToneB"})) << server.pactl("list sink-inputs").value_or("");

    const CA::PlaybackStream playingA = streamsOf("ToneA").front();
    EXPECT_EQ(playingA.media, "tone");
    EXPECT_EQ(playingA.device, deviceNamed("sonvale_second"));
    EXPECT_TRUE(playingA.playing);
    const CA::PlaybackStream pausedB = streamsOf("ToneB").front();
    EXPECT_EQ(pausedB.media, "pausable");
    EXPECT_EQ(pausedB.device, deviceNamed("sonvale_main"));
    EXPECT_FALSE(pausedB.playing);
    EXPECT_NE(playingA.id, pausedB.id);
    ASSERT_TRUE(b.play());
    EXPECT_TRUE(runEventsUntil([] { return streamsOf("ToneB").front().playing; }, 3.0)) << "it plays on";
    // Pausing and playing change a property of the object, not the object, so an ID a caller holds
    // stays good across them.
    EXPECT_EQ(streamsOf("ToneB").front().id, pausedB.id) << "the same object for as long as the stream lasts";

    // A stream's own properties only: a device's are not a stream's.
    double rate = 0.0;
    uint32_t size = sizeof rate;
    EXPECT_EQ(hardware->getPropertyData(playingA.id, {kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0},
                                        size, &rate),
              kAudioHardwareUnknownPropertyError);
}

// Two streams on one output, each tapped alone in an aggregate of its own, both recorded on
// one queue: each recording holds its stream only, at the rate its aggregate was given, and
// both run on the queue's one thread, which SerialQueue::sync keeps still while it works.
TEST(PulseAudioHardware, AStreamTapRecordsThatStreamAloneAtItsAggregatesRateOnTheQueuesOneThread)
{
    ensureTestApplication();
    PulseServer server;
    RealHardware hardware(server.address());
    TonePlayer playerA(server.address(), "sonvale_main", 997.0, 0.2, 30.0, "ToneA");
    TonePlayer playerB(server.address(), "sonvale_main", 440.0, 0.03, 30.0, "ToneB");
    ASSERT_TRUE(playing({"ToneA", "ToneB"}));

    // What is expected of one stream, and what its callback gathers. ToneA is recorded at 44100 Hz
    // and ToneB at 48000, so the one queue serves two rates at the same time. Each entry also
    // carries the other stream's frequency, to look for traces of it in the recording.
    struct Recording {
        Recording(const char* name, double at, double tone, double played, double other)
            : application(name), rate(at), frequency(tone), amplitude(played), otherFrequency(other)
        {
        }
        const char* application;
        double rate;
        double frequency;
        double amplitude;
        double otherFrequency;  // the other stream's tone
        AudioObjectID tap = 0;
        AudioObjectID aggregate = 0;
        AudioDeviceIOProcID proc = 0;
        // Takes in as many samples as rate says, 44100 or 48000, and ignores the rest, so reaching
        // that size is the sign that the recording is complete.
        std::vector<float> left;  // the first second
        std::set<std::string> threads;
        // Kept beside the names because two threads could carry the same one; the IDs settle
        // whether there was a single thread.
        std::set<pthread_t> threadIDs;
        int callbacksInSync = 0;
    };
    Recording recordings[] = {{"ToneA", 44100.0, 997.0, 0.2, 440.0}, {"ToneB", 48000.0, 440.0, 0.03, 997.0}};
    std::mutex mutex;
    std::atomic<bool> inSync{false};
    std::atomic<int> callbacks{0};
    // Declared after the recordings, the mutex and the counters, so it is destroyed before them
    // and its callbacks do not outlive what they refer to.
    SerialQueue queue("sonvale.app.io", QualityOfService::userInteractive);
    for (Recording& r : recordings) {
        SCOPED_TRACE(r.application);
        TapDescription tap = TapDescription::stereoMixdownOfProcesses({streamsOf(r.application).front().id});
        tap.uuid = makeUUIDString();
        ASSERT_EQ(hardware->createProcessTap(tap, r.tap), noErr);
        AudioStreamBasicDescription format{};
        uint32_t size = sizeof format;
        ASSERT_EQ(hardware->getPropertyData(r.tap, {kAudioTapPropertyFormat, kAudioObjectPropertyScopeGlobal, 0}, size,
                                            &format),
                  noErr);
        EXPECT_EQ(format.mSampleRate, 48000.0) << "its output's rate";
        EXPECT_EQ(format.mChannelsPerFrame, 2u);

        AggregateDeviceDescription description;
        description.uid = "sonvale-" + makeUUIDString();
        description.mainSubDevice = "sonvale_main";
        description.subDevices = {{"sonvale_main"}};
        description.taps = {{tap.uuid, true}};
        ASSERT_EQ(hardware->createAggregateDevice(description, r.aggregate), noErr);
        const AudioObjectPropertyAddress nominal{kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0};
        // Set before the start and read back. The tap has just reported its output's 48000, so for
        // ToneA the audio has to be converted to 44100 on the way to the callback.
        ASSERT_EQ(hardware->setPropertyData(r.aggregate, nominal, sizeof r.rate, &r.rate), noErr);
        double rate = 0.0;
        size = sizeof rate;
        ASSERT_EQ(hardware->getPropertyData(r.aggregate, nominal, size, &rate), noErr);
        EXPECT_EQ(rate, r.rate);

        // The callback runs long after this turn of the loop, so it gets a pointer to the array
        // element itself, which lives until the test ends.
        ASSERT_EQ(hardware->createIOProcID(r.aggregate, queue,
                                           [&, recording = &r](const AudioBufferList& input) {
                                               callbacks += 1;
                                               const auto* samples = static_cast<const float*>(input.mBuffers[0].mData);
                                               // Two interleaved 4-byte floats make a frame, so the
                                               // left channel is samples[2 * i].
                                               const uint32_t frames = input.mBuffers[0].mDataByteSize / 8;
                                               std::lock_guard guard(mutex);
                                               recording->threads.insert(threadName());
                                               recording->threadIDs.insert(pthread_self());
                                               // Lets a callback report by itself that it ran while
                                               // the work in sync below was going on, whenever it
                                               // was started.
                                               recording->callbacksInSync += inSync ? 1 : 0;
                                               for (uint32_t i = 0; i < frames; ++i)
                                                   if (recording->left.size() < static_cast<size_t>(recording->rate))
                                                       recording->left.push_back(samples[2 * i]);
                                           },
                                           r.proc),
                  noErr);
        ASSERT_EQ(hardware->deviceStart(r.aggregate, r.proc), noErr);
    }
    // Asked from the test's thread while the callbacks still append, hence the lock.
    const auto recorded = [&] {
        std::lock_guard guard(mutex);
        return std::all_of(std::begin(recordings), std::end(recordings),
                           [](const Recording& r) { return r.left.size() == static_cast<size_t>(r.rate); });
    };
    EXPECT_TRUE(runEventsUntil(recorded, 5.0));

    // Work kept apart from the callbacks: none runs while it does, and they run on afterwards.
    int during = 0;
    // Both counts are read inside sync, so during covers just the 50 ms of sleep. With two
    // recordings running, about ten callbacks would otherwise fall into that time.
    queue.sync([&] {
        inSync = true;
        const int before = callbacks;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // five fragments' time
        during = callbacks - before;
        inSync = false;
    });
    EXPECT_EQ(during, 0);
    const int after = callbacks;
    // At least five more callbacks have to come, which shows that the queue goes on and has not
    // merely finished one that was waiting.
    EXPECT_TRUE(runEventsUntil([&] { return callbacks > after + 4; }, 2.0));

    // Both recordings are stopped and destroyed before any result is read, so the loop after this
    // one can use their fields without the mutex.
    for (Recording& r : recordings) {
        EXPECT_EQ(hardware->deviceStop(r.aggregate, r.proc), noErr);
        EXPECT_EQ(hardware->destroyIOProcID(r.aggregate, r.proc), noErr);
        EXPECT_EQ(hardware->destroyAggregateDevice(r.aggregate), noErr);
        EXPECT_EQ(hardware->destroyProcessTap(r.tap), noErr);
    }
    std::set<pthread_t> threadIDs;
    for (Recording& r : recordings) {
        SCOPED_TRACE(r.application);
        EXPECT_EQ(r.threads, std::set<std::string>{"sonvale.app.io"});
        threadIDs.insert(r.threadIDs.begin(), r.threadIDs.end());
        EXPECT_EQ(r.callbacksInSync, 0);
        // Its own tone at its amplitude, and nothing of the other stream, louder or quieter. (Not
        // the peak: as a capture starts, PipeWire's graph may drop a piece of a stream's audio,
        // and the resampler to 44.1 kHz rings on the step, 14 % over the tone.)
        EXPECT_NEAR(toneAmplitude(r.left, r.rate, r.frequency), r.amplitude, 0.1 * r.amplitude);
        // Most telling for ToneB: the other tone plays at 0.2, nearly seven times as loud as its
        // own 0.03, and must stay below 0.001, about 46 dB down.
        EXPECT_LT(toneAmplitude(r.left, r.rate, r.otherFrequency), 0.001) << "the other stream is in it";
    }
    EXPECT_EQ(threadIDs.size(), 1u) << "one thread for the queue";
    // ToneA's 997 Hz at 44.1 kHz: a period of 44.23 samples (at 48 kHz it would be 48.14). The
    // median period, so that a gap a busy player leaves does not count.
    const std::vector<float>& a = recordings[0].left;
    std::vector<double> periods;
    size_t last = 0;
    // A period is the distance between two rises through zero. The first rise only sets last, in
    // which 0 stands for none yet; since i starts at 1, no real rise is stored as 0.
    for (size_t i = 1; i < a.size(); ++i) {
        // Below zero before and at or above it now, so a sample of exactly 0 counts once, as the
        // end of the rise.
        if (!(a[i - 1] < 0.0f && a[i] >= 0.0f))
            continue;
        if (last > 0)
            periods.push_back(static_cast<double>(i - last));
        last = i;
    }
    // One second of 997 Hz gives close to a thousand periods. With hardly any, the median would
    // mean little, and with none there would be no element to read below.
    ASSERT_GT(periods.size(), 100u);
    // Puts the middle period in its place without sorting the rest, which is all that the next
    // line reads.
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
    // Periods are counted in whole samples, so 0.6 around 44.23 admits 44 alone: 45 is 0.77 away,
    // and the 48 of a recording left at 48 kHz is far outside.
    EXPECT_NEAR(periods[periods.size() / 2], 44100.0 / 997.0, 0.6);
}

TEST(PulseAudioHardware, ATapOfSeveralStreamsOfAnEndedOneOrOfTheMixLessSomeIsRefused)
{
    PulseServer server;
    RealHardware hardware(server.address());
    AudioObjectID ended = 0;
    {
        // Ends with this block while its ID is kept. The wait after it makes sure that the stream
        // has left the list before the ID is used as one that has ended.
        TonePlayer gone(server.address(), "sonvale_main", 997.0, 0.2, 30.0, "Gone");
        ASSERT_TRUE(playing({"Gone"}));
        ended = streamsOf("Gone").front().id;
    }
    ASSERT_TRUE(runEventsUntil([] { return streamsOf("Gone").empty(); }, 5.0));
    TonePlayer a(server.address(), "sonvale_main", 997.0, 0.2, 30.0, "ToneA");
    TonePlayer b(server.address(), "sonvale_second", 440.0, 0.2, 30.0, "ToneB");
    ASSERT_TRUE(playing({"ToneA", "ToneB"}));
    const AudioObjectID idA = streamsOf("ToneA").front().id;
    const AudioObjectID idB = streamsOf("ToneB").front().id;

    struct Case {
        const char* what;
        TapDescription tap;
        OSStatus status;
    };
    // Two kinds of refusal. A tap can be of one stream or of the whole mix, so two streams, none,
    // or the mix less one are illegal operations. A request of the right shape whose single ID is
    // not a living stream names a bad object, even if that ID belongs to a living device.
    const Case cases[] = {
        {"two streams", TapDescription::stereoMixdownOfProcesses({idA, idB}), kAudioHardwareIllegalOperationError},
        {"no stream", TapDescription::stereoMixdownOfProcesses({}), kAudioHardwareIllegalOperationError},
        {"an ended stream", TapDescription::stereoMixdownOfProcesses({ended}), kAudioHardwareBadObjectError},
        {"a device", TapDescription::stereoMixdownOfProcesses({deviceNamed("sonvale_main")}), kAudioHardwareBadObjectError},
        {"the mix without one", TapDescription::stereoGlobalTapButExcludeProcesses({idA}), kAudioHardwareIllegalOperationError},
    };
    // Taken by copy, since the table is const and each tap needs a UUID of its own.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        c.tap.uuid = makeUUIDString();
        AudioObjectID tap = 0;
        EXPECT_EQ(hardware->createProcessTap(c.tap, tap), c.status);
    }
}

TEST(PulseAudioHardware, TheProcessObjectsAreHeardWhenAStreamStartsMovesOrEnds)
{
    ensureTestApplication();
    PulseServer server;
    RealHardware hardware(server.address());
    Heard streams(*hardware.hardware, processList);
    Heard devices(*hardware.hardware, deviceList);
    runEventsUntil([] { return false; }, 0.3);

    // Held by pointer so that reset() can end the stream in the middle of the test.
    auto player = std::make_unique<TonePlayer>(server.address(), "sonvale_main", 997.0, 0.2, 30.0, "ToneA");
    EXPECT_TRUE(runEventsUntil([&] { return streams.count > 0; }, 3.0)) << "a stream started";
    ASSERT_TRUE(playing({"ToneA"}));
    // The server's own index for the stream, which moveStream takes; it is not the object ID that
    // the layer hands out.
    const std::optional<std::string> index = server.playbackStreamOf("ToneA");
    ASSERT_TRUE(index);
    int before = streams.count;
    ASSERT_TRUE(server.moveStream(*index, "sonvale_second"));
    // PipeWire reports a move in more than one step: the last report finds it moved.
    EXPECT_TRUE(runEventsUntil(
        [&] { return streams.count > before && streamsOf("ToneA").front().device == deviceNamed("sonvale_second"); },
        3.0))
        << "a stream moved";
    // Taken anew before the stream ends, so the calls for its start and its move do not count as
    // news of the end.
    before = streams.count;
    player.reset();
    EXPECT_TRUE(runEventsUntil([&] { return streams.count > before; }, 3.0)) << "a stream ended";
    // Checked last, so it covers the start, the move and the end together.
    EXPECT_EQ(devices.count, 0) << "streams are not devices";

    EXPECT_EQ(hardware->removePropertyListener(kAudioObjectSystemObject, processList, streams.id), noErr);
}
