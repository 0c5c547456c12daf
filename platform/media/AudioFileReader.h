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
    // What `stream` is to read where none is asked for: the file's main audio stream (the one
    // FFmpeg deems best, the first in a file of one).
    static constexpr int mainStream = -1;

    // Opens the file's audio stream `stream`, counted among its audio streams from 0 in the
    // order of the file (FFmpeg's `-map 0:a:N`), or its main one; nothing, with `error` saying
    // why, for a file that cannot be opened, holds no audio (or no stream `stream`) or has no
    // decoder here. Only a regular file is opened: anything else (a FIFO, a socket, a device)
    // is refused before it is, as it could block or change state. `notAudio`, when given,
    // tells whether the file is simply no audio file (empty, of no format known here, or
    // without audio, as a picture or a text), as against an audio file that cannot be read.
    static std::unique_ptr<AudioFileReader> open(const std::string& path, std::string& error,
                                                 bool* notAudio = nullptr, int stream = mainStream);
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

    // Which of the file's audio streams is read (counted as `open` counts them), and how many
    // it has.
    virtual int stream() const { return 0; }
    virtual int streamCount() const { return 1; }

    // Seconds of audio the stream's timestamps skip over between the frames decoded: what was
    // left out as damaged (an Ogg page whose checksum fails) within a stream that goes on. The
    // stream's stated length counts them; the frames read do not.
    virtual double skippedSeconds() const { return 0.0; }
    // What the decoder said of damage while the frames were read, in its own words, each once
    // with how often; a few at most.
    virtual std::vector<std::string> decoderWarnings() const { return {}; }

    // Replaces `frames` with the next decoded frames (interleaved); returns their count, 0 at
    // the end, −1 on a decoding failure, with `error` saying why.
    virtual int64_t read(std::vector<float>& frames, std::string& error) = 0;
};

// "it has no audio stream 2: it has 2 (0 and 1)": why a stream asked for cannot be read.
inline std::string noSuchStream(int asked, int count)
{
    const std::string which = count == 1   ? "one, stream 0"
                              : count == 2 ? "2 (0 and 1)"
                                           : std::to_string(count) + " (0 to " + std::to_string(count - 1) + ")";
    return "it has no audio stream " + std::to_string(asked) + ": it has " + which;
}

}  // namespace platform
