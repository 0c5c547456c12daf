#include "platform/media/FfmpegModule.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/parseutils.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string_view>

#include "platform/media/DecoderReports.h"

namespace platform {

namespace {

std::string describe(int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return text;
}

Loudspeaker speakerOf(AVChannel channel)
{
    switch (channel) {
    case AV_CHAN_FRONT_LEFT: return Loudspeaker::frontLeft;
    case AV_CHAN_FRONT_RIGHT: return Loudspeaker::frontRight;
    case AV_CHAN_FRONT_CENTER: return Loudspeaker::frontCentre;
    case AV_CHAN_LOW_FREQUENCY: return Loudspeaker::lowFrequency;
    case AV_CHAN_BACK_LEFT: return Loudspeaker::backLeft;
    case AV_CHAN_BACK_RIGHT: return Loudspeaker::backRight;
    case AV_CHAN_FRONT_LEFT_OF_CENTER: return Loudspeaker::frontLeftOfCentre;
    case AV_CHAN_FRONT_RIGHT_OF_CENTER: return Loudspeaker::frontRightOfCentre;
    case AV_CHAN_BACK_CENTER: return Loudspeaker::backCentre;
    case AV_CHAN_SIDE_LEFT: return Loudspeaker::sideLeft;
    case AV_CHAN_SIDE_RIGHT: return Loudspeaker::sideRight;
    case AV_CHAN_TOP_CENTER: return Loudspeaker::topCentre;
    case AV_CHAN_TOP_FRONT_LEFT: return Loudspeaker::topFrontLeft;
    case AV_CHAN_TOP_FRONT_CENTER: return Loudspeaker::topFrontCentre;
    case AV_CHAN_TOP_FRONT_RIGHT: return Loudspeaker::topFrontRight;
    case AV_CHAN_TOP_BACK_LEFT: return Loudspeaker::topBackLeft;
    case AV_CHAN_TOP_BACK_CENTER: return Loudspeaker::topBackCentre;
    case AV_CHAN_TOP_BACK_RIGHT: return Loudspeaker::topBackRight;
    case AV_CHAN_STEREO_LEFT: return Loudspeaker::frontLeft;  // a downmix pair plays in front
    case AV_CHAN_STEREO_RIGHT: return Loudspeaker::frontRight;
    case AV_CHAN_WIDE_LEFT: return Loudspeaker::wideLeft;
    case AV_CHAN_WIDE_RIGHT: return Loudspeaker::wideRight;
    case AV_CHAN_SURROUND_DIRECT_LEFT: return Loudspeaker::surroundDirectLeft;
    case AV_CHAN_SURROUND_DIRECT_RIGHT: return Loudspeaker::surroundDirectRight;
    case AV_CHAN_LOW_FREQUENCY_2: return Loudspeaker::lowFrequency2;
    case AV_CHAN_TOP_SIDE_LEFT: return Loudspeaker::topSideLeft;
    case AV_CHAN_TOP_SIDE_RIGHT: return Loudspeaker::topSideRight;
    case AV_CHAN_BOTTOM_FRONT_CENTER: return Loudspeaker::bottomFrontCentre;
    case AV_CHAN_BOTTOM_FRONT_LEFT: return Loudspeaker::bottomFrontLeft;
    case AV_CHAN_BOTTOM_FRONT_RIGHT: return Loudspeaker::bottomFrontRight;
    default: return Loudspeaker::unknown;
    }
}

// The length the audio stream states of its own, in seconds; 0 where it states none. Never the
// container's: a film's audio may well end before its pictures, and is no shorter for it. A
// Matroska file states each track's length in a tag of the track's own.
double statedLength(const AVStream& audio, const AVFormatContext& format)
{
    if (audio.duration > 0 && audio.time_base.num > 0 && audio.time_base.den > 0)
        return static_cast<double>(audio.duration) * av_q2d(audio.time_base);
    const AVDictionaryEntry* tag = av_dict_get(audio.metadata, "DURATION", nullptr, 0);
    int64_t microseconds = 0;
    if (tag && std::string_view(format.iformat->name).find("matroska") != std::string_view::npos &&
        av_parse_time(&microseconds, tag->value, 1) == 0 && microseconds > 0)
        return static_cast<double>(microseconds) / AV_TIME_BASE;
    return 0.0;
}

class FfmpegReader : public AudioFileReader {
public:
    // Also cleans up after an open that stopped halfway: the pointers start null, and FFmpeg's
    // free functions accept that. The input is closed after the format context, which reads
    // through it and, with custom I/O set, leaves closing it to us.
    ~FfmpegReader() override
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        avio_closep(&input);
        av_channel_layout_uninit(&layout);
    }

