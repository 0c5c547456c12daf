// The CPU the running meter costs: the built meter under Xvfb on a private sound server
// (SONVALE_SOUND_SERVER) with a tone playing, measured from /proc over 20 s with its window
// shown, then again with its window closed.
//
//   build/bench/meter_cpu [seconds]

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "MeterUnderXvfb.h"
#include "support/PulseServer.h"
#include "support/TonePlayer.h"

namespace {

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

    PulseServer server({"sonvale_main"});
    TonePlayer tone(server.address(), "sonvale_main", 997.0, 0.2, seconds * 2 + 10);
    MeterUnderXvfb running(server.address());
    if (!running.start())
        return 1;
    const double shown = measure(running.meter.processId(), seconds);
    running.closeWindow();
    const double hidden = measure(running.meter.processId(), seconds);

    std::printf("meter CPU with its window shown and a tone playing: %.2f %% of one core\n", shown);
    std::printf("meter CPU with its window closed (strip still up):  %.2f %% of one core\n", hidden);
    return 0;
}
