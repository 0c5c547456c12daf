// What a busy machine costs the running meter's readings: the built meter under Xvfb on a
// private server (SONVALE_SOUND_SERVER), pinned with the server and six busy loops to two
// cores, reads a 6 s 997 Hz tone whose true peak is -10.0 dBTP, several times over. Each
// time, a bare recorder of the same monitor (a plain record stream, as parecord makes) reads
// the same tone alone under the same load: what the server itself delivers while the meter
// records. First the bare recorder reads it as many times before the meter starts: what the
// server delivers without it. Prints each reading, the dropouts the meter counted (where the
// server said it lost audio), and the worst error of each.
//
//   build/bench/capture_under_load [measurements, default 6]

#include <sched.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "MeterUnderXvfb.h"
#include "engine/MeterEngine.h"
#include "support/MonitorRecorder.h"
#include "support/PulseServer.h"
#include "support/TonePlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double frequency = 997.0;
constexpr double toneSeconds = 6.0;
constexpr int busyLoops = 6;
const double amplitude = std::pow(10.0, -10.0 / 20.0);

// This process and everything it starts from now on (the server, the display, the meter, the
// loops) on the first two cores it may use: a two-core machine, whatever this one has (taskset
// chooses which two).
void keepToTwoCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t two;
    CPU_ZERO(&two);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    sched_setaffinity(0, sizeof two, &two);
}

class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            loops.push_back(std::make_unique<QProcess>());
            loops.back()->start("sh", {"-c", "while :; do :; done"});
            loops.back()->waitForStarted(5000);
        }
    }
    ~BusyLoops()
    {
        for (auto& loop : loops) {
            loop->kill();
            loop->waitForFinished(5000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> loops;
};

// The tone's own true peak, from the samples the player plays, through the meter's engine.
double ownTruePeak()
{
    MeterEngine engine;
    const auto frames = static_cast<int64_t>(toneSeconds * 48000.0);
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int64_t n = 0; n < frames; ++n)
        samples[static_cast<size_t>(n)] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(n) / 48000.0));
    engine.process(samples.data(), samples.data(), 1, frames);
    const std::vector<float> silence(4800, 0.0f);
    engine.process(silence.data(), silence.data(), 1, static_cast<int64_t>(silence.size()));
    return engine.snapshot().truePeakMax;
}

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    const auto start = Clock::now();
    while (!condition()) {
        if (std::chrono::duration<double>(Clock::now() - start).count() > seconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

QByteArray ask(const QProcess& meter, const QStringList& arguments)
{
    QProcess command;
    command.setProcessEnvironment(meter.processEnvironment());
    command.start(SONVALE_BINARY, arguments);
    command.waitForFinished(10000);
    return command.readAllStandardOutput();
}

QJsonObject status(const QProcess& meter)
{
    return QJsonDocument::fromJson(ask(meter, {"--status", "--json"})).object();
}

void playTone(const std::string& server)
{
    TonePlayer tone(server, "sonvale_main", frequency, amplitude, toneSeconds);
    waitFor([&] { return tone.finished(); }, toneSeconds + 30.0);
}

struct Reading {
    double truePeak = -HUGE_VAL;
    int dropouts = 0;
};

// The meter's reading of one tone: a new measurement, the tone, and the reading once the tone
// has passed through the capture (the momentary loudness back to none).
Reading meterReads(const QProcess& meter, const std::string& server)
{
    ask(meter, {"--reset"});
    playTone(server);
    QJsonObject now;
    waitFor([&] { return (now = status(meter))["momentary"].isNull(); }, 10.0);
    return {now["truePeak"].isDouble() ? now["truePeak"].toDouble() : -HUGE_VAL, now["dropouts"].toInt()};
}

double bareRecorderReads(const std::string& server)
{
    MonitorRecorder bare(server, "sonvale_main.monitor");
    std::this_thread::sleep_for(std::chrono::seconds(1));  // its stream connected
    playTone(server);
    waitFor([&] { return bare.meter().snapshot().momentary == -HUGE_VAL; }, 10.0);
    return bare.failed() ? -HUGE_VAL : bare.meter().snapshot().truePeakMax;
}

}  // namespace

int main(int argc, char** argv)
{
    keepToTwoCores();
    QCoreApplication app(argc, argv);
    const int measurements = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const double own = ownTruePeak();

    PulseServer server({"sonvale_main"});
    auto load = std::make_unique<BusyLoops>(busyLoops);
    std::printf("on the private %s server, two cores, %d busy loops; the tone's own true peak %.2f dBTP\n",
                PulseServer::kind().c_str(), busyLoops, own);
    double aloneWorst = 0.0;
    std::printf("the bare recorder before the meter starts:");
    for (int i = 1; i <= measurements; ++i) {
        const double bare = bareRecorderReads(server.address());
        aloneWorst = std::max(aloneWorst, std::fabs(bare - own));
        std::printf(" %.2f", bare);
        std::fflush(stdout);
    }
    std::printf(" dBTP; worst error %.2f dB\n", aloneWorst);

    load.reset();  // the meter starts on a quiet machine, as it would at login
    MeterUnderXvfb running(server.address());
    if (!running.start())
        return 1;
    load = std::make_unique<BusyLoops>(busyLoops);

    double meterWorst = 0.0, bareWorst = 0.0;
    int dropouts = 0;
    for (int i = 1; i <= measurements; ++i) {
        const Reading meter = meterReads(running.meter, server.address());
        const double bare = bareRecorderReads(server.address());
        meterWorst = std::max(meterWorst, std::fabs(meter.truePeak - own));
        bareWorst = std::max(bareWorst, std::fabs(bare - own));
        dropouts += meter.dropouts;
        std::printf("%d: the meter %.1f dBTP, %d dropouts; the bare recorder %.2f dBTP\n", i, meter.truePeak,
                    meter.dropouts, bare);
        std::fflush(stdout);
    }
    std::printf("worst error: the meter %.1f dB, the bare recorder %.2f dB; %d dropouts in all\n", meterWorst,
                bareWorst, dropouts);
    return 0;
}
