#include "support/PausedStream.h"

#include <pulse/pulseaudio.h>

namespace {

void signalLoop(pa_threaded_mainloop* loop)
{
    pa_threaded_mainloop_signal(loop, 0);
}

}  // namespace

PausedStream::PausedStream(const std::string& server, const std::string& sink, const std::string& client)
{
    loop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(loop);
    pa_threaded_mainloop_lock(loop);
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), client.c_str());
    pa_context_set_state_callback(
        context, [](pa_context*, void* l) { signalLoop(static_cast<pa_threaded_mainloop*>(l)); }, loop);
    if (pa_context_connect(context, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_context_state_t state;
        while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
            pa_threaded_mainloop_wait(loop);
        if (state == PA_CONTEXT_READY) {
            const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, 48000, 2};
            stream = pa_stream_new(context, "paused", &format, nullptr);
            pa_stream_set_state_callback(
                stream, [](pa_stream*, void* l) { signalLoop(static_cast<pa_threaded_mainloop*>(l)); }, loop);
            if (pa_stream_connect_playback(stream, sink.c_str(), nullptr, PA_STREAM_START_CORKED, nullptr, nullptr) >=
                0) {
                pa_stream_state_t streamState;
                while ((streamState = pa_stream_get_state(stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(streamState))
                    pa_threaded_mainloop_wait(loop);
                ready_ = streamState == PA_STREAM_READY;
            }
        }
    }
    pa_threaded_mainloop_unlock(loop);
}

PausedStream::~PausedStream()
{
    pa_threaded_mainloop_lock(loop);
    if (stream) {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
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
