#include "analysis/LoudnessTags.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Text of a number with `decimals` decimals and a point, whatever the locale: the tags are read
// by players everywhere, and a comma would be a different number to them.
std::string fixed(double value, int decimals)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc{} ? std::string(text, end) : std::string("0");
}

// A loudness at or under the gates' floor is no loudness: no gain brings it anywhere.
bool hasLoudness(const TagReadings& readings)
{
    return std::isfinite(readings.integrated) && readings.integrated > -70.0;
}

}  // namespace

std::string replayGainText(double dB)
{
    const double rounded = std::round(dB * 100.0) / 100.0;
    std::string text = rounded < 0 ? "" : "+";
    text += fixed(rounded == 0.0 ? 0.0 : rounded, 2);  // never "-0.00"
    return text + " dB";
}

std::string peakText(double dBTP)
{
    return fixed(std::isfinite(dBTP) ? std::pow(10.0, dBTP / 20.0) : 0.0, 6);
}

int q78(double dB)
{
    return static_cast<int>(std::clamp(std::round(dB * 256.0), -32768.0, 32767.0));
}

std::optional<TagPlan> loudnessTags(TagConvention convention, const TagReadings& track,
                                    const std::optional<TagReadings>& album, std::string& why)
{
    if (!hasLoudness(track)) {
        why = "it has no loudness to tag (silent, or at or under -70 LUFS throughout)";
        return std::nullopt;
    }
    if (album && !hasLoudness(*album)) {
        why = "its album has no loudness to tag (silent, or at or under -70 LUFS throughout)";
        return std::nullopt;
    }
    TagPlan plan;
    if (convention == TagConvention::r128) {
        plan.set.push_back({"R128_TRACK_GAIN", std::to_string(q78(r128Reference - track.integrated))});
        if (album)
            plan.set.push_back({"R128_ALBUM_GAIN", std::to_string(q78(r128Reference - album->integrated))});
        // What another tagger may have put in an Opus file by mistake goes: played with the
        // R128 gain it would count twice.
        plan.remove = {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN",
                       "REPLAYGAIN_ALBUM_PEAK", "REPLAYGAIN_REFERENCE_LOUDNESS"};
    } else {
        plan.set.push_back({"REPLAYGAIN_TRACK_GAIN", replayGainText(replayGainReference - track.integrated)});
        plan.set.push_back({"REPLAYGAIN_TRACK_PEAK", peakText(track.truePeak)});
        if (album) {
            plan.set.push_back({"REPLAYGAIN_ALBUM_GAIN", replayGainText(replayGainReference - album->integrated)});
            plan.set.push_back({"REPLAYGAIN_ALBUM_PEAK", peakText(album->truePeak)});
        }
    }
    for (const LoudnessTag& tag : plan.set)
        plan.remove.push_back(tag.key);
    return plan;
}
