#include "engine/HopAssembler.h"

#include <algorithm>
#include <cmath>
#include <limits>

HopAssembler::HopAssembler(double sampleRate)
    : size(std::max<int64_t>(1, static_cast<int64_t>(std::round(sampleRate / 10.0))))
{
}

bool HopAssembler::endSlice(double energy)
{
    sums[static_cast<size_t>(slice)] = energy;
    slice += 1;
    if (slice < slicesPerHop)
        return false;
    slice = 0;
    taken = 0;
    return true;
}

LoudnessMeasurement::Hop HopAssembler::hop(double truePeak) const
{
    double sum = 0.0;
    for (double s : sums)
        sum += s;
    return {sum / static_cast<double>(size), sums, size,
            truePeak > 0.0 ? 20.0 * std::log10(truePeak) : -std::numeric_limits<double>::infinity()};
}

void HopAssembler::restart()
{
    taken = 0;
    slice = 0;
}
