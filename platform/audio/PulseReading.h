#pragma once

#include <pulse/pulseaudio.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform {

// One piece of a record stream as pa_stream_peek gives it, handed to `onData(samples, frames)`
// at most `fragmentFrames` frames at once; `data` null is a hole, where the server lost `bytes`
// of the stream: told to `onGap()` (once for holes in a row, `afterHole` saying the last piece
// was one), never metered as silence, as the audio on either side of it does not meet.
// Returns whether the piece was a hole.
template <typename OnData, typename OnGap>
bool handOn(const void* data, size_t bytes, uint32_t frameBytes, uint32_t fragmentFrames, bool afterHole,
            OnData& onData, OnGap& onGap)
{
    if (!data) {
        if (!afterHole)
            onGap();
        return true;
    }
    const uint32_t channels = frameBytes / sizeof(float);
    const auto* samples = static_cast<const float*>(data);
    auto frames = static_cast<uint32_t>(bytes / frameBytes);
    while (frames > 0) {
        const uint32_t piece = std::min(frames, std::max<uint32_t>(1, fragmentFrames));
        onData(samples, piece);
        samples += static_cast<size_t>(piece) * channels;
        frames -= piece;
    }
    return false;
}

// Hands on all that a record stream holds, with the server's own memory: a late callback finds
// more than a fragment waiting, and reads it all (see handOn).
template <typename OnData, typename OnGap>
void readFragments(pa_stream* stream, uint32_t frameBytes, uint32_t fragmentFrames, OnData&& onData, OnGap&& onGap)
{
    bool afterHole = false;
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        afterHole = handOn(data, bytes, frameBytes, fragmentFrames, afterHole, onData, onGap);
        pa_stream_drop(stream);
    }
}

// Best effort: an audio thread that may be raised is raised; one that may not runs as it is.
inline void raiseThisThread()
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -11);
}

}  // namespace platform
