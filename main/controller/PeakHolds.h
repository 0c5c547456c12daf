#pragma once

#include <utility>

// The left and right peak bars' holds, in dBFS: a louder peak takes over at once; otherwise
// each hold falls at peakFallPerSecond until it meets the level. `floor` when nothing shows.
struct PeakHolds {
    static constexpr double floor = -100.0;
    static constexpr double peakFallPerSecond = 24.0;

    double left = floor;
    double right = floor;

    // The peaks (linear) since the last update, `elapsed` seconds after it.
    void update(std::pair<float, float> peaks, double elapsed);
    void reset() { left = right = floor; }
    bool operator==(const PeakHolds&) const = default;
};
