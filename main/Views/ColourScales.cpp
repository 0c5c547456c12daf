#include "Views/ColourScales.h"

#include <cmath>

platform::Rgba loudnessColor(double value, double target)
{
    if (!std::isfinite(value) || value <= -70.0)
        return palette::silence;
    const double d = value - target;
    if (std::fabs(d) <= 1.0)
        return palette::onTarget;
    if (d > 3.0)
        return palette::over;
    if (d > 1.0)
        return palette::warning;
    return palette::under;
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
