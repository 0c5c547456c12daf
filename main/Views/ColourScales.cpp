#include "Views/ColourScales.h"

#include <cmath>

platform::Rgba zoneColor(TargetZone zone, Surface surface)
{
    const bool paper = surface == Surface::paper;
    switch (zone) {
    case TargetZone::none: return paper ? paperPalette::silence : palette::silence;
    case TargetZone::below: return paper ? paperPalette::under : palette::under;
    case TargetZone::within: return paper ? paperPalette::onTarget : palette::onTarget;
    case TargetZone::above: return paper ? paperPalette::warning : palette::warning;
    case TargetZone::farAbove: return paper ? paperPalette::over : palette::over;
    }
    return palette::silence;
}

platform::Rgba loudnessColor(double value, double target, double tolerance, Surface surface)
{
    return zoneColor(targetZone(value, target, tolerance), surface);
}

platform::Rgba verdictColor(bool pass, Surface surface)
{
    return zoneColor(pass ? TargetZone::within : TargetZone::farAbove, surface);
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