    // Reads the file at `path`; `name` is only a hint to its format, and nothing the file says
    // can make FFmpeg open anything but local files (a playlist naming a web address).
    bool open(const std::string& path, const std::string& name, int asked, std::string& error, bool& notAudio)
    {
        int status = avio_open2(&input, ("file:" + path).c_str(), AVIO_FLAG_READ, nullptr, nullptr);
        if (status < 0)
            return fail(error, "cannot read: " + describe(status));
        format = avformat_alloc_context();
        if (!format)
            return fail(error, "out of memory");
        format->pb = input;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->opaque = &reports;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        status = avformat_open_input(&format, name.c_str(), nullptr, &options);
        av_dict_free(&options);
        // The file itself is open and readable: a failure but these is about what it holds.
        if (status == AVERROR(EIO) || status == AVERROR(ENOMEM))
            return fail(error, "cannot read: " + describe(status));
        if (status < 0) {
            notAudio = true;
            return fail(error, "not an audio file");
        }
        if ((status = avformat_find_stream_info(format, nullptr)) < 0)
            return fail(error, "its streams cannot be read: " + describe(status));
        // The audio streams as -map 0:a:N counts them. One that states no sample rate or
        // channels is none, as FFmpeg's choice of the main stream deems it (noise read as a
        // header is no audio file).
        std::vector<int> audioStreams;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* stated = format->streams[i]->codecpar;
            const bool readable = stated->sample_rate > 0 && stated->ch_layout.nb_channels > 0;
            if (stated->codec_type == AVMEDIA_TYPE_AUDIO && readable)
                audioStreams.push_back(static_cast<int>(i));
        }
        if (audioStreams.empty()) {
            notAudio = true;
            return fail(error, "not an audio file: no audio in it");
        }
        streams = static_cast<int>(audioStreams.size());
        if (asked >= streams)
            return fail(error, noSuchStream(asked, streams));
        const AVCodec* decoder = nullptr;
        if (asked >= 0) {
            index = audioStreams[static_cast<size_t>(asked)];
            decoder = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        } else {
            index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        }
        if (index < 0 || !decoder)
            return fail(error, "no decoder for its audio here");
        ordinal = static_cast<int>(std::find(audioStreams.begin(), audioStreams.end(), index) - audioStreams.begin());
        codec = avcodec_alloc_context3(decoder);
        const AVStream* audio = format->streams[index];
        if (!codec || avcodec_parameters_to_context(codec, audio->codecpar) < 0)
            return fail(error, "its audio parameters cannot be read");
        // The decoder's own threads run ahead of the caller, which meters meanwhile.
        codec->thread_count = 0;
        codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        codec->opaque = &reports;  // before it opens: its threads' copies of it are made then
        timeBase = av_q2d(audio->time_base);
        if ((status = avcodec_open2(codec, decoder, nullptr)) < 0)
            return fail(error, "its audio cannot be decoded: " + describe(status));
        if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
            return fail(error, "its audio states no sample rate or channels");

