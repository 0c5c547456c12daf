#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ChannelLayout.h"

namespace platform {

// The audio of a file (any format FFmpeg reads, the audio stream of a video too), decoded at
// its own sample rate and channel layout as interleaved 32-bit float, a piece at a time: the
// file is never held whole.
class AudioFileReader {
public:
    // Opens the file's main audio stream; nothing, with `error` saying why, for a file that
    // cannot be opened, holds no audio or has no decoder here. Only a regular file is opened:
    // anything else (a FIFO, a socket, a device) is refused before it is, as it could block
    // or change state. `notAudio`, when given, tells whether the file is simply no audio file
    // (empty, of no format known here, or without audio, as a picture or a text), as against
    // an audio file that cannot be read.
    static std::unique_ptr<AudioFileReader> open(const std::string& path, std::string& error,
                                                 bool* notAudio = nullptr);
    virtual ~AudioFileReader() = default;

    virtual double sampleRate() const = 0;
    // The loudspeaker of each channel, in order, as the file names them. Where the file names
    // none (`layoutStated` false) they are all Loudspeaker::unknown, one per channel.
    virtual const std::vector<Loudspeaker>& speakers() const = 0;
    virtual bool layoutStated() const = 0;
    // The stream's length as the file states it, in seconds; 0 when it states none.
    virtual double statedDuration() const = 0;
    // Whether that length is the file's own word (a header, timestamps) rather than a guess
    // from the bit rate: a file that decodes much shorter than an exact length was cut short.
    virtual bool durationIsExact() const = 0;

    // Replaces `frames` with the next decoded frames (interleaved); returns their count, 0 at
    // the end, −1 on a decoding failure, with `error` saying why.
    virtual int64_t read(std::vector<float>& frames, std::string& error) = 0;
};

}  // namespace platform
