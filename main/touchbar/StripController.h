#pragma once

#include <vector>

struct Readings;
class TouchBarManager;

// Keeps the strip's views (every compact waveform and readout the touch bar manager made)
// up to date, at the strip's own pace: 30 frames a second, whatever the refresh runs at.
class StripController {
public:
    static constexpr double frameInterval = 1.0 / 30.0;

    explicit StripController(TouchBarManager& strip) : strip(strip) {}

    // Whether any of the strip's views is on screen.
    bool shown() const;
    // One refresh tick at media time `now`, with `slack` seconds early still counting as
    // on time (half the refresh's own interval, so a 60 Hz refresh serves every other
    // tick). `others`: the integrated loudness of the meters after the first. Whether
    // anything shown changed.
    bool refresh(double now, double slack, const Readings& readings, const std::vector<double>& others = {});

private:
    TouchBarManager& strip;
    double refreshedAt = -1e9;
};
