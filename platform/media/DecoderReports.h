#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// What FFmpeg's decoders and demuxers say of a file's damage while it is read (an Ogg page whose
// checksum fails, a frame that cannot be decoded), gathered for that file alone, in its own
// words. A reader's FFmpeg contexts carry its reports as their `opaque`, which the copies of
// the decoder's context its own threads decode with share: they are told from those threads as
// well as the reader's, at once.
class DecoderReports {
public:
    // Sends FFmpeg's log, for the whole process, to the reports of the context that says it;
    // nothing is printed (failures reach the caller as errors). Once is enough; more do no harm.
    static void listen();

    // What is said before the file is read (its probing: "Estimating duration from bitrate")
    // is of no damage to it, and is left out until this is called.
    void startReading() { reading.store(true, std::memory_order_relaxed); }

    // "FFmpeg reports: CRC mismatch! (4 times)": each message once, with how often it was said;
    // at most a few, then how many more there were.
    std::vector<std::string> warnings() const;

private:
    static void logged(void* context, int level, const char* format, va_list arguments);
    void add(const char* format, va_list arguments);

    static constexpr size_t mostMessages = 5;  // a file damaged throughout says the same in many ways
    std::atomic<bool> reading{false};
    mutable std::mutex mutex;  // guards what follows
    std::vector<std::pair<std::string, int>> messages;
    int others = 0;
};

}  // namespace platform
