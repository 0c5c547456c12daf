// What a sound server outage costs the running meter: the built meter under Xvfb, metering a
// tone on a private server (SONVALE_SOUND_SERVER) with its window closed, then the server
// gone for a while. Reports, for the time with the server and the time without: the
// process's CPU, the CPU of the thread that looks for the server, the resident memory at
// the start and the end, and the lines written to stderr; then the server comes back, a tone
// starts, and how long until the meter reads it is held against how long a bare recorder of
// the same monitor, started at the same moment, takes to hear it (what the server and the
// player themselves take); last, the meter is asked to quit, and the time that takes.
//
//   build/bench/server_outage [seconds without the server, default 30]

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "MeterUnderXvfb.h"
#include "support/MonitorRecorder.h"
#include "support/PulseServer.h"
#include "support/TonePlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The stat file of the process's thread with that name.
std::string threadStat(qint64 pid, const QString& name)
{
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream comm((tasks + "/" + tid + "/comm").toStdString());
        std::string threadName;
        std::getline(comm, threadName);
        if (QString::fromStdString(threadName) == name)
            return (tasks + "/" + tid + "/stat").toStdString();
    }
    return {};
}

double residentMegabytes(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

struct Span {
    double processCpu;  // % of one core
    double lookingCpu;  // % of one core, the control connection's thread
    double rssBefore;   // MB
    double rssAfter;
    int stderrLines;
};

Span observe(QProcess& meter, double seconds)
{
    const qint64 pid = meter.processId();
    const std::string process = "/proc/" + std::to_string(pid) + "/stat";
    const std::string looking = threadStat(pid, "sonvale.pulse");
    const double cpu0 = cpuSeconds(process), look0 = cpuSeconds(looking);
    const double rss0 = residentMegabytes(pid);
    meter.readAllStandardError();
    int lines = 0;
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        meter.waitForReadyRead(100);
        lines += static_cast<int>(meter.readAllStandardError().count('\n'));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {100.0 * (cpuSeconds(process) - cpu0) / wall, 100.0 * (cpuSeconds(looking) - look0) / wall, rss0,
            residentMegabytes(pid), lines};
}

// The running meter's momentary loudness, asked as `sonvale --status --json` asks it; −∞ for none.
double meterMomentary(const QProcess& meter)
{
    QProcess status;
    status.setProcessEnvironment(meter.processEnvironment());
    status.start(SONVALE_BINARY, {"--status", "--json"});
    status.waitForFinished(3000);
    const QJsonValue momentary = QJsonDocument::fromJson(status.readAllStandardOutput()).object()["momentary"];
    return momentary.isDouble() ? momentary.toDouble() : -HUGE_VAL;
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* what, const Span& s)
{
    std::printf("%-28s CPU %5.2f %% (the thread looking for the server %5.2f %%), RSS %.1f -> %.1f MB, "
                "%d lines on stderr\n",
                what, s.processCpu, s.lookingCpu, s.rssBefore, s.rssAfter, s.stderrLines);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double outage = argc > 1 ? std::atof(argv[1]) : 30.0;

    PulseServer server({"sonvale_main"});
    auto tone = std::make_unique<TonePlayer>(server.address(), "sonvale_main", 997.0, 0.2, 3600.0);
    MeterUnderXvfb running(server.address());
    if (!running.start())
        return 1;
    running.closeWindow();
    QProcess& meter = running.meter;

    std::printf("on the private %s server\n", PulseServer::kind().c_str());
    report("with the server, 10 s:", observe(meter, 10.0));
    tone.reset();
    server.stop();
    char label[64];
    std::snprintf(label, sizeof label, "without the server, %.0f s:", outage);
    report(label, observe(meter, outage));
    server.restart();
    const auto back = Clock::now();
    tone = std::make_unique<TonePlayer>(server.address(), "sonvale_main", 997.0, 0.2, 3600.0);
    {
        MonitorRecorder bare(server.address(), "sonvale_main.monitor");
        double bareHeard = -1.0, meterHeard = -1.0;
        while (since(back) < 15.0 && (bareHeard < 0.0 || meterHeard < 0.0)) {
            if (bareHeard < 0.0 && bare.meter().snapshot().momentary > -30.0)
                bareHeard = since(back);
            if (meterHeard < 0.0 && meterMomentary(meter) > -30.0)
                meterHeard = since(back);
        }
        std::printf("a tone started as the server answers again: metered after %.2f s; a bare recorder of the "
                    "same monitor hears it after %.2f s\n",
                    meterHeard, bareHeard);
    }
    report("with it back, 5 s:", observe(meter, 5.0));

    const auto asked = Clock::now();
    ::kill(static_cast<pid_t>(meter.processId()), SIGTERM);
    meter.waitForFinished(10000);
    std::printf("quit after SIGTERM in %.2f s (exit code %d)\n",
                std::chrono::duration<double>(Clock::now() - asked).count(), meter.exitCode());
    return 0;
}
