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

platform::Rgba truePeakColor(double value, double ceiling)
{
    if (!std::isfinite(value))
        return palette::silence;
    if (value > ceiling)
        return palette::over;
    if (value > ceiling - 1.0)
        return palette::warning;
    return palette::safe;
}
