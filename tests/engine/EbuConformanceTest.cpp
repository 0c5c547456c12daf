/*
 * Plays recorded test signals through a loudness meter in 100 ms steps and compares its readings
 * with a table of expected values. Each table row names a file, the reading to check and its
 * tolerances, and becomes one test. The test loads the file whole, checks momentary loudness while
 * feeding where the row asks for it, and reads everything else from one snapshot after the last
 * sample. When the folder of signals is absent the tests are skipped, not failed.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/MeterEngine.h"

// The EBU Tech 3341 test signals, read with their published tolerances.
namespace {

std::filesystem::path testSetFolder()
{
    // The environment variable wins over the folder fixed at build time, so a built test can be
    // pointed elsewhere.
    if (const char* override = std::getenv("SONVALE_EBU_TEST_SET"))
        return override;
    return SONVALE_EBU_TEST_SET;
}

struct Wav {
    double sampleRate = 0;
    std::vector<float> frames;  // interleaved stereo
};

Wav readStereoWav(const std::filesystem::path& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw std::runtime_error("cannot open " + path.string() + ": " + sf_strerror(nullptr));
    Wav wav;
    wav.sampleRate = info.samplerate;
    wav.frames.resize(static_cast<size_t>(info.frames) * 2);
    // The buffer holds two floats per frame, so a file with more channels would overrun it and
    // must not be read at all. The -1 can't equal a frame count, so the check below rejects a
    // wrong channel count and a short read alike.
    const sf_count_t read = info.channels == 2 ? sf_readf_float(file, wav.frames.data(), info.frames) : -1;
    // Closed before the check, so the throw leaks no handle.
    sf_close(file);
    if (read != info.frames)
        throw std::runtime_error("not a stereo file: " + path.string());
    return wav;
}

struct Expected {
    const char* file;
    enum Reading { loudness, momentaryOnly, truePeak } reading;
    double value;
    double below;  // tolerance under the value
    double above;  // tolerance over it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Expected. Failures then show the file name.
void PrintTo(const Expected& e, std::ostream* out)
{
    *out << e.file;
}

class EbuTestSet : public testing::TestWithParam<Expected> {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so readStereoWav doesn't throw
        // over a missing folder.
        if (!std::filesystem::is_directory(testSetFolder()))
            GTEST_SKIP() << "EBU loudness test set not found at " << testSetFolder()
                         << " (set SONVALE_EBU_TEST_SET to its folder)";
    }
};

void expectWithin(double measured, const Expected& e, const char* what)
{
    // Both bounds are inclusive and may differ: -6.0 with 0.4 below and 0.2 above accepts -6.4 to
    // -5.8. A NaN reading fails both comparisons.
    EXPECT_GE(measured, e.value - e.below) << what;
    EXPECT_LE(measured, e.value + e.above) << what;
}

}  // namespace

TEST_P(EbuTestSet, ReadsWithinThePublishedTolerance)
{
    const Expected& e = GetParam();
    const Wav wav = readStereoWav(testSetFolder() / e.file);
    // The hop and the one-second threshold below are counted in frames at this rate.
    ASSERT_EQ(wav.sampleRate, 48000.0);

    MeterEngine meter;
    ASSERT_TRUE(meter.configure(wav.sampleRate));
    const auto frames = static_cast<int64_t>(wav.frames.size() / 2);
    const int64_t hop = 4800;
    for (int64_t at = 0; at < frames; at += hop) {
        // The last piece may be shorter than a hop; without this the meter would read past the end
        // of the buffer.
        const int64_t n = std::min(hop, frames - at);
        // Left and right start one float apart, and the stride of 2 steps over the other channel.
        meter.process(wav.frames.data() + 2 * at, wav.frames.data() + 2 * at + 1, 2, n);
        // The pattern of case 12 repeats every 400 ms: once the window is full, every
        // momentary reading sees exactly one period.
        if (e.reading == Expected::momentaryOnly && at + n >= 48000 && n == hop)
            expectWithin(meter.snapshot().momentary, e, "momentary");
    }
    const LoudnessSnapshot s = meter.snapshot();
    switch (e.reading) {
    case Expected::loudness:
        expectWithin(s.integrated, e, "integrated");
        // The prefix separates the rows: the seq files are also checked for momentary and
        // short-term, the 1kHz_Sine files for integrated alone.
        if (std::string(e.file).starts_with("seq")) {  // the steady tones also read M and S
            expectWithin(s.momentary, e, "momentary");
            expectWithin(s.shortTerm, e, "short-term");
        }
        break;
    // Already checked hop by hop while feeding.
    case Expected::momentaryOnly:
        break;
    case Expected::truePeak:
        expectWithin(s.truePeakMax, e, "true peak");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tech3341, EbuTestSet,
    testing::Values(Expected{"seq-3341-1-16bit.wav", Expected::loudness, -23.0, 0.1, 0.1},
                    Expected{"seq-3341-2-16bit.wav", Expected::loudness, -33.0, 0.1, 0.1},
                    Expected{"seq-3341-12-24bit.wav", Expected::momentaryOnly, -23.0, 0.1, 0.1},
                    Expected{"seq-3341-15-24bit.wav", Expected::truePeak, -6.0, 0.4, 0.2},
                    Expected{"seq-3341-16-24bit.wav", Expected::truePeak, -6.0, 0.4, 0.2},
                    Expected{"seq-3341-17-24bit.wav", Expected::truePeak, -6.0, 0.4, 0.2},
                    Expected{"seq-3341-18-24bit.wav", Expected::truePeak, -6.0, 0.4, 0.2},
                    Expected{"seq-3341-19-24bit.wav", Expected::truePeak, 3.0, 0.4, 0.2},
                    Expected{"seq-3341-20-24bit.wav", Expected::truePeak, 0.0, 0.4, 0.2},
                    Expected{"seq-3341-21-24bit.wav", Expected::truePeak, 0.0, 0.4, 0.2},
                    Expected{"seq-3341-22-24bit.wav", Expected::truePeak, 0.0, 0.4, 0.2},
                    Expected{"seq-3341-23-24bit.wav", Expected::truePeak, 0.0, 0.4, 0.2},
                    Expected{"1kHz_Sine_-20_LUFS-16bit.wav", Expected::loudness, -20.0, 0.1, 0.1},
                    Expected{"1kHz_Sine_-26_LUFS-16bit.wav", Expected::loudness, -26.0, 0.1, 0.1},
                    Expected{"1kHz_Sine_-40_LUFS-16bit.wav", Expected::loudness, -40.0, 0.1, 0.1}),
    [](const testing::TestParamInfo<Expected>& info) {
        // Test names may hold only letters, digits and underscores, so
        // 1kHz_Sine_-20_LUFS-16bit.wav becomes 1kHz_Sine__20_LUFS_16bit. Names must also stay
        // distinct after the replacement, so two files may not differ only in punctuation.
        std::string name = info.param.file;
        name = name.substr(0, name.find(".wav"));
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });
