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

platform::Rgba truePeakColor(double value)
{
    if (!std::isfinite(value))
        return palette::silence;
    if (value > -1.0)
        return palette::over;
    if (value > -2.0)
        return palette::warning;
    return palette::safe;
}
