// The CPU the running meter costs: the built meter under Xvfb on a private sound server
// (SONVALE_SOUND_SERVER) with a tone playing, measured from /proc over 20 s with its window shown, then
// again with its window closed.
//
//   build/bench/meter_cpu [seconds]

#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/PulseServer.h"
#include "support/TonePlayer.h"

namespace {

// User and system CPU seconds the process has used so far.
double cpuSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double measure(qint64 pid, double seconds)
{
    const double before = cpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (cpuSeconds(pid) - before) / wall;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    QTemporaryDir folder;

    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!xvfb.waitForReadyRead(10000)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QString display = ":" + QString::fromUtf8(xvfb.readLine()).trimmed();

    PulseServer server({"sonvale_main"});
    TonePlayer tone(server.address(), "sonvale_main", 997.0, 0.2, seconds * 2 + 10);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("PULSE_SERVER", QString::fromStdString(server.address()));
    environment.insert("XDG_CONFIG_HOME", folder.path());
    QProcess meter;
    meter.setProcessEnvironment(environment);
    meter.start(SONVALE_BINARY, {});
    if (!meter.waitForStarted(5000)) {
        std::fprintf(stderr, "the meter did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // launched and metering
    const double shown = measure(meter.processId(), seconds);

    // Close the window as a user would: focus it and press Ctrl+W (the meter keeps running).
    QProcess close;
    close.setProcessEnvironment(environment);
    close.start("xdotool", {"search", "--onlyvisible", "--name", "^Sonvale$", "windowfocus", "--sync", "key", "ctrl+w"});
    close.waitForFinished(5000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double hidden = measure(meter.processId(), seconds);

    std::printf("meter CPU with its window shown and a tone playing: %.2f %% of one core\n", shown);
    std::printf("meter CPU with its window closed (strip still up):  %.2f %% of one core\n", hidden);
    meter.terminate();
    meter.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return 0;
}
