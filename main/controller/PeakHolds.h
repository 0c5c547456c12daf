#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "engine/MeterEngine.h"

// The peak bars' holds, one for each channel of the layout metered, in dBFS: a louder peak
// takes over at once; otherwise each hold falls at peakFallPerSecond until it meets the level.
// `floor` when nothing shows. `left` and `right` are the stereo pair of bars: the first two
// channels, or a mono source's one channel on both. Each channel's marker stands at its highest
// level for markerHoldSeconds, then falls back to the level.
struct PeakHolds {
    static constexpr double floor = -100.0;
    static constexpr double peakFallPerSecond = 24.0;
    static constexpr double markerHoldSeconds = 2.0;

    std::array<double, MeterEngine::maxChannels> levels = filled();
    std::array<double, MeterEngine::maxChannels> markers = filled();
    size_t count = 2;
    double left = floor;
    double right = floor;

    // The peaks (linear) since the last update, `elapsed` seconds after it. A channel that was
    // not there before starts from the floor.
    void update(const MeterEngine::ChannelPeaks& peaks, double elapsed);
    void reset()
    {
        levels = filled();
        markers = filled();
        markerAges = {};
        left = right = floor;
    }
    bool operator==(const PeakHolds&) const = default;

private:
    std::array<double, MeterEngine::maxChannels> markerAges{};  // seconds each marker has stood

    static std::array<double, MeterEngine::maxChannels> filled()
    {
        std::array<double, MeterEngine::maxChannels> all;
        all.fill(floor);
        return all;
    }
};
