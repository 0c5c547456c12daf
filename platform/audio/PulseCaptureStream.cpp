#include "platform/audio/PulseCaptureStream.h"

#include <algorithm>

#include "platform/audio/AudioFailure.h"
#include "platform/audio/PulseReading.h"

namespace platform {

namespace {

bool settled(pa_stream_state_t state)
{
    return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

// A sink's monitor. Recording one must not keep the output awake when nothing plays (the
// server then suspends it, as it would without the meter); a microphone's stream keeps its
// device running, or there would be nothing to meter.
bool isMonitor(const std::string& source)
{
    const std::string suffix = ".monitor";
    return source.size() > suffix.size() && source.compare(source.size() - suffix.size(), suffix.size(), suffix) == 0;
}


}  // namespace

PulseCaptureStream::PulseCaptureStream(std::string server, std::string threadName, bool raise)
    : PulseCaptureStream(std::make_shared<PulseConnection>(std::move(server), std::move(threadName)), raise)
{
}

PulseCaptureStream::PulseCaptureStream(std::shared_ptr<PulseConnection> on, bool raise)
    : shared(std::move(on)), connection(*shared), raisePriority(raise)
{
}

PulseCaptureStream::~PulseCaptureStream()
{
    stop();
}

OSStatus PulseCaptureStream::start(const std::string& source, const Format& format, DataCallback callback,
                                   uint32_t monitoredStream)
{
    auto fail = [](OSStatus status, std::string why) {
        noteServerError(status, std::move(why));
        return status;
    };

    if (const OSStatus connected = connection.ensureReady(); connected != noErr)
        return connected;  // the connection noted why

    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32NE, format.rate, static_cast<uint8_t>(format.channels)};
    if (!pa_sample_spec_valid(&sampleFormat))
        return kAudioDeviceUnsupportedFormatError;
    {
        PulseConnection::Lock lock(connection);
        if (!connection.isReady())  // lost since it was found ready
            return fail(kAudioHardwareNotRunningError, "the connection was lost");
        dropStreamLocked();
        onData = std::move(callback);
        frameBytes = static_cast<uint32_t>(pa_frame_size(&sampleFormat));
        fragmentFrames = std::max<uint32_t>(1, format.fragmentFrames);
        stream = pa_stream_new(connection.context(), "Sonvale meter", &sampleFormat, nullptr);
        if (!stream)
            return fail(kAudioHardwareUnspecifiedError, pa_strerror(pa_context_errno(connection.context())));
        {
            std::lock_guard guard(connection.mutex());
            state = PA_STREAM_UNCONNECTED;
        }
        pa_stream_set_state_callback(stream, &PulseCaptureStream::stateChanged, this);
        pa_stream_set_read_callback(stream, &PulseCaptureStream::readable, this);
        pa_stream_set_suspended_callback(stream, &PulseCaptureStream::suspendedChanged, this);
        suspended_ = false;
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.fragsize = format.fragmentFrames * frameBytes;
        // The stream belongs to this source: if it goes, the stream ends rather than moving.
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (isMonitor(source))
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
        if (monitoredStream != PA_INVALID_INDEX && pa_stream_set_monitor_stream(stream, monitoredStream) < 0) {
            const std::string why = pa_strerror(pa_context_errno(connection.context()));
            dropStreamLocked();
            return fail(kAudioHardwareBadDeviceError, why);
        }
        if (pa_stream_connect_record(stream, source.c_str(), &attributes, flags) < 0) {
            const std::string why = pa_strerror(pa_context_errno(connection.context()));
            dropStreamLocked();
            return fail(kAudioHardwareBadDeviceError, why);
        }
    }

    const bool answered = connection.waitFor([this] { return settled(state); });
    PulseConnection::Lock lock(connection);
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY)
        return noErr;
    const std::string why = answered ? pa_strerror(pa_context_errno(connection.context()))
                                     : "no answer within " + std::to_string(2 * pulseTimeout.count()) + " ms";
    dropStreamLocked();
    return fail(answered ? kAudioHardwareBadDeviceError : kAudioHardwareNotRunningError, why);
}

void PulseCaptureStream::stop()
{
    PulseConnection::Lock lock(connection);
    dropStreamLocked();
}

// On PipeWire the fragment is also the stream's latency request. Where it is the shortest in
// the graph, a shorter one shrinks the graph's quantum, and PipeWire 0.3 breaks what the
// output's monitor carries for a few milliseconds as it does so: every recorder of the
// monitor sees the same break, not this stream alone. A longer one is taken without a
// break. That is why the meter shrinks it only when more of itself comes on screen, never
// when sound returns.
void PulseCaptureStream::setDeliveryFrames(uint32_t frames)
{
    PulseConnection::Lock lock(connection);
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.fragsize = std::max<uint32_t>(1, frames) * frameBytes;
    if (pa_operation* operation = pa_stream_set_buffer_attr(stream, &attributes, nullptr, nullptr))
        pa_operation_unref(operation);  // nothing waits for the answer
}

void PulseCaptureStream::dropStreamLocked()
{
    if (!stream)
        return;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

void PulseCaptureStream::stateChanged(pa_stream* s, void* userdata)
{
    auto* self = static_cast<PulseCaptureStream*>(userdata);
    const pa_stream_state_t now = pa_stream_get_state(s);
    if (now == PA_STREAM_READY && self->raisePriority)
        raiseThisThread();
    // A stream that failed or ended is lost, not asleep.
    self->suspended_ = now == PA_STREAM_READY && pa_stream_is_suspended(s) == 1;
    {
        std::lock_guard guard(self->connection.mutex());
        self->state = now;
    }
    self->connection.notify();
}

void PulseCaptureStream::suspendedChanged(pa_stream* s, void* userdata)
{
    static_cast<PulseCaptureStream*>(userdata)->suspended_ = pa_stream_is_suspended(s) == 1;
}

void PulseCaptureStream::readable(pa_stream* s, size_t, void* userdata)
{
    auto* self = static_cast<PulseCaptureStream*>(userdata);
    readFragments(s, self->frameBytes, self->fragmentFrames, self->onData);
}

}  // namespace platform
