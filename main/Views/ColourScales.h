#pragma once

#include "Views/TargetZone.h"
#include "platform/desktop/Rgba.h"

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

// The same scale for a light page (a report printed or read as a PDF): each colour darker, so
// that it reads on white.
namespace paperPalette {
inline constexpr platform::Rgba silence = platform::Rgba::grey(0.55);
inline constexpr platform::Rgba onTarget = platform::Rgba::rgb(0.08, 0.55, 0.2);
inline constexpr platform::Rgba over = platform::Rgba::rgb(0.8, 0.1, 0.08);
inline constexpr platform::Rgba warning = platform::Rgba::rgb(0.8, 0.5, 0.0);
inline constexpr platform::Rgba under = platform::Rgba::rgb(0.1, 0.4, 0.8);
}  // namespace paperPalette

// What colours are drawn on: the meter's dark window (and the pictures made like it), or a
// light page.
enum class Surface { screen, paper };

// A loudness reading by its zone against the target and its tolerance (TargetZone.h): green on
// target, blue below, amber above, red far above, grey for no reading.
platform::Rgba loudnessColor(double value, double target, double tolerance, Surface surface = Surface::screen);
platform::Rgba zoneColor(TargetZone zone, Surface surface = Surface::screen);
// A verdict: green for a pass, red for a fail, as loudness on target and far above it are.
platform::Rgba verdictColor(bool pass, Surface surface = Surface::screen);

// Where a peak stands against the target's true-peak ceiling: over it, within 1 dB under it, or
// lower. Every peak the meter colours is judged so.
enum class PeakZone { below, near, over };
PeakZone peakZone(double value, double ceiling);

// A true peak by its zone: red over the ceiling, amber near it, near-white lower, grey for no
// reading.
platform::Rgba truePeakColor(double value, double ceiling);
