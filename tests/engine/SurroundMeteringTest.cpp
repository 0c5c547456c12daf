#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/ChannelLayout.h"
#include "engine/MeterEngine.h"
#include "engine/MultichannelMeter.h"
#include "support/AllocationCounter.h"
#include "support/SameBits.h"
#include "support/Signals.h"

// The live meter on programmes of any layout: each channel with the weight of where its
// loudspeaker stands, as file analysis measures the same samples.
namespace {

using S = Loudspeaker;

constexpr double rate = 48000.0;

const ChannelLayout fivePointOne({S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft,
                                  S::backRight},
                                 true);
const ChannelLayout fivePointOneSide({S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::sideLeft,
                                      S::sideRight},
                                     true);
const ChannelLayout sevenPointOne({S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft,
                                   S::backRight, S::sideLeft, S::sideRight},
                                  true);
const ChannelLayout sevenPointOnePointFour({S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency,
                                            S::backLeft, S::backRight, S::sideLeft, S::sideRight, S::topFrontLeft,
                                            S::topFrontRight, S::topBackLeft, S::topBackRight},
                                           true);

// Noise on each channel at its own level, swelling at its own pace, and a second of silence at
// the end, so that the end of a file adds nothing the live meter has not measured.
std::vector<float> programme(size_t channels, int64_t seconds)
{
    const int64_t frames = static_cast<int64_t>(rate) * seconds;
    std::vector<float> out(channels * static_cast<size_t>(frames + static_cast<int64_t>(rate)), 0.0f);
    for (size_t c = 0; c < channels; ++c) {
        const std::vector<float> one = noise(static_cast<uint32_t>(11 + c), 0.5 / (1.0 + static_cast<double>(c)), frames);
        const double pace = 1e-5 * (2.0 + static_cast<double>(c));
        for (int64_t i = 0; i < frames; ++i)
            out[static_cast<size_t>(i) * channels + c] =
                one[static_cast<size_t>(i)] * static_cast<float>(0.55 + 0.45 * std::sin(static_cast<double>(i) * pace));
    }
    return out;
}

// Live, in pieces of an odd size, as a record stream hands them over.
void playLive(MeterEngine& meter, const std::vector<float>& interleaved, const ChannelLayout& layout)
{
    const auto total = static_cast<int64_t>(interleaved.size() / layout.size());
    for (int64_t at = 0; at < total; at += 441)
        meter.process(interleaved.data() + at * static_cast<int64_t>(layout.size()), layout,
                      std::min<int64_t>(441, total - at));
}

MultichannelMeter analyse(const std::vector<float>& interleaved, const std::vector<double>& weights)
{
    MultichannelMeter file(rate, weights);
    file.process(interleaved.data(), static_cast<int64_t>(interleaved.size() / weights.size()));
    file.finish();
    return file;
}

void expectSameReadings(MeterEngine& live, const MultichannelMeter& file)
{
    const LoudnessMeasurement& m = file.measurement();
    const LoudnessSnapshot readings = live.snapshot();
    EXPECT_EQ(readings.integrated, m.integrated());
    ASSERT_TRUE(readings.rangeKnown);
    EXPECT_EQ(readings.lra, m.range());
    EXPECT_EQ(readings.truePeakMax, m.truePeakMax());
    EXPECT_EQ(live.maxima(), m.maxima());
    std::vector<HistoryPoint> history(static_cast<size_t>(live.historySize()));
    live.readHistory(0, history);
    std::vector<HistoryPoint> filed(static_cast<size_t>(m.history().size()));
    m.history().read(0, m.history().size(), filed.data());
    EXPECT_TRUE(filed == history) << "the loudness over time";
}

}  // namespace

TEST(SurroundMetering, ALayoutReadsToTheBitWhatFileAnalysisReads)
{
    for (const ChannelLayout* layout :
         {&fivePointOne, &fivePointOneSide, &sevenPointOne, &sevenPointOnePointFour}) {
        SCOPED_TRACE(layout->name());
        const std::vector<float> samples = programme(layout->size(), 65);
        MeterEngine live;
        playLive(live, samples, *layout);
        expectSameReadings(live, analyse(samples, layout->weights()));
        EXPECT_EQ(live.layout().channels(), layout->channels());
        EXPECT_GT(live.snapshot().integrated, -40.0) << "a programme, not silence";
    }
}

// Stereo frames read the same however they come: as a layout's, or as a left and a right.
TEST(SurroundMetering, StereoFramesReadTheSameAsALayoutOrAsAPair)
{
    const ChannelLayout stereo = ChannelLayout::usual(2);
    const std::vector<float> samples = programme(2, 70);
    MeterEngine asLayout, asPair;
    playLive(asLayout, samples, stereo);
    feedInterleaved(asPair, samples, 441);
    EXPECT_TRUE(sameBits(asLayout.snapshot(), asPair.snapshot()));
    EXPECT_EQ(asLayout.maxima(), asPair.maxima());
    EXPECT_EQ(asLayout.layout().name(), "stereo");
}

