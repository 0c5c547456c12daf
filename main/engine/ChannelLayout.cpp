#include "engine/ChannelLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

using S = Loudspeaker;

struct NamedLayout {
    const char* name;
    std::vector<Loudspeaker> channels;
};

// The layouts that have names, in FFmpeg's words and channel orders.
const std::vector<NamedLayout>& namedLayouts()
{
    static const std::vector<NamedLayout> layouts = {
        {"mono", {S::frontCentre}},
        {"stereo", {S::frontLeft, S::frontRight}},
        {"2.1", {S::frontLeft, S::frontRight, S::lowFrequency}},
        {"3.0", {S::frontLeft, S::frontRight, S::frontCentre}},
        {"3.0(back)", {S::frontLeft, S::frontRight, S::backCentre}},
        {"4.0", {S::frontLeft, S::frontRight, S::frontCentre, S::backCentre}},
        {"quad", {S::frontLeft, S::frontRight, S::backLeft, S::backRight}},
        {"quad(side)", {S::frontLeft, S::frontRight, S::sideLeft, S::sideRight}},
        {"3.1", {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency}},
        {"5.0", {S::frontLeft, S::frontRight, S::frontCentre, S::backLeft, S::backRight}},
        {"5.0(side)", {S::frontLeft, S::frontRight, S::frontCentre, S::sideLeft, S::sideRight}},
        {"4.1", {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backCentre}},
        {"5.1", {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight}},
        {"5.1(side)", {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::sideLeft, S::sideRight}},
        {"6.0", {S::frontLeft, S::frontRight, S::frontCentre, S::backCentre, S::sideLeft, S::sideRight}},
        {"6.0(front)",
         {S::frontLeft, S::frontRight, S::frontLeftOfCentre, S::frontRightOfCentre, S::sideLeft, S::sideRight}},
        {"3.1.2",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::topFrontLeft, S::topFrontRight}},
        {"hexagonal", {S::frontLeft, S::frontRight, S::frontCentre, S::backLeft, S::backRight, S::backCentre}},
        {"6.1",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backCentre, S::sideLeft, S::sideRight}},
        {"6.1(back)",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight, S::backCentre}},
        {"6.1(front)",
         {S::frontLeft, S::frontRight, S::lowFrequency, S::frontLeftOfCentre, S::frontRightOfCentre, S::sideLeft,
          S::sideRight}},
        {"7.0",
         {S::frontLeft, S::frontRight, S::frontCentre, S::backLeft, S::backRight, S::sideLeft, S::sideRight}},
        {"7.0(front)",
         {S::frontLeft, S::frontRight, S::frontCentre, S::frontLeftOfCentre, S::frontRightOfCentre, S::sideLeft,
          S::sideRight}},
        {"7.1",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight, S::sideLeft,
          S::sideRight}},
        {"7.1(wide)",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight,
          S::frontLeftOfCentre, S::frontRightOfCentre}},
        {"7.1(wide-side)",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::frontLeftOfCentre,
          S::frontRightOfCentre, S::sideLeft, S::sideRight}},
        {"5.1.2",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight,
          S::topFrontLeft, S::topFrontRight}},
        {"octagonal",
         {S::frontLeft, S::frontRight, S::frontCentre, S::backLeft, S::backRight, S::backCentre, S::sideLeft,
          S::sideRight}},
        {"cube",
         {S::frontLeft, S::frontRight, S::backLeft, S::backRight, S::topFrontLeft, S::topFrontRight,
          S::topBackLeft, S::topBackRight}},
        {"5.1.4",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight,
          S::topFrontLeft, S::topFrontRight, S::topBackLeft, S::topBackRight}},
        {"7.1.2",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight, S::sideLeft,
          S::sideRight, S::topFrontLeft, S::topFrontRight}},
        {"7.1.4",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight, S::sideLeft,
          S::sideRight, S::topFrontLeft, S::topFrontRight, S::topBackLeft, S::topBackRight}},
        {"7.2.3",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight, S::sideLeft,
          S::sideRight, S::topFrontLeft, S::topFrontRight, S::topBackCentre, S::lowFrequency2}},
        {"9.1.4",
         {S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight,
          S::frontLeftOfCentre, S::frontRightOfCentre, S::sideLeft, S::sideRight, S::topFrontLeft,
          S::topFrontRight, S::topBackLeft, S::topBackRight}},
    };
    return layouts;
}

// Where each loudspeaker stands where its place does not depend on the layout: azimuth and
// elevation in degrees. Heights stand at 45°, the bottom row at −30°.
constexpr double lfe = -1.0;
constexpr std::array<std::pair<double, double>, static_cast<size_t>(S::unknown) + 1> places = {{
    {30, 0},    // frontLeft
    {30, 0},    // frontRight
    {0, 0},     // frontCentre
    {lfe, 0},   // lowFrequency
    {110, 0},   // backLeft: the surround pair, unless beside a side pair (see position)
    {110, 0},   // backRight
    {15, 0},    // frontLeftOfCentre
    {15, 0},    // frontRightOfCentre
    {180, 0},   // backCentre
    {90, 0},    // sideLeft
    {90, 0},    // sideRight
    {0, 90},    // topCentre
    {30, 45},   // topFrontLeft
    {0, 45},    // topFrontCentre
    {30, 45},   // topFrontRight
    {135, 45},  // topBackLeft
    {180, 45},  // topBackCentre
    {135, 45},  // topBackRight
    {60, 0},    // wideLeft
    {60, 0},    // wideRight
    {90, 0},    // surroundDirectLeft
    {90, 0},    // surroundDirectRight
    {lfe, 0},   // lowFrequency2
    {90, 45},   // topSideLeft
    {90, 45},   // topSideRight
    {0, -30},   // bottomFrontCentre
    {30, -30},  // bottomFrontLeft
    {30, -30},  // bottomFrontRight
    {0, 0},     // unknown: counted as a front loudspeaker
}};

