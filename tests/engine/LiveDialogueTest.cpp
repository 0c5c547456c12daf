#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ChannelLayout.h"
#include "engine/DialogueMeasurement.h"
#include "engine/MeterEngine.h"
#include "engine/MultichannelMeter.h"
#include "platform/audio/OpenSpeechDetector.h"
#include "support/AllocationCounter.h"
#include "support/SpeechFixtures.h"

// Dialogue loudness in the live meter: the engine's audio thread runs the speech detection
// over what it measures, as file analysis runs it over a file, and allocates nothing for it.
namespace {

constexpr double rate = 48000.0;
constexpr int64_t buffer = 480;  // what a capture thread is handed every 10 ms

class LiveDialogue : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const speech::Spoken spoken = speech::dialogue(speech::someLines(), 2.0, rate);
        if (spoken.samples.empty())
            return;
        speechAlone = speech::loudnessOf(spoken.samples, rate) + 10.0 * std::log10(2.0);  // on both channels
        const std::vector<float> bed = speech::bedUnder(
            spoken.samples, speech::pinkNoise(static_cast<double>(spoken.samples.size()) / rate, rate), 12.0, rate);
        for (size_t i = 0; i < spoken.samples.size(); ++i) {
            const float sample = spoken.samples[i] + bed[i];
            stereo.push_back(sample);
            stereo.push_back(sample);
        }
    }

    void SetUp() override { ASSERT_FALSE(stereo.empty()) << "espeak-ng and ffmpeg make the speech"; }

    static int64_t frames() { return static_cast<int64_t>(stereo.size()) / 2; }

    static inline std::vector<float> stereo;  // speech over pink noise 12 LU under it, both channels
    static inline double speechAlone = 0.0;   // LUFS
};

// Fed as a capture thread feeds it, the engine reads to the bit what file analysis reads of the
// same frames, and within 1 LU of the speech alone.
TEST_F(LiveDialogue, ReadsWhatFileAnalysisReads)
{
    MeterEngine live;
    EXPECT_FALSE(live.dialogue().measured) << "off until asked for";
    live.measureDialogue(platform::OpenSpeechDetector::make());
    const ChannelLayout layout = ChannelLayout::usual(2);
    // Whole hops: the live reading is published as each ends.
    const int64_t measured = frames() / 4800 * 4800;
    for (int64_t at = 0; at < measured; at += buffer)
        live.process(stereo.data() + at * 2, layout, buffer);

    MultichannelMeter file(rate, layout.weights());
    file.measureDialogue(std::make_unique<DialogueMeasurement>(rate, DialogueMeasurement::speechMix(layout),
                                                               platform::OpenSpeechDetector::make()));
    file.process(stereo.data(), measured);

    const DialogueReading read = live.dialogue();
    ASSERT_TRUE(read.measured);
    ASSERT_TRUE(read.loudness.has_value());
    EXPECT_EQ(*read.loudness, *file.dialogue()->dialogue());
    EXPECT_EQ(read.speechPercent, file.dialogue()->speechPercent());
    EXPECT_NEAR(*read.loudness, speechAlone, 1.0);

    // A reset starts the dialogue anew with the rest; turned off, there is none.
    live.reset();
    EXPECT_EQ(live.dialogue(), (DialogueReading{true, std::nullopt, 0.0}));
    live.measureDialogue(nullptr);
    EXPECT_FALSE(live.dialogue().measured);
}

// With the detection on, the audio thread's path allocates nothing: programme, silence, a change
// of layout and back, a pause, a gap, a reset, hop after hop, with the storage kept ahead.
TEST_F(LiveDialogue, TheAudioThreadAllocatesNothing)
{
    MeterEngine live;
    live.measureDialogue(platform::OpenSpeechDetector::make());
    live.reserveStorage();
    const ChannelLayout stereoLayout = ChannelLayout::usual(2);
    const ChannelLayout fivePointOne = ChannelLayout::usual(6);
    std::vector<float> surround(static_cast<size_t>(buffer) * 6, 0.0f);
    for (int64_t i = 0; i < buffer; ++i)
        surround[static_cast<size_t>(i * 6 + 2)] = stereo[static_cast<size_t>(i * 2)];  // speech in the centre
    int64_t allocations = 0;
    for (int64_t at = 0; at + buffer <= frames(); at += buffer) {
        // Other threads pause, continue and reset between the audio thread's buffers.
        if (at % (buffer * 300) == buffer * 100)
            live.setPaused(true);
        if (at % (buffer * 300) == buffer * 150)
            live.setPaused(false);
        if (at == frames() / buffer / 2 * buffer)
            live.reset();
        const AllocationCounter counter;
        live.process(stereo.data() + at * 2, stereoLayout, buffer);
        if (at % (buffer * 200) == buffer * 20) {
            live.process(surround.data(), fivePointOne, buffer);
            live.processSilence(buffer);
            live.fillGap(buffer);
        }
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(live.dialogue().loudness.has_value()) << "the detection ran";
}

}  // namespace
