#include "support/TonePlayer.h"

#include <pulse/simple.h>

#include <cmath>
#include <vector>

TonePlayer::TonePlayer(std::string server, std::string sink, double frequency, double amplitude, double seconds)
    : thread(&TonePlayer::play, this, std::move(server), std::move(sink), frequency, amplitude, seconds)
{
}

TonePlayer::~TonePlayer()
{
    stopping = true;
    thread.join();
}

void TonePlayer::play(std::string server, std::string sink, double frequency, double amplitude, double seconds)
{
    constexpr uint32_t rate = 48000;
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, rate, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    // 200 ms ahead: enough that a busy machine never lets the tone break up (a break is a
    // step, and a step overshoots the true peak).
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(200000, &sampleFormat));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(server.c_str(), "Sonvale tests", PA_STREAM_PLAYBACK, sink.c_str(), "tone",
                                      &sampleFormat, nullptr, &attributes, &error);
    if (!stream) {
        failed_ = true;
        return;
    }
    const auto total = static_cast<int64_t>(seconds * rate);
    std::vector<float> chunk(2 * 480);  // 10 ms
    for (int64_t at = 0; at < total && !stopping; at += 480) {
        for (int64_t i = 0; i < 480; ++i) {
            const auto v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(at + i) / rate));
            chunk[static_cast<size_t>(2 * i)] = v;
            chunk[static_cast<size_t>(2 * i + 1)] = v;
        }
        if (pa_simple_write(stream, chunk.data(), chunk.size() * sizeof(float), &error) < 0) {
            failed_ = true;
            break;
        }
    }
    if (stopping)
        pa_simple_flush(stream, &error);
    else
        pa_simple_drain(stream, &error);
    pa_simple_free(stream);
}
