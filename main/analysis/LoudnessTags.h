#pragma once

#include <optional>
#include <string>
#include <vector>

// Which loudness tags a file gets, and what they say (`sonvale tag`): a pure unit, readings
// in, the tags' names and text out. Where they go in each format is the tag writer's.
//
// ReplayGain 2.0 gives the dB that bring a track to -18 LUFS, as text ("+2.00 dB"), and its
// peak as a linear amplitude ("0.891251"), here the true peak, which can be above 1.0 for a
// master that overshoots between samples. Opus files take R128_TRACK_GAIN instead: the gain to
// -23 LUFS as an integer of 1/256 dB (Q7.8), relative to the gain the file's header already
// applies; a player of Opus files ignores REPLAYGAIN_* tags, or worse applies both.

enum class TagConvention { replayGain, r128 };

// A track's (or an album's) readings: LUFS and dBTP, −∞ where there is no loudness or peak.
struct TagReadings {
    double integrated;
    double truePeak;
};

struct LoudnessTag {
    std::string key;  // upper case, as Vorbis comments and APE tags name them
    std::string value;
};

struct TagPlan {
    std::vector<LoudnessTag> set;     // written, in this order, in place of any of the same key
    std::vector<std::string> remove;  // taken away wherever they are (keys of `set` included)
};

inline constexpr double replayGainReference = -18.0;  // LUFS
inline constexpr double r128Reference = -23.0;        // LUFS

// The tags of a track, and of its album when it is one's. None, with `why`, where the track (or
// the album) has no loudness to bring to the reference: silent, or nothing above the gates.
std::optional<TagPlan> loudnessTags(TagConvention convention, const TagReadings& track,
                                    const std::optional<TagReadings>& album, std::string& why);

// "+2.00 dB", "-0.50 dB": a ReplayGain gain, rounded to the hundredth (never "-0.00").
std::string replayGainText(double dB);
// "1.122018": a linear peak with six decimals; 0 for a silent file.
std::string peakText(double dBTP);
// The gain in 1/256 dB, rounded, held to what 16 bits can say.
int q78(double dB);
