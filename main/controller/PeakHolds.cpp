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

void PeakHolds::update(const MeterEngine::ChannelPeaks& peaks, double elapsed)
{
    const double fall = peakFallPerSecond * elapsed;
    for (size_t c = count; c < peaks.count; ++c)
        levels[c] = markers[c] = floor;
    count = peaks.count;
    for (size_t c = 0; c < count; ++c) {
        levels[c] = hold(levels[c], toDecibels(peaks.levels[c]), fall);
        // A marker moves up with the level at once and stands there; once it has stood its
        // time it falls back to the level and goes with it, until a new peak lifts it.
        markerAges[c] += elapsed;
        if (levels[c] >= markers[c])
            markerAges[c] = 0.0;
        if (levels[c] >= markers[c] || markerAges[c] >= markerHoldSeconds)
            markers[c] = levels[c];
    }
    left = count > 0 ? levels[0] : floor;
    right = count > 1 ? levels[1] : left;
}
