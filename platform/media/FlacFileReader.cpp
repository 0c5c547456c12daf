#include "platform/media/FlacFileReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// What libFLAC's statuses mean, in words.
std::string damageIn(FLAC__StreamDecoderErrorStatus status)
{
    switch (status) {
    case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
        return "damaged: the FLAC decoder lost its way in the frames";
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
        return "damaged: a FLAC frame's header is corrupt";
    case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
        return "damaged: a FLAC frame fails its checksum";
    case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
        return "damaged: the FLAC stream cannot be parsed";
    default:
        return std::string("damaged: ") + FLAC__StreamDecoderErrorStatusString[status];
    }
}

std::string problemIn(FLAC__StreamDecoderState state)
{
    switch (state) {
    case FLAC__STREAM_DECODER_SEEK_ERROR:
        return "the FLAC decoder cannot find its place in it";
    case FLAC__STREAM_DECODER_MEMORY_ALLOCATION_ERROR:
        return "out of memory";
    case FLAC__STREAM_DECODER_END_OF_STREAM:
        return "it ends early";
    default:
        return std::string("the FLAC decoder stopped (") + FLAC__StreamDecoderStateString[state] + ")";
    }
}

bool startsAsFlac(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    return file.read(magic, sizeof magic) && std::memcmp(magic, "fLaC", sizeof magic) == 0;
}

// Two decoders of the same file take turns, chunk by chunk, each on a thread of its own, a
// chunk ahead of the reader: decoding costs the measurement little time where cores are free.
// A file of unknown length, or a short one, is one chunk for one decoder.
class FlacReader : public AudioFileReader {
public:
    static constexpr int64_t pieceFrames = 32768;       // handed over at a time (less at a chunk's end)
    static constexpr int64_t chunkFrames = 8 * pieceFrames;  // a decoder's turn: 5.5 s at 48 kHz
    static constexpr size_t piecesAhead = chunkFrames / pieceFrames + 1;  // a whole chunk can wait

    ~FlacReader() override
    {
        {
            std::lock_guard guard(mutex);
            stopping = true;
        }
        changed.notify_all();
        for (Decoder& d : decoders) {
            if (d.thread.joinable())
                d.thread.join();
            if (d.flac)
                FLAC__stream_decoder_delete(d.flac);
        }
    }

    // False with `error` empty for a file that is not ours to read.
    bool open(const std::string& path, std::string& error)
    {
        if (!openDecoder(decoders[0], path, error))
            return false;
        if (channels == 0 || rate == 0) {
            error = "it states no sample rate or channels";
            return false;
        }
        if (channels > 2)
            return false;
        // FLAC itself says what one and two channels are.
        channelSpeakers = channels == 1 ? std::vector<Loudspeaker>{Loudspeaker::frontCentre}
                                        : std::vector<Loudspeaker>{Loudspeaker::frontLeft, Loudspeaker::frontRight};
        // Taking turns needs the length, and pays once there are a few turns to take.
        if (totalFrames > 4 * chunkFrames && std::thread::hardware_concurrency() > 1 &&
            openDecoder(decoders[1], path, error))
            turns = 2;
        error.clear();
        for (int i = 0; i < turns; ++i) {
            Decoder& d = decoders[static_cast<size_t>(i)];
            d.thread = std::thread([this, &d, i] { decode(d, i); });
        }
        return true;
    }

    double sampleRate() const override { return rate; }
    const std::vector<Loudspeaker>& speakers() const override { return channelSpeakers; }
    bool layoutStated() const override { return true; }
    double statedDuration() const override { return static_cast<double>(totalFrames) / rate; }
    bool durationIsExact() const override { return totalFrames > 0; }

    int64_t read(std::vector<float>& frames, std::string& error) override
    {
        std::unique_lock lock(mutex);
        for (;;) {
            Decoder& d = decoders[static_cast<size_t>(chunk % turns)];
            changed.wait(lock, [&] { return !d.ready.empty(); });
            if (d.ready.front().end) {  // the end, or a failure: it stays for any later read
                error = d.ready.front().error;
                return error.empty() ? 0 : -1;
            }
            Piece piece = std::move(d.ready.front());
            d.ready.pop_front();
            if (piece.lastOfChunk)
                chunk += 1;
            if (piece.frames == 0)
                continue;
            frames.swap(piece.samples);
            d.spare.push_back(std::move(piece.samples));  // the caller's last buffer, to fill again
            lock.unlock();
            changed.notify_all();
            return piece.frames;
        }
    }

private:
    struct Piece {
        std::vector<float> samples;  // interleaved
        int64_t frames = 0;
        bool lastOfChunk = false;
        bool end = false;  // of the file, or a failure when `error` says why
        std::string error;
    };

    struct Decoder {
        FlacReader* reader = nullptr;
        FLAC__StreamDecoder* flac = nullptr;
        std::thread thread;
        // Its thread's alone once it runs.
        Piece filling;
        int64_t wanted = 0;  // frames the chunk still takes
        std::string failure;
        // Under the reader's mutex.
        std::deque<Piece> ready;
        std::vector<std::vector<float>> spare;
    };

