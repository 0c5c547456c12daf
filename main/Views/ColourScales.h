#pragma once

#include "Views/TargetZone.h"
#include "platform/ui/Rgba.h"

// The meter's palette.
namespace palette {
inline constexpr platform::Rgba silence = platform::Rgba::grey(0.55);
inline constexpr platform::Rgba onTarget = platform::Rgba::rgb(0.35, 0.95, 0.45);
inline constexpr platform::Rgba over = platform::Rgba::rgb(1.0, 0.32, 0.3);
inline constexpr platform::Rgba warning = platform::Rgba::rgb(1.0, 0.8, 0.25);
inline constexpr platform::Rgba under = platform::Rgba::rgb(0.45, 0.75, 1.0);
inline constexpr platform::Rgba safe = platform::Rgba::grey(0.92);
inline constexpr platform::Rgba paused = platform::Rgba::rgb(1.0, 0.66, 0.1);  // amber, apart from the scales
}  // namespace palette

// A loudness reading by its zone against the target and its tolerance (TargetZone.h): green on
// target, blue below, amber above, red far above, grey for no reading.
platform::Rgba loudnessColor(double value, double target, double tolerance);
platform::Rgba zoneColor(TargetZone zone);

// Where a peak stands against the target's true-peak ceiling: over it, within 1 dB under it, or
// lower. Every peak the meter colours is judged so.
enum class PeakZone { below, near, over };
PeakZone peakZone(double value, double ceiling);

// A true peak by its zone: red over the ceiling, amber near it, near-white lower, grey for no
// reading.
platform::Rgba truePeakColor(double value, double ceiling);
