// What every implementation of the sound-server interface must do, on the real private servers
// (PulseAudio, and PipeWire's pulse server) the suite runs on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/MeterEngine.h"
#include "platform/audio/SoundServer.h"
#include "support/EventLoop.h"
#include "support/PausablePlayer.h"
#include "support/PulseServer.h"
#include "support/ToneAmplitude.h"
#include "support/TonePlayer.h"

using namespace platform;

namespace {

struct Implementation {
    const char* name;
    std::function<std::shared_ptr<SoundServer>(const std::string& address)> connect;
};

void PrintTo(const Implementation& implementation, std::ostream* out)
{
    *out << implementation.name;
}

const Implementation implementations[] = {
    {"libpulse", [](const std::string& address) { return connectToPulseServer(address); }},
};

// How often each kind of change was told, and whether always on the main thread.
struct Told {
    explicit Told(SoundServer& server) : server(server)
    {
        for (SoundServer::Change change : {SoundServer::Change::connection, SoundServer::Change::defaultSink,
                                           SoundServer::Change::devices, SoundServer::Change::sinkInputs})
            ids.push_back(server.listen(change, [this, change] {
                counts[change] += 1;
                offMain = offMain || QThread::currentThread() != QCoreApplication::instance()->thread();
            }));
    }
    ~Told()
    {
        for (SoundServer::ListenerID id : ids)
            server.unlisten(id);
    }
    int operator[](SoundServer::Change change) { return counts[change]; }

    SoundServer& server;
    std::vector<SoundServer::ListenerID> ids;
    std::map<SoundServer::Change, int> counts;
    bool offMain = false;
};


class SoundServerConformance : public testing::TestWithParam<Implementation> {
protected:
    void SetUp() override { ensureTestApplication(); }

    std::shared_ptr<SoundServer> connect() { return GetParam().connect(server.address()); }

    static bool ready(SoundServer& s)
    {
        return runEventsUntil([&] { return s.model().connection == ServerModel::Connection::ready; }, 5.0);
    }

    static const SinkInput* inputOf(const ServerModel& model, const std::string& application)
    {
        const auto it = std::find_if(model.sinkInputs.begin(), model.sinkInputs.end(),
                                     [&](const SinkInput& i) { return i.application == application; });
        return it == model.sinkInputs.end() ? nullptr : &*it;
    }

    PulseServer server;
};

}  // namespace

TEST_P(SoundServerConformance, TheModelListsTheServerAndReadingItAsksNothing)
{
    const auto sound = connect();
    ASSERT_TRUE(ready(*sound));
    const ServerModel model = sound->model();
    EXPECT_EQ(model.defaultSink, "sonvale_main");
    for (const char* name : {"sonvale_main", "sonvale_second"}) {
        SCOPED_TRACE(name);
        const Sink* sink = model.sink(name);
        ASSERT_NE(sink, nullptr);
        EXPECT_EQ(sink->description, name);
        EXPECT_EQ(sink->rate, 48000u);
        EXPECT_EQ(sink->channels, 2u);
        const Source* monitor = model.source(sink->monitor);
        ASSERT_NE(monitor, nullptr) << "its monitor is a source";
        EXPECT_EQ(monitor->monitorOf, sink->index);
        EXPECT_EQ(model.sink(sink->index), sink);
    }

    // A server that does not answer is not asked: the model reads as it stands.
    server.freeze();
    const ServerModel frozen = sound->model();
    server.thaw();
    EXPECT_EQ(frozen.connection, ServerModel::Connection::ready);
    EXPECT_EQ(frozen.sinks.size(), model.sinks.size());
    EXPECT_EQ(frozen.sources.size(), model.sources.size());
}

