#include "platform/media/DecoderReports.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cctype>
#include <cstdio>

namespace platform {

void DecoderReports::listen()
{
    static const bool listening = (av_log_set_callback(logged), true);
    (void)listening;
}

// FFmpeg's warnings are left out: whole files draw them too ("Could not update timestamps for
// discarded samples" at the end of every Ogg Vorbis file), while what it says of damage it says
// as an error.
void DecoderReports::logged(void* context, int level, const char* format, va_list arguments)
{
    if (!context || level > AV_LOG_ERROR)
        return;
    // Whatever FFmpeg logs for begins with its class.
    const AVClass* kind = *static_cast<const AVClass* const*>(context);
    void* reports = kind == avcodec_get_class()    ? static_cast<AVCodecContext*>(context)->opaque
                    : kind == avformat_get_class() ? static_cast<AVFormatContext*>(context)->opaque
                                                   : nullptr;
    if (reports)
        static_cast<DecoderReports*>(reports)->add(format, arguments);
}

void DecoderReports::add(const char* format, va_list arguments)
{
    if (!reading.load(std::memory_order_relaxed))
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message(text);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
        message.pop_back();
    if (message.empty())
        return;
    std::lock_guard guard(mutex);
    for (auto& [said, times] : messages)
        if (said == message) {
            times += 1;
            return;
        }
    if (messages.size() < mostMessages)
        messages.emplace_back(message, 1);
    else
        others += 1;
}

std::vector<std::string> DecoderReports::warnings() const
{
    std::lock_guard guard(mutex);
    std::vector<std::string> lines;
    for (const auto& [said, times] : messages)
        lines.push_back("FFmpeg reports: " + said + (times > 1 ? " (" + std::to_string(times) + " times)" : ""));
    if (others > 0)
        lines.push_back("FFmpeg reports " + std::to_string(others) +
                        (others == 1 ? " more problem" : " more problems"));
    return lines;
}

}  // namespace platform
