#include "support/TonePlayer.h"

#include <pulse/simple.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t rate = 48000;

}  // namespace

TonePlayer::TonePlayer(std::string server, std::string sink, double frequency, double amplitude, double seconds,
                       std::string client)
    : TonePlayer(std::move(server), std::move(sink), sine(frequency, amplitude), seconds, std::move(client))
{
}

TonePlayer::TonePlayer(std::string server, std::string sink, Signal signal, double seconds, std::string client)
    : TonePlayer(std::move(server), std::move(sink), std::move(signal), seconds, Channels{}, std::move(client))
{
}

TonePlayer::TonePlayer(std::string server, std::string sink, Signal signal, double seconds, Channels channels,
                       std::string client)
    : thread(&TonePlayer::play, this, std::move(server), std::move(sink), std::move(signal), seconds,
             std::move(channels), std::move(client))
{
}

TonePlayer::Signal TonePlayer::sine(double frequency, double amplitude)
{
    return [frequency, amplitude](int64_t n) {
        return static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(n) / rate));
    };
}

TonePlayer::Signal TonePlayer::musicLike()
{
    return [noise = uint32_t{12345}](int64_t n) mutable {
        const double t = static_cast<double>(n) / rate;
        const double beat = std::fmod(t * 4.0, 1.0);
        const double envelope = 0.25 + 0.75 * std::exp(-6.0 * beat);
        double chord = 0.0;
        for (double f : {110.0, 220.0, 277.2, 329.6, 880.0, 2637.0})
            chord += std::sin(2.0 * M_PI * f * t) / (1.0 + f / 440.0);
        noise = noise * 1664525u + 1013904223u;
        const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.05;
        return static_cast<float>(0.5 * envelope * chord / 3.0 + hiss);
    };
}

TonePlayer::~TonePlayer()
{
    stopping = true;
    thread.join();
}

void TonePlayer::play(std::string server, std::string sink, Signal signal, double seconds, Channels channels,
                      std::string client)
{
    pa_channel_map map;
    if (!pa_channel_map_parse(&map, channels.map.c_str())) {
        failed_ = true;
        finished_ = true;
        return;
    }
    const size_t width = map.channels;
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, rate, map.channels};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    // 200 ms ahead: enough that a busy machine never lets the tone break up (a break is a
    // step, and a step overshoots the true peak).
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(200000, &sampleFormat));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(server.c_str(), client.c_str(), PA_STREAM_PLAYBACK, sink.c_str(), "tone",
                                      &sampleFormat, &map, &attributes, &error);
    if (!stream) {
        failed_ = true;
        finished_ = true;
        return;
    }
    const auto total = static_cast<int64_t>(seconds * rate);
    std::vector<float> chunk(width * 480, 0.0f);  // 10 ms
    for (int64_t at = 0; at < total && !stopping; at += 480) {
        for (size_t i = 0; i < 480; ++i) {
            const float v = signal(at + static_cast<int64_t>(i));
            for (size_t c = 0; c < width; ++c)
                if (channels.channel < 0 || c == static_cast<size_t>(channels.channel))
                    chunk[i * width + c] = v;
        }
        if (pa_simple_write(stream, chunk.data(), chunk.size() * sizeof(float), &error) < 0) {
            failed_ = true;
            break;
        }
    }
    if (stopping)
        pa_simple_flush(stream, &error);
    else if (pa_simple_drain(stream, &error) < 0)
        failed_ = true;
    pa_simple_free(stream);
    finished_ = true;
}
