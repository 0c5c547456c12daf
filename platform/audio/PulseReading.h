#pragma once

#include <pulse/pulseaudio.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace platform {

// Hands what a record stream holds to `onData(samples, frames)`, 32-bit float interleaved, at
// most `fragmentFrames` frames at once, with the server's own memory. A hole in the stream (no
// data, only a length) is dropped, not metered as silence; a late callback may find more than a
// fragment waiting, handed on in pieces.
template <typename OnData>
void readFragments(pa_stream* stream, uint32_t frameBytes, uint32_t fragmentFrames, OnData&& onData)
{
    const uint32_t channels = frameBytes / sizeof(float);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        if (data) {
            const auto* samples = static_cast<const float*>(data);
            auto frames = static_cast<uint32_t>(bytes / frameBytes);
            while (frames > 0) {
                const uint32_t piece = std::min(frames, std::max<uint32_t>(1, fragmentFrames));
                onData(samples, piece);
                samples += static_cast<size_t>(piece) * channels;
                frames -= piece;
            }
        }
        pa_stream_drop(stream);
    }
}

// Best effort: an audio thread that may be raised is raised; one that may not runs as it is.
inline void raiseThisThread()
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -11);
}

}  // namespace platform
