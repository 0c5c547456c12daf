#pragma once

#include <cstring>

#include "engine/LoudnessSnapshot.h"

// Whether two snapshots hold the same readings to the bit (NaN and -0 included), member by
// member: the padding after the flag is no reading.
inline bool sameBits(const LoudnessSnapshot& a, const LoudnessSnapshot& b)
{
    const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.momentary, b.momentary) && same(a.shortTerm, b.shortTerm) && same(a.integrated, b.integrated) &&
           same(a.lra, b.lra) && same(a.truePeakMax, b.truePeakMax) && same(a.sampleRate, b.sampleRate) &&
           a.rangeKnown == b.rangeKnown;
}
