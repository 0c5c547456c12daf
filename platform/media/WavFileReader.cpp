#include "platform/media/WavFileReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

uint16_t le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t le32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

constexpr uint16_t integerSamples = 1;
constexpr uint16_t floatSamples = 3;
constexpr uint16_t extensible = 0xFFFE;
// The rest of the sub-format GUID of an extensible header, after its two-byte format code.
constexpr std::array<unsigned char, 14> guidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The loudspeaker of each bit of an extensible header's channel mask, from bit 0 on, as the
// WAVE format defines them up to bit 17; bits 29 to 31 as FFmpeg reads them (the stereo downmix
// pair, then wide left); the bits between name no loudspeaker.
Loudspeaker maskSpeaker(uint32_t bit)
{
    if (bit <= static_cast<uint32_t>(Loudspeaker::topBackRight))
        return static_cast<Loudspeaker>(bit);
    switch (bit) {
    case 29: return Loudspeaker::frontLeft;
    case 30: return Loudspeaker::frontRight;
    case 31: return Loudspeaker::wideLeft;
    default: return Loudspeaker::unknown;
    }
}

// What the header says of the samples, when they are of a kind read here.
struct SampleFormat {
    uint16_t code = 0;  // integerSamples or floatSamples
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint16_t blockBytes = 0;
    uint32_t mask = 0;  // an extensible header's speakers, one bit each; 0 for none

    bool readHere() const
    {
        const bool known = (code == integerSamples && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                           (code == floatSamples && bits == 32);
        return known && channels > 0 && rate > 0 && blockBytes == channels * bits / 8 && !speakers().empty();
    }

    // Mono and stereo need no mask; more channels are read here only where the mask names a
    // loudspeaker for each, in the order of its bits.
    std::vector<Loudspeaker> speakers() const
    {
        if (mask == 0 && channels == 1)
            return {Loudspeaker::frontCentre};
        if (mask == 0 && channels == 2)
            return {Loudspeaker::frontLeft, Loudspeaker::frontRight};
        std::vector<Loudspeaker> placed;
        for (uint32_t bit = 0; bit < 32 && placed.size() < channels; ++bit)
            if (mask & (uint32_t{1} << bit))
                placed.push_back(maskSpeaker(bit));
        return placed.size() == channels ? placed : std::vector<Loudspeaker>{};
    }
};

SampleFormat formatIn(const unsigned char* chunk, uint32_t size)
{
    SampleFormat f;
    if (size < 16)
        return f;
    f.code = le16(chunk);
    f.channels = le16(chunk + 2);
    f.rate = le32(chunk + 4);
    f.blockBytes = le16(chunk + 12);
    f.bits = le16(chunk + 14);
    if (f.code == extensible) {
        f.code = 0;
        if (size >= 40 && le16(chunk + 16) >= 22 && std::memcmp(chunk + 26, guidTail.data(), guidTail.size()) == 0) {
            f.code = le16(chunk + 24);
            f.mask = le32(chunk + 20);
        }
    }
    return f;
}

class WavReader : public AudioFileReader {
public:
    static constexpr int64_t pieceFrames = 32768;

    explicit WavReader(std::FILE* opened) : file(opened) {}
    ~WavReader() override { std::fclose(file); }

    // Walks the chunks to the samples; false for a file not read here.
    bool open()
    {
        unsigned char riff[12];
        if (std::fread(riff, 1, sizeof riff, file) != sizeof riff || std::memcmp(riff, "RIFF", 4) != 0 ||
            std::memcmp(riff + 8, "WAVE", 4) != 0)
            return false;
        for (;;) {
            unsigned char header[8];
            if (std::fread(header, 1, sizeof header, file) != sizeof header)
                return false;
            const uint32_t size = le32(header + 4);
            if (std::memcmp(header, "data", 4) == 0)
                return startSamples(size);
            if (std::memcmp(header, "fmt ", 4) == 0) {
                if (size > 1024)
                    return false;
                std::array<unsigned char, 1024> chunk{};
                if (std::fread(chunk.data(), 1, size, file) != size)
                    return false;
                format = formatIn(chunk.data(), size);
                if (size % 2 == 1 && std::fseek(file, 1, SEEK_CUR) != 0)
                    return false;
                continue;
            }
            // Any other chunk (a list of tags, a fact, padding), with its pad byte, is passed over.
            if (std::fseek(file, static_cast<long>(size) + (size % 2), SEEK_CUR) != 0)
                return false;
        }
    }