TEST_P(SoundServerConformance, ChangesAreToldOnTheMainThreadAndTheModelFollows)
{
    const auto sound = connect();
    ASSERT_TRUE(ready(*sound));
    Told told(*sound);
    using Change = SoundServer::Change;

    ASSERT_TRUE(server.setDefaultSink("sonvale_second"));
    EXPECT_TRUE(runEventsUntil([&] { return told[Change::defaultSink] > 0; }, 5.0));
    EXPECT_EQ(sound->model().defaultSink, "sonvale_second");

    const std::optional<std::string> module = server.pactl("load-module module-null-sink sink_name=sonvale_other");
    ASSERT_TRUE(module);
    EXPECT_TRUE(runEventsUntil(
        [&] { return sound->model().sink("sonvale_other") != nullptr && told[Change::devices] > 0; }, 5.0));
    ASSERT_TRUE(server.pactl("unload-module " + *module));
    EXPECT_TRUE(runEventsUntil([&] { return sound->model().sink("sonvale_other") == nullptr; }, 5.0));

    // A playback stream that starts paused, plays, moves and ends.
    const uint32_t second = sound->model().sink("sonvale_second")->index;
    const int before = told[Change::sinkInputs];
    {
        PausablePlayer player(server.address(), "sonvale_main", "Paused", 440.0, 0.1);
        ASSERT_TRUE(player.ready());
        ASSERT_TRUE(runEventsUntil(
            [&] { return inputOf(sound->model(), "Paused") != nullptr && told[Change::sinkInputs] > before; }, 5.0));
        EXPECT_TRUE(inputOf(sound->model(), "Paused")->corked);
        ASSERT_TRUE(player.play());
        EXPECT_TRUE(runEventsUntil([&] { return !inputOf(sound->model(), "Paused")->corked; }, 5.0));
        const std::string index = std::to_string(inputOf(sound->model(), "Paused")->index);
        ASSERT_TRUE(server.moveStream(index, "sonvale_second"));
        EXPECT_TRUE(runEventsUntil([&] { return inputOf(sound->model(), "Paused")->sink == second; }, 5.0));
    }
    EXPECT_TRUE(runEventsUntil([&] { return inputOf(sound->model(), "Paused") == nullptr; }, 5.0));
    EXPECT_FALSE(told.offMain);
}

TEST_P(SoundServerConformance, ALostServerIsToldAndListedAgainWhenItComesBack)
{
    using Change = SoundServer::Change;
    const std::string address = server.address();  // the same after a restart
    server.stop();
    const auto sound = GetParam().connect(address);
    Told told(*sound);
    EXPECT_TRUE(runEventsUntil([&] { return sound->model().connection == ServerModel::Connection::unreachable; }, 3.0))
        << "no server";

    server.restart();
    ASSERT_TRUE(ready(*sound)) << "a server that starts after the meter is found";
    EXPECT_NE(sound->model().sink("sonvale_main"), nullptr);
    EXPECT_TRUE(runEventsUntil([&] { return told[Change::defaultSink] > 0 && told[Change::devices] > 0; }, 3.0))
        << "its output and devices are news";

    const int outputs = told[Change::defaultSink];
    const int connections = told[Change::connection];
    server.stop();
    EXPECT_TRUE(runEventsUntil(
        [&] {
            return sound->model().connection == ServerModel::Connection::unreachable &&
                   told[Change::connection] > connections;
        },
        3.0));
    EXPECT_TRUE(sound->model().sinks.empty()) << "nothing is reachable now";

    server.restart();
    ASSERT_TRUE(ready(*sound));
    EXPECT_NE(sound->model().sink("sonvale_second"), nullptr);
    EXPECT_TRUE(runEventsUntil([&] { return sound->model().defaultSink == "sonvale_main"; }, 5.0));
    // The output the server names once it is back is told, the same one too: whatever waited
    // for an output (PipeWire names none for a moment after a start) hears of it.
    EXPECT_TRUE(runEventsUntil([&] { return told[Change::defaultSink] > outputs; }, 3.0));
    EXPECT_FALSE(told.offMain);
}

