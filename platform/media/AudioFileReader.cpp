#include "platform/media/AudioFileReader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// An open file, closed when it goes.
struct Descriptor {
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    operator int() const { return fd; }
    const int fd;
};

}  // namespace

std::unique_ptr<AudioFileReader> AudioFileReader::open(const std::string& path, std::string& error, bool* notAudio,
                                                       int stream)
{
    bool noAudio = false;
    if (!notAudio)
        notAudio = &noAudio;
    *notAudio = false;
    auto failed = [&](const std::string& why) {
        error = why;
        return nullptr;
    };
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        return failed(std::string("cannot read: ") + std::strerror(errno));
    if (S_ISDIR(named.st_mode))
        return failed("it is a folder");
    if (!S_ISREG(named.st_mode))
        return failed("not a regular file");
    const Descriptor fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (fd < 0)
        return failed(std::string("cannot read: ") + std::strerror(errno));
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev)
        return failed("not a regular file");
    if (opened.st_size == 0) {
        *notAudio = true;
        return failed("an empty file");
    }

    // The readers open the very file checked, by its descriptor's name, never the path again:
    // what is found there now may be another file. Each reader opens it anew (a decoder of
    // its own reads at its own place), all before `open` returns.
    static const bool descriptorsNamed = ::access("/proc/self/fd", F_OK) == 0;
    const std::string file = descriptorsNamed ? "/proc/self/fd/" + std::to_string(fd) : path;

    // The common plain files are read without FFmpeg, faster and without loading it. They hold
    // one audio stream.
    std::unique_ptr<AudioFileReader> plain = openWavFile(file, error);
    if (!plain && error.empty())
        plain = openFlacFile(file, error);
    if (plain && stream > 0)
        return failed(noSuchStream(stream, 1));
    if (plain || !error.empty())
        return plain;
    const OpenFfmpegReader openWithFfmpeg = ffmpegEntry(error);
    if (!openWithFfmpeg)
        return failed("the decoders cannot be loaded: " + error);
    return std::unique_ptr<AudioFileReader>(openWithFfmpeg(file.c_str(), path.c_str(), stream, &error, notAudio));
}

}  // namespace platform
