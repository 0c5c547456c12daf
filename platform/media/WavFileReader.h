#pragma once

#include <memory>
#include <string>

#include "platform/media/AudioFileReader.h"

namespace platform {

// A plain WAV file (8-, 16-, 24- or 32-bit integer or 32-bit float samples, its length in its
// header; mono, stereo, or more channels whose speakers its header names), read straight from
// the file: no decoder library need be loaded, and a file cut short is told by its header.
//
// Nothing, and no error, for any other file, WAV files of other kinds among them: those are
// FFmpeg's.
std::unique_ptr<AudioFileReader> openWavFile(const std::string& path, std::string& error);

}  // namespace platform
