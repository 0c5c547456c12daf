#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The loudspeaker a channel is meant for, by the names the sound formats give them (WAVE
// channel masks, FFmpeg's channel layouts). Where it stands is a matter of the whole layout:
// see ChannelLayout::position.
enum class Loudspeaker : uint8_t {
    frontLeft,
    frontRight,
    frontCentre,
    lowFrequency,
    backLeft,
    backRight,
    frontLeftOfCentre,
    frontRightOfCentre,
    backCentre,
    sideLeft,
    sideRight,
    topCentre,
    topFrontLeft,
    topFrontCentre,
    topFrontRight,
    topBackLeft,
    topBackCentre,
    topBackRight,
    wideLeft,
    wideRight,
    surroundDirectLeft,
    surroundDirectRight,
    lowFrequency2,
    topSideLeft,
    topSideRight,
    bottomFrontCentre,
    bottomFrontLeft,
    bottomFrontRight,
    unknown,  // a channel no format names, or one that is no loudspeaker's (ambisonics, aux)
};

// Where a loudspeaker stands as seen from the listener: degrees of azimuth from the front
// (either side) and of elevation; an LFE channel stands nowhere that loudness counts.
struct SpeakerPosition {
    double azimuth;
    double elevation;
    bool lowFrequencyEffects;
};

// The channels of a programme and what they are for. One table serves every reader of files
// and the live meter: a channel's BS.1770 weight follows from where its loudspeaker stands,
// 1.41 below 30° of elevation between 60° and 120° of azimuth, 1.0 elsewhere, none for LFE.
class ChannelLayout {
public:
    // The layout the channels name. `stated` is false where the source said nothing of its
    // layout and these are the usual channels for their count (see `usual`).
    ChannelLayout(std::vector<Loudspeaker> channels, bool stated);

    // What a programme of `count` channels that states no layout is taken to be: mono, stereo,
    // 3.0, quad, 5.0, 5.1, 6.1 and 7.1 in their usual channel orders; beyond eight channels,
    // channels of no known place.
    static ChannelLayout usual(size_t count);

    const std::vector<Loudspeaker>& channels() const { return speakers; }
    size_t size() const { return speakers.size(); }
    bool stated() const { return isStated; }
    bool mono() const;

    // The layout's usual name ("mono", "stereo", "5.1", "5.1(side)", "7.1", "7.1(wide)",
    // "7.1.4", ...), or its channels' short names joined by '+' ("FL+FR+LFE") where it has none.
    std::string name() const;

    // Where channel `index` plays. The back pair is the surround pair (±110°) in a layout with
    // no side pair, as in 5.1, and the rear pair (±150°) beside one, as in 7.1.
    SpeakerPosition position(size_t index) const;

    // The channels' weights, in order. A mono programme is one channel unless `dualMono`: then
    // it counts as played on two loudspeakers, 3.01 LU above that channel alone.
    std::vector<double> weights(bool dualMono = false) const;
    // Channel `index`'s weight, as `weights` gives it.
    double weight(size_t index, bool dualMono = false) const;

    // What a meter's display calls channel `index`, as loudspeaker layouts are drawn: "L", "R",
    // "C", "LFE", the surround pair "Ls" and "Rs"; beside each other a side pair "Lss", "Rss"
    // and a rear pair "Lrs", "Rrs"; heights "Ltf", "Rtf", "Ltr", "Rtr"; a channel of no known
    // place by its number ("3").
    std::string label(size_t index) const;

private:
    std::vector<Loudspeaker> speakers;
    bool isStated;
};

// The BS.1770 weight of a loudspeaker at `position`.
double channelWeight(const SpeakerPosition& position);

// A loudspeaker's short name as FFmpeg writes it: "FL", "LFE", "TBR", ...
const char* shortName(Loudspeaker speaker);
