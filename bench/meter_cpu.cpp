// What the running meter costs while it runs all day: the built meter under Xvfb (a tray
// along the top) on a private sound server (SONVALE_SOUND_SERVER), measured from /proc for
// each way it is commonly left running, with a music-like signal playing, with nothing
// playing (the server's output then carries digital silence) and with the output asleep as
// desktops let an idle one sleep, beside a bare Qt window of the same size measured in the
// same run, and beside the same window repainting one level bar at the window's and the
// strip's rates (what Qt's frames alone cost here), and beside a thread that does nothing
// but wake at the rates the meter wakes (what the machine charges for a wake-up). For each:
// the CPU in % of one core, the difference to the bare window, and the wake-ups per second
// (context switches of all threads, and of the main thread alone).
//
// And four meters at once (system audio and three inputs, music on each) against one, both
// with the window shown, in turn in the same run: what each further meter costs.
//
// Goals: under 2 % with the window shown, 0.7 % with the strip and tray, 0.3 % with the tray
// alone, and 0.3 % in every case while nothing plays; four meters at most twice one.
//
//   build/bench/meter_cpu [seconds per measurement, default 10] [meters: the four against one alone]

#include <QCoreApplication>

#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MeterUnderXvfb.h"
#include "support/PulseServer.h"
#include "support/TonePlayer.h"