        // A layout that names no loudspeakers is decoded as it comes; the meter takes the
        // usual layout for its channel count.
        // (The converter is given FFmpeg's usual layout for it, which changes no sample.)
        stated = codec->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC;
        if (stated)
            av_channel_layout_copy(&layout, &codec->ch_layout);
        else
            av_channel_layout_default(&layout, codec->ch_layout.nb_channels);
        for (int c = 0; c < layout.nb_channels; ++c)
            channelSpeakers.push_back(stated ? speakerOf(av_channel_layout_channel_from_index(
                                                   &layout, static_cast<unsigned>(c)))
                                             : Loudspeaker::unknown);
        duration = statedLength(*audio, *format);

        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!packet || !frame)
            return fail(error, "out of memory");
        reports.startReading();
        return true;
    }

    double sampleRate() const override { return codec->sample_rate; }
    const std::vector<Loudspeaker>& speakers() const override { return channelSpeakers; }
    bool layoutStated() const override { return stated; }
    double statedDuration() const override { return duration; }
    bool durationIsExact() const override { return format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE; }
    int stream() const override { return ordinal; }
    int streamCount() const override { return streams; }
    double skippedSeconds() const override { return skipped; }
    std::vector<std::string> decoderWarnings() const override { return reports.warnings(); }

    int64_t read(std::vector<float>& frames, std::string& error) override
    {
        for (;;) {
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0)
                return convert(frames, error);
            if (received == AVERROR_EOF)
                return 0;
            if (received != AVERROR(EAGAIN))
                return failed(error, describe(received));
            if (ended)
                return 0;
            // The decoder wants more: the next packet of our stream, or the end.
            const int status = av_read_frame(format, packet);
            if (status == AVERROR_EOF) {
                ended = true;
                avcodec_send_packet(codec, nullptr);  // drains what the decoder holds
                continue;
            }
            if (status < 0)
                return failed(error, describe(status));
            const bool ours = packet->stream_index == index;
            const int sent = ours ? avcodec_send_packet(codec, packet) : 0;
            av_packet_unref(packet);
            // A damaged packet is a decoding failure, not the end.
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return failed(error, describe(sent));
        }
    }

private:
    // Returns false, so that `open` can report and leave in one statement.
    bool fail(std::string& error, const std::string& why)
    {
        error = why;
        return false;
    }
    // The same for `read`, whose failure value is −1; 0 would mean the end.
    int64_t failed(std::string& error, const std::string& why)
    {
        error = why;
        return -1;
    }

    // Where the frame starts past the end of the one before, the stream skipped what lay
    // between (a damaged page left out). Timestamps in milliseconds (Matroska's) round each
    // frame's start by up to half of one: only a gap wider than that is a gap.
    void noteGap()
    {
        if (frame->best_effort_timestamp == AV_NOPTS_VALUE) {
            expectedStart.reset();
            return;
        }
        const double start = static_cast<double>(frame->best_effort_timestamp) * timeBase;
        if (expectedStart && start - *expectedStart > std::max(0.002, 2 * timeBase))
            skipped += start - *expectedStart;
        expectedStart = start + static_cast<double>(frame->nb_samples) / codec->sample_rate;
    }

    // The decoded frame as interleaved float at its own rate and layout.
    int64_t convert(std::vector<float>& frames, std::string& error)
    {
        if (frame->ch_layout.nb_channels != layout.nb_channels || frame->sample_rate != codec->sample_rate)
            return failed(error, "its audio changes format midway");
        noteGap();
        if (!resampler) {
            const int status = swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLT, codec->sample_rate,
                                                   &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                                                   frame->sample_rate, 0, nullptr);
            if (status < 0 || swr_init(resampler) < 0)
                return failed(error, "its samples cannot be converted");
        }
        const auto channels = static_cast<size_t>(layout.nb_channels);
        frames.resize(static_cast<size_t>(frame->nb_samples) * channels);
        auto* out = reinterpret_cast<uint8_t*>(frames.data());
        const int converted = swr_convert(resampler, &out, frame->nb_samples,
                                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        av_frame_unref(frame);
        if (converted < 0)
            return failed(error, describe(converted));
        frames.resize(static_cast<size_t>(converted) * channels);
        return converted;
    }

    DecoderReports reports;  // first made and last gone: the contexts below tell it to the end
    AVIOContext* input = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVChannelLayout layout{};
    int index = -1;   // of our stream, as the format counts all of them
    int ordinal = 0;  // among the audio streams
    int streams = 0;
    double timeBase = 0.0;
    std::optional<double> expectedStart;  // of the next frame, seconds
    double skipped = 0.0;
    bool ended = false;
    double duration = 0.0;
    std::vector<Loudspeaker> channelSpeakers;
    bool stated = true;
};

}  // namespace

}  // namespace platform

extern "C" platform::AudioFileReader* sonvaleOpenFfmpegReader(const char* path, const char* name, int stream,
                                                              std::string* error, bool* notAudio)
{
    platform::DecoderReports::listen();
    auto reader = std::make_unique<platform::FfmpegReader>();
    if (!reader->open(path, name, stream, *error, *notAudio))
        return nullptr;
    return reader.release();
}
