#pragma once

#include <string>

#include "Views/Readings.h"
#include "platform/desktop/Rgba.h"

// What the tray icon shows of the first meter's readings, decided from the readings
// themselves: a pure function, so every rule of it is a row of a table.
//
// - text: the integrated loudness as a whole number in the unit chosen ("-15" for -14.6 LUFS,
//   "+1" for 1.2 LU over the target; never "-0"), "–" before there is a reading, "--" while
//   nothing is measured (no sound server, a source awaited);
// - colour: the badge's, dark, or red while an alarm is raised;
// - tooltip: the integrated loudness to a tenth, or why nothing is measured, with the target
//   it is counted from when it reads in LU, the maximum momentary loudness, the application
//   when one alone is metered, and whether the measurement is paused.
struct TrayBadge {
    static constexpr platform::Rgba dark = platform::Rgba::rgb(28 / 255.0, 28 / 255.0, 30 / 255.0);
    static constexpr platform::Rgba alarm = platform::Rgba::rgb(215 / 255.0, 38 / 255.0, 30 / 255.0);
    static constexpr const char* noReading = "\u2013";   // no integrated loudness yet
    static constexpr const char* notMeasuring = "--";    // nothing measured, nothing to come

    std::string text;
    platform::Rgba colour = dark;
    std::string toolTip;

    bool operator==(const TrayBadge&) const = default;
};

// `application`: the one metered alone, as the sound server names it; empty for any other source.
TrayBadge trayBadge(const Readings& readings, const std::string& application = {});

// The meter window's title: the application metered alone is named in it too.
std::string windowTitle(const std::string& application);
