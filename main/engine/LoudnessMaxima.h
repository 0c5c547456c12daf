#pragma once

// The highest loudness since the last reset, in LUFS; −∞ before any. Only whole windows
// count: a momentary window once 400 ms have been measured, a short-term one once 3 s have.
struct LoudnessMaxima {
    double momentary;  // the 400 ms window, evaluated every 10 ms
    double shortTerm;  // the 3 s window, evaluated every 100 ms (at each hop end)

    bool operator==(const LoudnessMaxima&) const = default;
};