constexpr std::array<const char*, static_cast<size_t>(S::unknown) + 1> shortNames = {
    "FL",  "FR",  "FC",  "LFE", "BL",  "BR",  "FLC", "FRC", "BC",   "SL",  "SR",  "TC",  "TFL", "TFC", "TFR",
    "TBL", "TBC", "TBR", "WL",  "WR",  "SDL", "SDR", "LFE2", "TSL", "TSR", "BFC", "BFL", "BFR", "UNK",
};

// The loudspeakers' labels on a meter, where they do not depend on the layout (see label).
constexpr std::array<const char*, static_cast<size_t>(S::unknown) + 1> labels = {
    "L",   "R",   "C",   "LFE", "Ls",  "Rs",  "Lc",  "Rc",   "Cs",  "Lss", "Rss", "T",   "Ltf", "Ctf", "Rtf",
    "Ltr", "Ctr", "Rtr", "Lw",  "Rw",  "Lsd", "Rsd", "LFE2", "Lts", "Rts", "Cb",  "Lb",  "Rb",  "?",
};

}  // namespace

ChannelLayout::ChannelLayout(std::vector<Loudspeaker> channels, bool stated)
    : speakers(std::move(channels)), isStated(stated)
{
}

ChannelLayout ChannelLayout::usual(size_t count)
{
    static const char* const usualNames[] = {"mono", "stereo", "3.0", "quad", "5.0", "5.1", "6.1", "7.1"};
    if (count >= 1 && count <= std::size(usualNames))
        for (const NamedLayout& layout : namedLayouts())
            if (layout.name == std::string(usualNames[count - 1]))
                return ChannelLayout(layout.channels, false);
    return ChannelLayout(std::vector<Loudspeaker>(count, S::unknown), false);
}

bool ChannelLayout::mono() const
{
    return speakers.size() == 1 && places[static_cast<size_t>(speakers[0])].first != lfe;
}

std::string ChannelLayout::name() const
{
    if (mono())
        return "mono";
    for (const NamedLayout& layout : namedLayouts())
        if (layout.channels == speakers)
            return layout.name;
    std::string joined;
    for (const Loudspeaker speaker : speakers) {
        if (!joined.empty())
            joined.push_back('+');
        joined.append(shortName(speaker));
    }
    return joined;
}

SpeakerPosition ChannelLayout::position(size_t index) const
{
    const Loudspeaker speaker = speakers.at(index);
    const auto [azimuth, elevation] = places[static_cast<size_t>(speaker)];
    if (azimuth == lfe)
        return {0, 0, true};
    const bool backPair = speaker == S::backLeft || speaker == S::backRight;
    const bool besideSides = std::find(speakers.begin(), speakers.end(), S::sideLeft) != speakers.end() ||
                             std::find(speakers.begin(), speakers.end(), S::sideRight) != speakers.end();
    if (backPair && besideSides)
        return {150, 0, false};
    return {azimuth, elevation, false};
}

std::vector<double> ChannelLayout::weights(bool dualMono) const
{
    std::vector<double> result;
    for (size_t c = 0; c < speakers.size(); ++c)
        result.push_back(weight(c, dualMono));
    return result;
}

double ChannelLayout::weight(size_t index, bool dualMono) const
{
    if (mono())
        return dualMono ? 2.0 : 1.0;
    return channelWeight(position(index));
}

std::string ChannelLayout::label(size_t index) const
{
    const Loudspeaker speaker = speakers.at(index);
    const bool left = speaker == S::backLeft || speaker == S::sideLeft;
    switch (speaker) {
    case S::backLeft:
    case S::backRight:
    case S::sideLeft:
    case S::sideRight: {
        // The surround pair, wherever it stands; beside another pair, each by where it stands.
        const bool both = std::find(speakers.begin(), speakers.end(), S::backLeft) != speakers.end() &&
                          std::find(speakers.begin(), speakers.end(), S::sideLeft) != speakers.end();
        const bool rear = speaker == S::backLeft || speaker == S::backRight;
        return std::string(left ? "L" : "R") + (!both ? "s" : rear ? "rs" : "ss");
    }
    case S::unknown: return std::to_string(index + 1);
    default: break;
    }
    return labels[static_cast<size_t>(speaker)];
}

double channelWeight(const SpeakerPosition& position)
{
    if (position.lowFrequencyEffects)
        return 0.0;
    const bool surround = std::fabs(position.elevation) < 30.0 && position.azimuth >= 60.0 && position.azimuth <= 120.0;
    return surround ? 1.41 : 1.0;
}

const char* shortName(Loudspeaker speaker)
{
    return shortNames[static_cast<size_t>(speaker)];
}