    double sampleRate() const override { return format.rate; }
    const std::vector<Loudspeaker>& speakers() const override { return channelSpeakers; }
    bool layoutStated() const override { return true; }
    double statedDuration() const override { return static_cast<double>(totalFrames) / format.rate; }
    bool durationIsExact() const override { return true; }

    int64_t read(std::vector<float>& frames, std::string& error) override
    {
        const int64_t wanted = std::min(pieceFrames, framesLeft);
        bytes.resize(static_cast<size_t>(wanted) * format.blockBytes);
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        if (got < bytes.size() && std::ferror(file)) {
            error = std::strerror(errno);
            return -1;
        }
        const auto count = static_cast<int64_t>(got / format.blockBytes);
        framesLeft -= count;
        frames.resize(static_cast<size_t>(count) * format.channels);
        convert(frames.data(), frames.size());
        return count;
    }

private:
    bool startSamples(uint32_t dataBytes)
    {
        // A header written before the length was known (0 or all ones) tells no length.
        if (!format.readHere() || dataBytes == 0 || dataBytes == 0xFFFFFFFF)
            return false;
        totalFrames = dataBytes / format.blockBytes;
        framesLeft = totalFrames;
        channelSpeakers = format.speakers();
        return true;
    }

    // The samples read, as float: a b-bit integer over 2^(b−1), as FFmpeg converts it too.
    void convert(float* out, size_t count) const
    {
        const unsigned char* in = bytes.data();
        if (format.code == floatSamples) {
            std::memcpy(out, in, count * sizeof(float));
            return;
        }
        switch (format.bits) {
        case 8:  // unsigned, 128 the middle
            for (size_t i = 0; i < count; ++i, ++in)
                out[i] = static_cast<float>(static_cast<int>(*in) - 128) * (1.0f / 128.0f);
            break;
        case 16:
            for (size_t i = 0; i < count; ++i, in += 2)
                out[i] = static_cast<float>(static_cast<int16_t>(le16(in))) * (1.0f / 32768.0f);
            break;
        case 24:
            for (size_t i = 0; i < count; ++i, in += 3) {
                // Placed in the top three bytes, then shifted down with its sign.
                const uint32_t bits = static_cast<uint32_t>(in[0]) << 8 | static_cast<uint32_t>(in[1]) << 16 |
                                      static_cast<uint32_t>(in[2]) << 24;
                out[i] = static_cast<float>(static_cast<int32_t>(bits) >> 8) * (1.0f / 8388608.0f);
            }
            break;
        default:
            for (size_t i = 0; i < count; ++i, in += 4)
                out[i] = static_cast<float>(static_cast<int32_t>(le32(in))) * (1.0f / 2147483648.0f);
            break;
        }
    }

    std::FILE* file;
    SampleFormat format;
    int64_t totalFrames = 0;  // as the header states
    int64_t framesLeft = 0;
    std::vector<Loudspeaker> channelSpeakers;
    std::vector<unsigned char> bytes;
};

}  // namespace

std::unique_ptr<AudioFileReader> openWavFile(const std::string& path, std::string& error)
{
    error.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;  // FFmpeg says why
    auto reader = std::make_unique<WavReader>(file);
    if (!reader->open())
        return nullptr;
    return reader;
}

}  // namespace platform