TEST_P(SoundServerConformance, RecordsAMonitorASourceOrOneStreamAloneOnOneThread)
{
    const auto sound = connect();
    ASSERT_TRUE(ready(*sound));
    TonePlayer toneA(server.address(), "sonvale_main", 997.0, 0.2, 30.0, "ToneA");
    TonePlayer toneB(server.address(), "sonvale_main", 440.0, 0.03, 30.0, "ToneB");
    TonePlayer toneC(server.address(), "sonvale_second", 660.0, 0.1, 30.0, "ToneC");
    ASSERT_TRUE(runEventsUntil(
        [&] {
            const ServerModel m = sound->model();
            return inputOf(m, "ToneA") && inputOf(m, "ToneB") && inputOf(m, "ToneC");
        },
        5.0));
    const ServerModel model = sound->model();

    struct Case {
        const char* what;
        CaptureTarget target;
        double rate;
        std::string recorded;                         // the source the server reports
        std::vector<std::pair<double, double>> tones;  // frequency, amplitude: what is in it
        std::vector<double> absent;                    // frequencies that must not be
        std::vector<float> left = {};
        std::atomic<int> callbacks{0};
    };
    Case cases[] = {
        {"the monitor of an output", CaptureTarget::monitorOf("sonvale_main"), 48000.0, "sonvale_main.monitor",
         {{997.0, 0.2}, {440.0, 0.03}}, {660.0}},
        {"a source", CaptureTarget::source("sonvale_second.monitor"), 48000.0, "sonvale_second.monitor",
         {{660.0, 0.1}}, {997.0}},
        {"one stream alone, converted", CaptureTarget::stream(inputOf(model, "ToneA")->index, "sonvale_main"),
         44100.0, "sonvale_main.monitor", {{997.0, 0.2}}, {440.0}},
    };
    const auto thread = sound->captureThread("sonvale.test.io", true);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<bool> inside{false};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> duringExclusive{false};
    std::vector<std::unique_ptr<CaptureStream>> streams;
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundServer::Recording r = sound->record(
            c.target, {static_cast<uint32_t>(c.rate), 2, 480},
            [&, c = &c](const float* samples, uint32_t frames) {
                overlapped = overlapped || inside.exchange(true);
                c->callbacks += 1;
                {
                    std::lock_guard guard(mutex);
                    threads.insert(std::this_thread::get_id());
                    for (uint32_t i = 0; i < frames && c->left.size() < static_cast<size_t>(c->rate); ++i)
                        c->left.push_back(samples[2 * i]);
                }
                inside = false;
            },
            nullptr, thread);
        ASSERT_TRUE(r.stream) << r.error->text;
        streams.push_back(std::move(r.stream));
    }
    ASSERT_TRUE(runEventsUntil(
        [&] {
            std::lock_guard guard(mutex);
            return std::all_of(std::begin(cases), std::end(cases),
                               [](const Case& c) { return c.left.size() == static_cast<size_t>(c.rate); });
        },
        5.0));

    // Work kept apart from the callbacks: none runs while it does.
    int during = 0;
    thread->exclusive([&] {
        const int before = cases[0].callbacks;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // five fragments' time
        during = cases[0].callbacks - before;
    });
    EXPECT_EQ(during, 0);
    // Work posted to it runs there too, between the callbacks.
    std::atomic<bool> ran{false};
    thread->post([&] {
        overlapped = overlapped || inside.load();
        std::lock_guard guard(mutex);
        threads.insert(std::this_thread::get_id());
        ran = true;
    });
    EXPECT_TRUE(runEventsUntil([&] { return ran.load(); }, 5.0));
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(threads.size(), 1u) << "one thread for every stream on it, and for what is posted to it";

    for (size_t i = 0; i < streams.size(); ++i) {
        Case& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(streams[i]->state(), CaptureStream::State::recording);
        EXPECT_EQ(streams[i]->recordedSource(), c.recorded);
        for (const auto& [frequency, amplitude] : c.tones)
            EXPECT_NEAR(toneAmplitude(c.left, c.rate, frequency), amplitude, 0.1 * amplitude) << frequency << " Hz";
        for (double frequency : c.absent)
            EXPECT_LT(toneAmplitude(c.left, c.rate, frequency), 0.001) << frequency << " Hz is in it";
    }
}

