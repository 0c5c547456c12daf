#pragma once

#include <cmath>
#include <limits>

// Energy of -70 LUFS: 10^((−70 + 0.691) / 10). Only blocks strictly above it take part
// in integrated loudness and loudness range.
inline constexpr double absoluteGateEnergy = 1.1724653045822981e-07;

// Mean-square (K-weighted) energy to LUFS: 10·log10(e) − 0.691; −∞ for e ≤ 0.
inline double energyToLUFS(double e)
{
    if (e > 0.0)
        return std::log10(e) * 10.0 - 0.691;
    return -std::numeric_limits<double>::infinity();
}
