#pragma once

#include <memory>
#include <string>

#include "platform/media/AudioFileReader.h"

namespace platform {

// A mono or stereo FLAC file, decoded by libFLAC on threads of their own, ahead of the caller:
// libFLAC decodes about twice as fast as FFmpeg, and ahead of the meter the decoding costs the
// measurement little time where cores are free.
//
// Nothing, and no error, for a file that is no native FLAC file or that has more channels
// (whose speakers its tags may restate): those are FFmpeg's. A file that starts as FLAC and
// cannot be read is a failure, with `error` saying why.
std::unique_ptr<AudioFileReader> openFlacFile(const std::string& path, std::string& error);

}  // namespace platform
