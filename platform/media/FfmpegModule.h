#pragma once

#include <string>

#include "platform/media/AudioFileReader.h"

// FFmpeg, with the hundred libraries it brings, lives in a module of its own that is loaded
// when a file first needs it: the live meter never does, nor a FLAC file, and each start
// spares loading them. The module has one entry point.
namespace platform {

constexpr const char* ffmpegModuleName = "libsonvale_ffmpeg.so";
constexpr const char* ffmpegModuleEntry = "sonvaleOpenFfmpegReader";

// Opens audio stream `stream` of the file at `path` as AudioFileReader::open does, `name` being
// the name it was given (its extension helps tell its format); null with `error` saying why,
// and `notAudio` set for a file that is no audio file.
using OpenFfmpegReader = AudioFileReader* (*)(const char* path, const char* name, int stream, std::string* error,
                                              bool* notAudio);

}  // namespace platform

extern "C" platform::AudioFileReader* sonvaleOpenFfmpegReader(const char* path, const char* name, int stream,
                                                              std::string* error, bool* notAudio);
