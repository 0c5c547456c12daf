#include "platform/media/AudioFileReader.h"

#include <dlfcn.h>

#include <filesystem>
#include <vector>

#include "platform/media/FfmpegModule.h"
#include "platform/media/FlacFileReader.h"
#include "platform/media/WavFileReader.h"

namespace platform {

namespace {

// Where the FFmpeg module may be: in the installed meter's library folder, or in the lib
// folder of the build tree beside the program (the meter) or above it (a test, a benchmark).
// Only these places, never a search path: no other library can pass for it.
std::vector<std::filesystem::path> ffmpegModulePlaces()
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
        return {};
    const std::filesystem::path folder = program.parent_path();
    return {folder / SONVALE_MODULE_FROM_METER / ffmpegModuleName, folder / "lib" / ffmpegModuleName,
            folder.parent_path() / "lib" / ffmpegModuleName};
}

// The FFmpeg module's entry point, loaded once and kept for the process's life; null, with
// `why` saying why, where the module cannot be loaded.
OpenFfmpegReader ffmpegEntry(std::string& why)
{
    static std::string failure;
    static const OpenFfmpegReader entry = []() -> OpenFfmpegReader {
        failure = std::string(ffmpegModuleName) + " is not installed beside the meter";
        for (const std::filesystem::path& place : ffmpegModulePlaces()) {
            std::error_code absent;
            if (!std::filesystem::exists(place, absent))
                continue;
            void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                failure = dlerror();
                return nullptr;
            }
            auto* found = reinterpret_cast<OpenFfmpegReader>(dlsym(module, ffmpegModuleEntry));
            if (!found)
                failure = dlerror();
            return found;
        }
        return nullptr;
    }();
    why = failure;
    return entry;
}

}  // namespace

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::string& path, std::string& error)
{
    // The common plain files are read without FFmpeg, faster and without loading it.
    if (std::unique_ptr<AudioFileReader> wav = openWavFile(path, error); wav || !error.empty())
        return wav;
    if (std::unique_ptr<AudioFileReader> flac = openFlacFile(path, error); flac || !error.empty())
        return flac;
    const OpenFfmpegReader openWithFfmpeg = ffmpegEntry(error);
    if (!openWithFfmpeg) {
        error = "the decoders cannot be loaded: " + error;
        return nullptr;
    }
    return std::unique_ptr<AudioFileReader>(openWithFfmpeg(path.c_str(), &error));
}

}  // namespace platform
