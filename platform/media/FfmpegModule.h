#pragma once

#include <string>

#include "platform/media/AudioFileReader.h"

// FFmpeg, with the hundred libraries it brings, lives in a module of its own that is loaded
// when a file first needs it: the live meter never does, nor a FLAC file, and each start
// spares loading them. The module has one entry point.
namespace platform {

constexpr const char* ffmpegModuleName = "libsonvale_ffmpeg.so";
constexpr const char* ffmpegModuleEntry = "sonvaleOpenFfmpegReader";

// Opens `path` as AudioFileReader::open does; null with `error` saying why.
using OpenFfmpegReader = AudioFileReader* (*)(const char* path, std::string* error);

}  // namespace platform

extern "C" platform::AudioFileReader* sonvaleOpenFfmpegReader(const char* path, std::string* error);
