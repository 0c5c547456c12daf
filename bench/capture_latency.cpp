// Capture latency: plays tone bursts into a private server's default null sink and
// reports how long each takes from being handed to the server until the meter has
// processed its first non-silent frame, through the system audio source. Then the same
// for a bare record stream of 1 ms fragments on the same monitor: the server's and the
// player's own share, which no meter can go below. Last, end to end: the built meter under
// Xvfb, until the burst's stroke shows at the right edge of its waveform on the screen, for
// bursts in quick succession and for bursts each after a silence the meter rests in.
//
//   build/bench/capture_latency [bursts] [pulseaudio|pipewire]

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include "MeterUnderXvfb.h"
#include "capture/SystemAudioSource.h"
#include "engine/MeterEngine.h"
#include "platform/audio/SoundServer.h"
#include "support/MonitorRecorder.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t rate = 48000;
constexpr uint32_t chunkFrames = 240;  // 5 ms
// Silence long enough for the running meter to rest: its 4 s waveform has let the last burst
// go and its peak holds are down.
constexpr std::chrono::seconds restingSilence{7};

std::string run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            output += line;
        pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

int64_t columns(MeterEngine& meter)
{
    std::vector<WaveColumn> buffer;
    return meter.readColumns(MeterEngine::columnRingSize, buffer);
}

// A stream that keeps playing silence into the default sink and slips a 5 ms burst in on
// request, noting when it handed the burst over.
class BurstPlayer {
public:
    explicit BurstPlayer(const std::string& server)
    {
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, rate, 2};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(10000, &sampleFormat));
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = static_cast<uint32_t>(-1);
        int error = 0;
        player = pa_simple_new(server.c_str(), "Sonvale latency", PA_STREAM_PLAYBACK, "sonvale_main", "bursts",
                               &sampleFormat, nullptr, &attributes, &error);
        if (!player) {
            std::fprintf(stderr, "cannot play: %s\n", pa_strerror(error));
            return;
        }
        playing = std::thread([this] {
            std::vector<float> silence(2 * chunkFrames, 0.0f), burst(2 * chunkFrames);
            for (uint32_t i = 0; i < chunkFrames; ++i)
                burst[2 * i] = burst[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * i / rate));
            int played = 0;
            int error = 0;
            while (!done) {
                const bool now = requested > played;
                if (now) {
                    ++played;
                    handedOver = Clock::now().time_since_epoch().count();
                }
                pa_simple_write(player, now ? burst.data() : silence.data(), burst.size() * sizeof(float), &error);
            }
        });
    }
    ~BurstPlayer()
    {
        done = true;
        if (playing.joinable())
            playing.join();
        if (player)
            pa_simple_free(player);
    }
    bool ok() const { return player != nullptr; }

    // Plays `count` bursts, `gap` apart, and returns how long each took until `heard` said so.
    std::vector<double> measure(int count, const std::function<void()>& clear, const std::function<bool()>& heard,
                                std::chrono::milliseconds gap = std::chrono::milliseconds(200))
    {
        std::vector<double> delays;
        for (int b = 0; b < count; ++b) {
            clear();
            handedOver = 0;
            ++requested;
            const auto deadline = Clock::now() + std::chrono::seconds(2);
            while (Clock::now() < deadline && !heard())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const auto now = Clock::now();
            const Clock::time_point sent{Clock::duration(handedOver.load())};
            if (handedOver == 0 || now >= deadline) {
                std::printf("burst %2d: not heard\n", b + 1);
            } else {
                delays.push_back(std::chrono::duration<double, std::milli>(now - sent).count());
                std::printf("burst %2d: %6.1f ms\n", b + 1, delays.back());
            }
            std::this_thread::sleep_for(gap);
        }
        return delays;
    }

private:
    pa_simple* player = nullptr;
    std::thread playing;
    std::atomic<bool> done{false};
    std::atomic<int> requested{0};
    std::atomic<Clock::rep> handedOver{0};
};

// The screen column where the meter's waveform ends (the panel's edge follows), found on a
// row above the centre line while nothing plays; -1 when the window is not found.
int waveformRightEdge(QScreen& screen, int row)
{
    const QImage line = screen.grabWindow(0, 0, row, screen.size().width(), 1).toImage();
    int x = 0;
    while (x < line.width() && line.pixelColor(x, 0) != QColor(14, 14, 14))
        ++x;  // the waveform's background
    while (x < line.width() && line.pixelColor(x, 0) == QColor(14, 14, 14))
        ++x;
    return x < line.width() ? x - 1 : -1;
}

// End to end: from the burst handed to the server to its stroke on the screen, for bursts
// 200 ms apart and then for bursts each after long enough a silence for the meter to rest
// (its waveform empty of the last burst, its peak holds down).
struct ScreenDelays {
    std::vector<double> prompt, afterRest;
};

