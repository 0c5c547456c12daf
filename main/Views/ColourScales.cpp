#include "Views/ColourScales.h"

#include <cmath>

platform::Rgba zoneColor(TargetZone zone)
{
    switch (zone) {
    case TargetZone::none: return palette::silence;
    case TargetZone::below: return palette::under;
    case TargetZone::within: return palette::onTarget;
    case TargetZone::above: return palette::warning;
    case TargetZone::farAbove: return palette::over;
    }
    return palette::silence;
}

platform::Rgba loudnessColor(double value, double target, double tolerance)
{
    return zoneColor(targetZone(value, target, tolerance));
}

PeakZone peakZone(double value, double ceiling)
{
    return value > ceiling ? PeakZone::over : value > ceiling - 1.0 ? PeakZone::near : PeakZone::below;
}

platform::Rgba truePeakColor(double value, double ceiling)
{
    if (!std::isfinite(value))
        return palette::silence;
    switch (peakZone(value, ceiling)) {
    case PeakZone::over: return palette::over;
    case PeakZone::near: return palette::warning;
    case PeakZone::below: break;
    }
    return palette::safe;
}
