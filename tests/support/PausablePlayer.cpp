#include "support/PausablePlayer.h"

#include <pulse/pulseaudio.h>

#include <cmath>

namespace {

constexpr uint32_t rate = 48000;

void signalLoop(void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

}  // namespace

PausablePlayer::PausablePlayer(const std::string& server, const std::string& sink, const std::string& client,
                               double f, double a)
    : frequency(f), amplitude(a)
{
    loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(loop);
    pa_threaded_mainloop_lock(loop);
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), client.c_str());
    pa_context_set_state_callback(context, [](pa_context*, void* l) { signalLoop(l); }, loop);
    if (pa_context_connect(context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_context_state_t state;
        while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            pa_threaded_mainloop_wait(loop);
        if (state == PA_CONTEXT_READY) {
            const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate, 2};
            stream = pa_stream_new(context, "pausable", &format, nullptr);
            pa_stream_set_state_callback(stream, [](pa_stream*, void* l) { signalLoop(l); }, loop);
            pa_stream_set_write_callback(stream, &PausablePlayer::writable, this);
            // 100 ms ahead: a pause takes effect about that late, as in players.
            pa_buffer_attr attributes{};
            attributes.maxlength = static_cast<uint32_t>(-1);
            attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(100000, &format));
            attributes.prebuf = static_cast<uint32_t>(-1);
            attributes.minreq = static_cast<uint32_t>(-1);
            if (pa_stream_connect_playback(stream, sink.c_str(), &attributes, PA_STREAM_START_CORKED, nullptr,
                                           nullptr) >= 0) {
                pa_stream_state_t streamState;
                while ((streamState = pa_stream_get_state(stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(streamState))
                    pa_threaded_mainloop_wait(loop);
                ready_ = streamState == PA_STREAM_READY;
            }
        }
    }
    pa_threaded_mainloop_unlock(loop);
}

PausablePlayer::~PausablePlayer()
{
    pa_threaded_mainloop_lock(loop);
    if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

// The server asks for more of the sine.
void PausablePlayer::writable(pa_stream* s, size_t bytes, void* userdata)
{
    auto* self = static_cast<PausablePlayer*>(userdata);
    void* data = nullptr;
    size_t room = bytes;
    if (pa_stream_begin_write(s, &data, &room) < 0 || !data)
        return;
    auto* samples = static_cast<float*>(data);
    const size_t frames = room / (2 * sizeof(float));
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(self->next++) / rate;
        const auto v = static_cast<float>(self->amplitude * std::sin(2.0 * M_PI * self->frequency * t));
        samples[2 * i] = v;
        samples[2 * i + 1] = v;
    }
    pa_stream_write(s, data, frames * 2 * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}

bool PausablePlayer::cork(bool paused)
{
    if (!ready_)
        return false;
    struct Done {
        pa_threaded_mainloop* loop;
        bool answered = false;
        bool ok = false;
    } done{loop};
    pa_threaded_mainloop_lock(loop);
    pa_operation* operation = pa_stream_cork(
        stream, paused ? 1 : 0,
        [](pa_stream*, int success, void* userdata) {
            auto* d = static_cast<Done*>(userdata);
            d->answered = true;
            d->ok = success != 0;
            signalLoop(d->loop);
        },
        &done);
    if (operation) {
        while (!done.answered && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        pa_operation_unref(operation);
    }
    pa_threaded_mainloop_unlock(loop);
    return done.ok;
}
