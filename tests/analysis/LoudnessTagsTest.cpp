// Which loudness tags a track gets and what they say: ReplayGain 2.0 text, R128's Q7.8 integers.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/LoudnessTags.h"
#include "support/ScopedLocale.h"

namespace {

constexpr double none = -std::numeric_limits<double>::infinity();

struct TagCase {
    const char* what;
    TagConvention convention;
    TagReadings track;
    std::optional<TagReadings> album;
    std::vector<std::pair<std::string, std::string>> expected;  // empty: no tags, a reason
};

std::vector<std::pair<std::string, std::string>> pairsOf(const TagPlan& plan)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const LoudnessTag& tag : plan.set)
        pairs.emplace_back(tag.key, tag.value);
    return pairs;
}

}  // namespace

TEST(LoudnessTags, EachConventionSaysTheGainToItsReferenceAndThePeakAsItsPlayersReadThem)
{
    const std::vector<TagCase> cases = {
        {"a -20 LUFS track", TagConvention::replayGain, {-20.0, -20.0}, std::nullopt,
         {{"REPLAYGAIN_TRACK_GAIN", "+2.00 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.100000"}}},
        {"a loud master peaking over full scale: the peak is not held at 1.0", TagConvention::replayGain,
         {-8.3, 0.5}, std::nullopt,
         {{"REPLAYGAIN_TRACK_GAIN", "-9.70 dB"}, {"REPLAYGAIN_TRACK_PEAK", "1.059254"}}},
        {"a gain that rounds to nothing is +0.00, never -0.00", TagConvention::replayGain, {-17.996, -3.0},
         std::nullopt, {{"REPLAYGAIN_TRACK_GAIN", "+0.00 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.707946"}}},
        {"a track of an album gets the album's pair after its own", TagConvention::replayGain, {-20.0, -20.0},
         TagReadings{-22.0, -3.0},
         {{"REPLAYGAIN_TRACK_GAIN", "+2.00 dB"},
          {"REPLAYGAIN_TRACK_PEAK", "0.100000"},
          {"REPLAYGAIN_ALBUM_GAIN", "+4.00 dB"},
          {"REPLAYGAIN_ALBUM_PEAK", "0.707946"}}},
        {"Opus: -20 LUFS is 3 dB over -23, -768/256", TagConvention::r128, {-20.0, -20.0}, std::nullopt,
         {{"R128_TRACK_GAIN", "-768"}}},
        {"Opus: a quiet album track, rounded to 1/256 dB", TagConvention::r128, {-30.0, -12.0}, TagReadings{-26.1, -1.0},
         {{"R128_TRACK_GAIN", "1792"}, {"R128_ALBUM_GAIN", "794"}}},
        {"silence has no gain to tag", TagConvention::replayGain, {none, none}, std::nullopt, {}},
        {"nor has a track under the gates", TagConvention::r128, {-70.0, -60.0}, std::nullopt, {}},
        {"nor a track of a silent album", TagConvention::replayGain, {-20.0, -20.0}, TagReadings{none, none}, {}},
    };
    for (const TagCase& c : cases) {
        std::string why;
        const std::optional<TagPlan> plan = loudnessTags(c.convention, c.track, c.album, why);
        if (c.expected.empty()) {
            EXPECT_FALSE(plan) << c.what;
            EXPECT_NE(why.find("no loudness"), std::string::npos) << c.what << ": " << why;
            continue;
        }
        ASSERT_TRUE(plan) << c.what << ": " << why;
        EXPECT_EQ(pairsOf(*plan), c.expected) << c.what;
        // Whatever is written replaces any tag of its name.
        for (const auto& [key, value] : c.expected)
            EXPECT_NE(std::find(plan->remove.begin(), plan->remove.end(), key), plan->remove.end()) << c.what << ": " << key;
    }
}

TEST(LoudnessTags, AnOpusFileLosesAnyReplayGainTagsAndAnotherFileKeepsItsR128Ones)
{
    std::string why;
    const TagPlan opus = *loudnessTags(TagConvention::r128, {-20.0, -1.0}, std::nullopt, why);
    for (const char* key : {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"})
        EXPECT_NE(std::find(opus.remove.begin(), opus.remove.end(), key), opus.remove.end()) << key;
    // Without --album an album's tags are not this run's to judge: they stay where they are.
    const TagPlan flac = *loudnessTags(TagConvention::replayGain, {-20.0, -1.0}, std::nullopt, why);
    EXPECT_EQ(flac.remove, (std::vector<std::string>{"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK"}));
}

TEST(LoudnessTags, TheTextHasAPointInEveryLocale)
{
    ScopedLocale german("de_DE.UTF-8");
    std::string why;
    const TagPlan plan = *loudnessTags(TagConvention::replayGain, {-14.16, -1.27}, std::nullopt, why);
    EXPECT_EQ(pairsOf(plan), (std::vector<std::pair<std::string, std::string>>{
                                 {"REPLAYGAIN_TRACK_GAIN", "-3.84 dB"}, {"REPLAYGAIN_TRACK_PEAK", "0.863973"}}));
}
