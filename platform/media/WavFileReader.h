#pragma once

#include <memory>
#include <string>

#include "platform/media/AudioFileReader.h"

namespace platform {

// A plain mono or stereo WAV file (16-, 24- or 32-bit integer or 32-bit float samples, its
// length in its header), read straight from the file: no decoder library need be loaded.
//
// Nothing, and no error, for any other file, WAV files of other kinds among them: those are
// FFmpeg's.
std::unique_ptr<AudioFileReader> openWavFile(const std::string& path, std::string& error);

}  // namespace platform
