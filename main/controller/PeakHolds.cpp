#include "controller/PeakHolds.h"

#include <cmath>

namespace {

double toDecibels(float peak)
{
    return peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : PeakHolds::floor;
}

double hold(double held, double level, double fall)
{
    return level <= held - fall ? held - fall : level;
}

}  // namespace

void PeakHolds::update(std::pair<float, float> peaks, double elapsed)
{
    const double fall = peakFallPerSecond * elapsed;
    left = hold(left, toDecibels(peaks.first), fall);
    right = hold(right, toDecibels(peaks.second), fall);
}