// A capture thread held up for a second while a tone plays loses nothing: the server keeps
// what the thread has not read, and the thread reads it all when it runs again. The tone goes
// on sample for sample across the stall, nothing missing and nothing twice, no gap is told,
// and its true peak reads as the tone's own.
TEST_P(SoundServerConformance, ACaptureThreadHeldUpForASecondLosesNothing)
{
    const auto sound = connect();
    ASSERT_TRUE(ready(*sound));
    const double amplitude = 0.25, step = 2.0 * M_PI * 997.0 / 48000.0;
    TonePlayer tone(server.address(), "sonvale_main", 997.0, amplitude, 60.0, "ToneA");
    ASSERT_TRUE(runEventsUntil([&] { return inputOf(sound->model(), "ToneA") != nullptr; }, 5.0));

    const auto thread = sound->captureThread("sonvale.test.io", true);
    std::mutex mutex;
    std::vector<float> left;  // under mutex
    std::atomic<int> gaps{0};
    SoundServer::Recording r = sound->record(
        CaptureTarget::monitorOf("sonvale_main"), {48000, 2, 480},
        [&](const float* samples, uint32_t frames) {
            std::lock_guard guard(mutex);
            for (uint32_t i = 0; i < frames; ++i)
                left.push_back(samples[2 * i]);
        },
        [&] { gaps += 1; }, thread);
    ASSERT_TRUE(r.stream) << r.error->text;
    const auto recorded = [&] {
        std::lock_guard guard(mutex);
        return left.size();
    };
    // The recording begins with the tone playing; a second of it steady before the stall.
    ASSERT_TRUE(runEventsUntil([&] { return recorded() >= 2 * 48000; }, 10.0));
    const size_t stalledAt = recorded();
    thread->exclusive([] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
    ASSERT_TRUE(runEventsUntil([&] { return recorded() >= stalledAt + 3 * 48000; }, 10.0))
        << "what the server kept for the second was not all read";
    r.stream.reset();

    // From a second in (its start may be broken by the server as a capture starts), each sample
    // follows from the two before it as the tone's do, to a float's rounding: one sample lost or
    // repeated misses that by twenty times as much at least.
    const size_t from = 48000;
    std::vector<size_t> breaks;
    for (size_t n = from + 2; n < left.size(); ++n)
        if (std::fabs(left[n] - 2.0 * std::cos(step) * left[n - 1] + left[n - 2]) > 1e-4)
            breaks.push_back(n);
    EXPECT_TRUE(breaks.empty()) << breaks.size() << " breaks, the first "
                                << static_cast<long>(breaks.front()) - static_cast<long>(stalledAt)
                                << " frames after the stall began";
    EXPECT_EQ(gaps, 0);

    MeterEngine meter;
    meter.noteDiscontinuity();  // the recording's cut-in is no part of the tone
    meter.process(left.data() + from, left.data() + from, 1, static_cast<int64_t>(left.size() - from));
    EXPECT_NEAR(meter.snapshot().truePeakMax, 20.0 * std::log10(amplitude), 0.01);
}

TEST_P(SoundServerConformance, WhatIsNotThereFailsWithTheServersWords)
{
    const auto sound = connect();
    ASSERT_TRUE(ready(*sound));
    const auto thread = sound->captureThread("sonvale.test.io", false);
    const auto ignore = [](const float*, uint32_t) {};

    const SoundServer::Recording noOutput =
        sound->record(CaptureTarget::monitorOf("nowhere"), {}, ignore, nullptr, thread);
    EXPECT_FALSE(noOutput.stream);
    ASSERT_TRUE(noOutput.error);
    EXPECT_EQ(noOutput.error->kind, AudioError::Kind::noTarget);

    SoundServer::Recording noSource = sound->record(CaptureTarget::source("nowhere"), {}, ignore, nullptr, thread);
    if (noSource.stream) {
        bool told = false;
        noSource.stream->onChange = [&] { told = true; };
        ASSERT_TRUE(runEventsUntil([&] { return told && noSource.stream->state() == CaptureStream::State::ended; }, 5.0));
        noSource.error = noSource.stream->error();
    }
    ASSERT_TRUE(noSource.error);
    EXPECT_EQ(noSource.error->kind, AudioError::Kind::noTarget);
    EXPECT_FALSE(noSource.error->text.empty()) << "the server's words";
}

TEST_P(SoundServerConformance, ARecordingEndsWhenItsStreamEndsOrTheServerGoes)
{
    const auto sound = connect();
    ASSERT_TRUE(ready(*sound));
    const auto thread = sound->captureThread("sonvale.test.io", false);
    std::atomic<int64_t> frames{0};
    const auto count = [&](const float*, uint32_t n) { frames += n; };

    auto tone = std::make_unique<TonePlayer>(server.address(), "sonvale_main", 997.0, 0.2, 30.0, "ToneA");
    ASSERT_TRUE(runEventsUntil([&] { return inputOf(sound->model(), "ToneA") != nullptr; }, 5.0));
    SoundServer::Recording one =
        sound->record(CaptureTarget::stream(inputOf(sound->model(), "ToneA")->index, "sonvale_main"), {}, count,
                      nullptr, thread);
    ASSERT_TRUE(one.stream) << one.error->text;
    SoundServer::Recording all = sound->record(CaptureTarget::monitorOf("sonvale_main"), {}, count, nullptr, thread);
    ASSERT_TRUE(all.stream) << all.error->text;
    ASSERT_TRUE(runEventsUntil([&] { return one.stream->state() == CaptureStream::State::recording && frames > 0; }, 5.0));

    tone.reset();
    EXPECT_TRUE(runEventsUntil([&] { return one.stream->state() == CaptureStream::State::ended; }, 5.0))
        << "the stream it recorded ended";
    ASSERT_TRUE(one.stream->error());
    EXPECT_EQ(one.stream->error()->kind, AudioError::Kind::noTarget) << one.stream->error()->text;
    EXPECT_EQ(all.stream->state(), CaptureStream::State::recording) << "the output's monitor goes on";

    server.stop();
    EXPECT_TRUE(runEventsUntil([&] { return all.stream->state() == CaptureStream::State::ended; }, 5.0));
    ASSERT_TRUE(all.stream->error());
    EXPECT_EQ(all.stream->error()->kind, AudioError::Kind::notRunning);

    std::atomic<bool> ran{false};
    thread->post([&] { ran = true; });
    EXPECT_TRUE(runEventsUntil([&] { return ran.load(); }, 5.0)) << "what is posted runs without a server";
}

INSTANTIATE_TEST_SUITE_P(Implementations, SoundServerConformance, testing::ValuesIn(implementations),
                         [](const testing::TestParamInfo<Implementation>& info) { return info.param.name; });