namespace {

struct Figure {
    double cpu;               // % of one core
    double wakeUps;           // per second, all threads
    double mainThreadWakeUps; // per second
};

Figure measure(qint64 pid, double seconds)
{
    const double cpuBefore = cpuSeconds(pid);
    const long long wakeUpsBefore = wakeUps(pid);
    const long long mainBefore = mainThreadWakeUps(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {100.0 * (cpuSeconds(pid) - cpuBefore) / wall, static_cast<double>(wakeUps(pid) - wakeUpsBefore) / wall,
            static_cast<double>(mainThreadWakeUps(pid) - mainBefore) / wall};
}

void report(const char* what, const Figure& figure, const Figure& bare)
{
    // The bare window usually costs nothing measurable, so the comparison is a difference.
    std::printf("%-42s %6.3f %% of one core (%+6.3f over the bare window)  %5.0f wake-ups/s (main thread %4.0f)\n",
                what, figure.cpu, figure.cpu - bare.cpu, figure.wakeUps, figure.mainThreadWakeUps);
    std::fflush(stdout);
}

// This thread, only waiting for a timer `rate` times a second for `seconds`: its CPU is what
// the kernel and the machine charge for the wake-ups themselves, the floor under any
// program waking that often.
Figure wakingAlone(int rate, double seconds)
{
    const int timer = timerfd_create(CLOCK_MONOTONIC, 0);
    const long period = 1'000'000'000L / rate;
    const itimerspec every{{0, period}, {0, period}};
    timerfd_settime(timer, 0, &every, nullptr);
    timespec before{}, after{};
    const auto start = std::chrono::steady_clock::now();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    for (int tick = 0; tick < static_cast<int>(rate * seconds); ++tick) {
        uint64_t expirations = 0;
        if (read(timer, &expirations, sizeof expirations) < 0)
            break;
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(timer);
    const double cpu =
        static_cast<double>(after.tv_sec - before.tv_sec) + 1e-9 * static_cast<double>(after.tv_nsec - before.tv_nsec);
    return {100.0 * cpu / wall, static_cast<double>(rate), static_cast<double>(rate)};
}

const std::string stripOff = R"({"globalTouchBar": false})";

// One meter of system audio, then four (it and the monitors of three more outputs), music
// playing on every output; each with its window shown. Returns false when one did not start.
bool severalMeters(PulseServer& server, double seconds, const Figure& bare)
{
    const std::vector<std::string> inputs = {"sonvale_second", "sonvale_third", "sonvale_fourth"};
    std::vector<std::unique_ptr<TonePlayer>> music;
    std::string meters = R"({"source": "system", "meters": ["system")";
    for (const std::string& sink : inputs) {
        if (!server.pactl("load-module module-null-sink sink_name=" + sink + " rate=48000 format=float32le"))
            return false;
        music.push_back(std::make_unique<TonePlayer>(server.address(), sink, TonePlayer::musicLike(), 1e6));
        meters += R"(, "device:)" + sink + R"(.monitor")";
    }
    meters += "]}";
    Figure one{}, four{};
    {
        MeterUnderXvfb running(server.address());
        if (!running.start())
            return false;
        one = measure(running.meter.processId(), seconds);
    }
    {
        MeterUnderXvfb running(server.address(), meters);
        if (!running.start())
            return false;
        four = measure(running.meter.processId(), seconds);
    }
    report("music: one meter, window shown", one, bare);
    report("music: four meters, window shown", four, bare);
    std::printf("four meters cost %.2f times one (goal: at most 2)\n", four.cpu / one.cpu);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;

    PulseServer server({"sonvale_main"});
    auto music = std::make_unique<TonePlayer>(server.address(), "sonvale_main", TonePlayer::musicLike(), 1e6);
    const bool metersAlone = argc > 2 && std::string(argv[2]) == "meters";

    Figure bare{};
    {
        MeterUnderXvfb window(server.address());
        if (!window.start(BARE_WINDOW))
            return 1;
        bare = measure(window.meter.processId(), seconds);
    }
    report("bare Qt window, shown", bare, bare);
    if (metersAlone)
        return severalMeters(server, seconds, bare) ? 0 : 1;
    // What Qt's frames cost here before the meter draws anything: the window's rate and the
    // strip's.
    for (const char* rate : {"60", "30"}) {
        MeterUnderXvfb window(server.address());
        if (!window.start(BARE_WINDOW, {rate}))
            return 1;
        report((std::string("bare Qt window, a bar repainted at ") + rate + " Hz").c_str(),
               measure(window.meter.processId(), seconds), bare);
    }

    // With the window shown the meter's main thread wakes 60 times a second, and its capture
    // has audio 100 times a second.
    for (const int rate : {60, 100})
        report(("a thread only waking, " + std::to_string(rate) + " times a second").c_str(),
               wakingAlone(rate, seconds), bare);

    // A meter started with its window and strip, measured shown, then with the window closed.
    // While nothing plays it is measured once its waveform has filled with the silence: `settle`
    // seconds more (a sleeping output's silence starts only once the meter gives up waiting
    // for audio).
    auto windowThenStrip = [&](const std::string& playing, int settle = 0) {
        MeterUnderXvfb running(server.address());
        if (!running.start())
            return false;
        std::this_thread::sleep_for(std::chrono::seconds(settle));
        report((playing + ": window shown (strip, tray)").c_str(), measure(running.meter.processId(), seconds), bare);
        running.closeWindow();
        report((playing + ": window closed (strip, tray)").c_str(), measure(running.meter.processId(), seconds), bare);
        return true;
    };

    if (!windowThenStrip("music"))
        return 1;
    if (!severalMeters(server, seconds, bare))
        return 1;
    {
        MeterUnderXvfb running(server.address(), stripOff);
        if (!running.start())
            return 1;
        running.closeWindow();
        report("music: window and strip closed (tray)", measure(running.meter.processId(), seconds), bare);
        music.reset();
        std::this_thread::sleep_for(std::chrono::seconds(4));  // the short-term window empties
        report("silence: window and strip closed (tray)", measure(running.meter.processId(), seconds), bare);
    }
    if (!windowThenStrip("silence", 3))
        return 1;

    // Desktops let an output with nothing to play sleep after a few seconds; the meter must
    // not keep it awake, and costs least then. (PipeWire's session manager does this itself.)
    if (!server.pactl("load-module module-suspend-on-idle timeout=1")) {
        std::printf("this server has no module-suspend-on-idle: the sleeping output is not measured\n");
        return 0;
    }
    if (!windowThenStrip("output asleep", 12))
        return 1;
    MeterUnderXvfb running(server.address(), stripOff);
    if (!running.start())
        return 1;
    running.closeWindow();
    std::this_thread::sleep_for(std::chrono::seconds(8));
    report("output asleep: window and strip closed (tray)", measure(running.meter.processId(), seconds), bare);
    return 0;
}
