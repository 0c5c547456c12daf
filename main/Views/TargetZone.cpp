#include "Views/TargetZone.h"

#include <cmath>

#include "Views/LoudnessFloor.h"

TargetZone targetZone(double lufs, double target, double tolerance)
{
    if (!hasReading(lufs))
        return TargetZone::none;
    // The difference of two numbers of a few decimals is not exact in binary: -15.1 - -16.1 is a
    // hair over 1. A margin far under the hundredth keeps such an edge on its side.
    constexpr double margin = 1e-9;
    const double distance = std::round(lufs * 100.0) / 100.0 - target;
    if (std::fabs(distance) <= tolerance + margin)
        return TargetZone::within;
    if (distance < 0.0)
        return TargetZone::below;
    return distance <= tolerance + aboveLU + margin ? TargetZone::above : TargetZone::farAbove;
}