// A 997 Hz tone at −20 dBFS on one channel alone reads −23.01 LUFS where its loudspeaker stands
// in front, 1.49 LU more at the sides (weight 1.41), and nothing on the LFE. Its channel's bar
// alone shows it.
TEST(SurroundMetering, AToneOnOneChannelReadsWithTheWeightOfItsLoudspeaker)
{
    struct Case {
        const ChannelLayout* layout;
        size_t channel;
        double expected;  // LUFS; −∞ for no reading
    };
    const double front = -20.0 - 10.0 * std::log10(2.0);
    const double side = front + 10.0 * std::log10(1.41);
    const double none = -std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {&fivePointOne, 0, front},          {&fivePointOne, 2, front},
        {&fivePointOne, 3, none},           {&fivePointOne, 4, side},
        {&fivePointOne, 5, side},           {&fivePointOneSide, 4, side},
        {&sevenPointOne, 4, front},         {&sevenPointOne, 5, front},  // the rear pair, at 150°
        {&sevenPointOne, 6, side},          {&sevenPointOne, 7, side},
        {&sevenPointOnePointFour, 9, front},  // a height
    };
    const std::vector<float> tone = sine(997.0, 0.1, rate, static_cast<int64_t>(rate) * 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout->name() << " channel " << c.layout->label(c.channel));
        const size_t count = c.layout->size();
        std::vector<float> frames(tone.size() * count, 0.0f);
        for (size_t i = 0; i < tone.size(); ++i)
            frames[i * count + c.channel] = tone[i];
        MeterEngine meter;
        playLive(meter, frames, *c.layout);
        if (std::isinf(c.expected))
            EXPECT_LT(meter.snapshot().integrated, -70.0);
        else
            EXPECT_NEAR(meter.snapshot().integrated, c.expected, 0.03);
        EXPECT_NEAR(meter.snapshot().truePeakMax, -20.0, 0.05) << "every channel's peak counts";
        const MeterEngine::ChannelPeaks peaks = meter.takeChannelPeaks();
        ASSERT_EQ(peaks.count, count);
        for (size_t ch = 0; ch < count; ++ch)
            EXPECT_EQ(peaks.levels[ch] > 0.09f, ch == c.channel) << "channel " << ch;
    }
}

// From stereo to 5.1 the measurement goes on: the front pair as it was, the new channels from
// rest, as if they had been silent in 5.1 from the start.
TEST(SurroundMetering, ANewLayoutGoesOnWithTheMeasurement)
{
    const int64_t before = static_cast<int64_t>(rate) * 30 + 1234;
    const std::vector<float> stereo = programme(2, 31);
    const std::vector<float> surround = programme(6, 40);
    std::vector<float> whole(6 * static_cast<size_t>(before), 0.0f);
    for (int64_t i = 0; i < before; ++i)
        for (size_t c = 0; c < 2; ++c)
            whole[static_cast<size_t>(i) * 6 + c] = stereo[static_cast<size_t>(i) * 2 + c];
    whole.insert(whole.end(), surround.begin(), surround.end());

    MeterEngine live;
    feedInterleaved(live, std::vector<float>(stereo.begin(), stereo.begin() + 2 * before), 441);
    EXPECT_EQ(live.takeChannelPeaks().count, 2u);
    playLive(live, surround, fivePointOne);
    expectSameReadings(live, analyse(whole, fivePointOne.weights()));
    EXPECT_EQ(live.layout().name(), "5.1");
}

// A source that starts shows its layout before its first frames, and the silence fed while
// nothing arrives keeps it.
TEST(SurroundMetering, TheLayoutIsShownFromTheStartAndSilenceKeepsIt)
{
    MeterEngine meter;
    EXPECT_EQ(meter.layout().name(), "stereo");
    meter.setLayout(sevenPointOne);
    EXPECT_EQ(meter.layout().name(), "7.1");
    EXPECT_EQ(meter.takeChannelPeaks().count, 8u);
    meter.processSilence(48000);
    EXPECT_EQ(meter.layout().name(), "7.1");
    const MeterEngine::ChannelPeaks peaks = meter.takeChannelPeaks();
    EXPECT_EQ(peaks.count, 8u);
    for (size_t c = 0; c < peaks.count; ++c)
        EXPECT_EQ(peaks.levels[c], 0.0f);
    EXPECT_EQ(meter.snapshot().momentary, -std::numeric_limits<double>::infinity());

    // A mono layout is a mono source, dual mono and all.
    const std::vector<float> samples = noise(5, 0.3, 48000 * 3);
    for (const bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual mono" : "mono");
        MeterEngine asLayout, asMono;
        asLayout.setDualMono(dual);
        asMono.setDualMono(dual);
        for (size_t at = 0; at < samples.size(); at += 441) {
            const auto n = static_cast<int64_t>(std::min<size_t>(441, samples.size() - at));
            asLayout.process(samples.data() + at, ChannelLayout::usual(1), n);
            asMono.processMono(samples.data() + at, 1, n);
        }
        EXPECT_TRUE(sameBits(asLayout.snapshot(), asMono.snapshot()));
        EXPECT_EQ(asLayout.layout().name(), "mono");
        const auto [left, right] = asLayout.takePeaks();
        EXPECT_GT(left, 0.0f);
        EXPECT_EQ(left, right) << "one channel, on both bars";
    }
}

// The audio thread allocates nothing for frames of any layout, nor where the layout changes.
TEST(SurroundMetering, FramesOfAnyLayoutAndAChangeOfLayoutAllocateNothing)
{
    const ChannelLayout mono = ChannelLayout::usual(1);
    const std::vector<float> samples = programme(12, 2);
    MeterEngine meter;
    int64_t allocations = 0;
    for (const ChannelLayout* layout : {&fivePointOne, &sevenPointOnePointFour, &mono, &sevenPointOne}) {
        const AllocationCounter counter;
        for (int64_t at = 0; at + 480 <= 48000; at += 480)
            meter.process(samples.data() + at * 12, *layout, 480);
        meter.processSilence(4800);
        meter.process(samples.data(), samples.data() + 1, 12, 480);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}