ScreenDelays toTheScreen(BurstPlayer& player, const std::string& server, int bursts, int argc, char** argv)
{
    MeterUnderXvfb running(server);
    if (!running.start())
        return {};
    qputenv("DISPLAY", running.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen& screen = *QGuiApplication::primaryScreen();
    // The window is centred: its waveform's upper half spans rows from 58 points above its middle.
    const int row = screen.size().height() / 2 - 40;
    const int edge = waveformRightEdge(screen, row);
    if (edge < 0) {
        std::fprintf(stderr, "the meter's waveform was not found on the screen\n");
        return {};
    }
    auto lit = [&] {
        const QImage pixels = screen.grabWindow(0, edge - 2, row, 3, 1).toImage();
        for (int x = 0; x < 3; ++x)
            if (pixels.pixelColor(x, 0).lightness() > 60)
                return true;
        return false;
    };
    std::printf("the running meter, to its waveform on the screen:\n");
    ScreenDelays delays{player.measure(bursts, [] {}, lit), {}};
    std::printf("the same, each burst after a rest:\n");
    std::this_thread::sleep_for(restingSilence);
    delays.afterRest = player.measure(std::min(bursts, 5), [] {}, lit, restingSilence);
    return delays;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const int bursts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // The kind of private server: the second argument, else SONVALE_SOUND_SERVER, else pulseaudio.
    if (argc > 2)
        setenv("SONVALE_SOUND_SERVER", argv[2], 1);
    const char* chosen = std::getenv("SONVALE_SOUND_SERVER");
    const std::string kind = chosen && *chosen ? chosen : "pulseaudio";
    char folderTemplate[] = "/tmp/sonvale-latency.XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    const std::string script = std::string(SONVALE_SOURCE_DIR) + "/scripts/sound-server";
    const std::string server = run(script + " start " + folder + " sonvale_main");
    if (server.empty()) {
        std::fprintf(stderr, "the private %s server did not start\n", kind.c_str());
        return 1;
    }

    std::vector<double> meterDelays, floorDelays;
    ScreenDelays screenDelays;
    {
        BurstPlayer player(server);
        if (player.ok()) {
            const std::shared_ptr<platform::SoundServer> soundServer = platform::connectToPulseServer(server);
            while (soundServer->model().defaultSink.empty())  // listed a moment after connecting
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto meter = std::make_shared<MeterEngine>();
            SystemAudioSource source(soundServer, soundServer->captureThread("sonvale.meter", true));
            source.start(meter);
            // Wait until the capture runs at its own pace (an idle null sink's first block is late).
            while (columns(*meter) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const int64_t first = columns(*meter);
            while (columns(*meter) == first)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::printf("the meter:\n");
            meterDelays = player.measure(
                bursts, [&] { meter->takePeaks(); }, [&] { return meter->takePeaks().first >= 0.05f; });
            source.stop();

            // Alone on the server, so that its short fragments do not speed up the meter's.
            MonitorRecorder bare(server, "sonvale_main.monitor", rate / 1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (!bare.failed()) {
                std::printf("a bare record stream of 1 ms fragments:\n");
                floorDelays = player.measure(
                    bursts, [&] { bare.meter().takePeaks(); }, [&] { return bare.meter().takePeaks().first >= 0.05f; });
            }
            screenDelays = toTheScreen(player, server, bursts, argc, argv);
        }
    }
    run(script + " stop " + folder);
    std::string remove = "rm -rf '" + folder + "'";
    std::system(remove.c_str());

    if (meterDelays.empty())
        return 1;
    std::printf("\ncapture latency on %s, median of %zu bursts: %.1f ms (min %.1f, max %.1f)\n", kind.c_str(),
                meterDelays.size(), median(meterDelays), *std::min_element(meterDelays.begin(), meterDelays.end()),
                *std::max_element(meterDelays.begin(), meterDelays.end()));
    if (!floorDelays.empty())
        std::printf("the server's and the player's own share (a bare 1 ms record stream): %.1f ms; the meter adds "
                    "%.1f ms\n",
                    median(floorDelays), median(meterDelays) - median(floorDelays));
    auto reportScreen = [](const char* what, const std::vector<double>& delays) {
        if (!delays.empty())
            std::printf("end to end, to the waveform's pixels on the screen%s: median %.1f ms (min %.1f, max %.1f)\n",
                        what, median(delays), *std::min_element(delays.begin(), delays.end()),
                        *std::max_element(delays.begin(), delays.end()));
    };
    reportScreen("", screenDelays.prompt);
    reportScreen(", after a rest", screenDelays.afterRest);
    return 0;
}
