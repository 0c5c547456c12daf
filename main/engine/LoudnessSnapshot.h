#pragma once

#include <limits>

// The engine's published readings. They change only at hop ends, ten times a second.
// Negative infinity means "no measurable signal"; the engine never writes a finite floor.
struct LoudnessSnapshot {
    double momentary;    // LUFS over the last 400 ms (over the hops so far during the first 300 ms)
    double shortTerm;    // LUFS over the last 3 s (likewise shorter at the start)
    double integrated;   // gated LUFS since the last reset (-70 LUFS absolute, -10 LU relative gate)
    double lra;          // loudness range in LU since the last reset; 0 when there is none
    double truePeakMax;  // highest true peak since the last reset, dBTP
    double sampleRate;   // Hz of the configured stream
    bool rangeKnown = false;  // lra is a range: enough short-term blocks passed the gates
    // The range's low and high bounds, LUFS (lra is their difference); −∞ while there is none.
    double rangeLow = -std::numeric_limits<double>::infinity();
    double rangeHigh = -std::numeric_limits<double>::infinity();

    bool operator==(const LoudnessSnapshot&) const = default;
};