    bool openDecoder(Decoder& d, const std::string& path, std::string& error)
    {
        d.reader = this;
        d.flac = FLAC__stream_decoder_new();
        if (!d.flac) {
            error = "out of memory";
            return false;
        }
        const FLAC__StreamDecoderInitStatus status = FLAC__stream_decoder_init_file(
            d.flac, path.c_str(), &FlacReader::written, &FlacReader::described, &FlacReader::damaged, &d);
        if (status != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            error = status == FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE
                        ? "cannot read: " + std::string(std::strerror(errno))
                        : std::string("the FLAC decoder cannot start (") + FLAC__StreamDecoderInitStatusString[status] + ")";
            return false;
        }
        if (!FLAC__stream_decoder_process_until_end_of_metadata(d.flac) || !d.failure.empty()) {
            error = d.failure.empty() ? stateOf(d) : d.failure;
            return false;
        }
        return true;
    }

    // A decoder's thread: its chunks, until the end, a failure, or the reader goes.
    void decode(Decoder& d, int first)
    {
        const int64_t chunkLength = turns > 1 ? chunkFrames : std::numeric_limits<int64_t>::max();
        for (int64_t k = first;; k += turns) {
            d.wanted = chunkLength;
            // A chunk past the stated end, or one the decoder cannot reach, ends the file here:
            // one that is cut short decodes shorter than it says.
            if (k > 0 && (k * chunkLength >= totalFrames ||
                          !FLAC__stream_decoder_seek_absolute(d.flac, static_cast<FLAC__uint64>(k * chunkLength)))) {
                finish(d);
                return;
            }
            while (d.wanted > 0 && d.failure.empty()) {
                if (!FLAC__stream_decoder_process_single(d.flac)) {
                    if (d.failure.empty())
                        d.failure = stateOf(d);
                    break;
                }
                if (FLAC__stream_decoder_get_state(d.flac) == FLAC__STREAM_DECODER_END_OF_STREAM)
                    break;
            }
            if (d.wanted > 0 || !d.failure.empty()) {
                finish(d);
                return;
            }
        }
    }

    // The last of a decoder's pieces, then the end or its failure.
    void finish(Decoder& d)
    {
        if (stopped())
            return;
        if (d.filling.frames > 0 && d.failure.empty())
            deliver(d);
        d.filling = Piece{};
        d.filling.end = true;
        d.filling.error = d.failure;
        deliver(d);
    }

    std::string stateOf(const Decoder& d) const { return problemIn(FLAC__stream_decoder_get_state(d.flac)); }

    bool stopped()
    {
        std::lock_guard guard(mutex);
        return stopping;
    }

    // Hands the decoder's piece to the reader once there is room; false when the reader goes.
    bool deliver(Decoder& d)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return d.ready.size() < piecesAhead || stopping; });
        if (stopping)
            return false;
        d.filling.samples.resize(static_cast<size_t>(d.filling.frames) * channels);
        d.ready.push_back(std::move(d.filling));
        d.filling = Piece{};
        if (!d.spare.empty()) {
            d.filling.samples = std::move(d.spare.back());
            d.spare.pop_back();
        }
        lock.unlock();
        changed.notify_all();
        return true;
    }

    // A decoded frame, as float: a b-bit sample over 2^(b−1), as FFmpeg converts it too. Of a
    // frame that runs past the chunk, the rest is the other decoder's.
    static FLAC__StreamDecoderWriteStatus written(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* data)
    {
        auto& d = *static_cast<Decoder*>(data);
        const unsigned width = frame->header.channels;
        if (width != d.reader->channels) {
            d.failure = "its audio changes format midway";
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const auto count = static_cast<unsigned>(std::min<int64_t>(frame->header.blocksize, d.wanted));
        const float scale = 1.0f / static_cast<float>(int64_t{1} << (frame->header.bits_per_sample - 1));
        Piece& piece = d.filling;
        const size_t at = static_cast<size_t>(piece.frames) * width;
        // A buffer used before keeps its size until it is handed over: growing it only where
        // it must spares clearing what is written over at once.
        if (piece.samples.size() < at + static_cast<size_t>(count) * width)
            piece.samples.resize(at + static_cast<size_t>(count) * width);
        float* out = piece.samples.data() + at;
        for (unsigned i = 0; i < count; ++i)
            for (unsigned c = 0; c < width; ++c)
                *out++ = static_cast<float>(buffer[c][i]) * scale;
        piece.frames += count;
        d.wanted -= count;
        if (piece.frames < pieceFrames && d.wanted > 0)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        piece.lastOfChunk = d.wanted == 0;
        return d.reader->deliver(d) ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                    : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    static void described(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data)
    {
        FlacReader* self = static_cast<Decoder*>(data)->reader;
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
        self->rate = info.sample_rate;
        self->channels = info.channels;
        self->totalFrames = static_cast<int64_t>(info.total_samples);
    }

    // Damage the decoder would step over is a failure here, as any decoder's is.
    static void damaged(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
    {
        auto& d = *static_cast<Decoder*>(data);
        if (d.failure.empty())
            d.failure = damageIn(status);
    }

    double rate = 0.0;
    unsigned channels = 0;
    int64_t totalFrames = 0;
    std::vector<Loudspeaker> channelSpeakers;
    int turns = 1;
    int64_t chunk = 0;  // the reader's

    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::array<Decoder, 2> decoders;
};

}  // namespace

std::unique_ptr<AudioFileReader> openFlacFile(const std::string& path, std::string& error)
{
    error.clear();
    if (!startsAsFlac(path))
        return nullptr;
    auto reader = std::make_unique<FlacReader>();
    if (!reader->open(path, error))
        return nullptr;
    return reader;
}

}  // namespace platform
