#pragma once

// Where a loudness reading stands against a target. The one rule for "on target" wherever the
// meter says it: the colours of the panel, the strip, the history and the file analysis, the
// alarms, and the verdict of a report or of a file's record.
//
// A reading is judged as the reports and records write it, to the hundredth, so the colour a
// reading is drawn in and the verdict on it never part: -23.54 LUFS against EBU R 128's -23 ±0.5
// is under the tolerance (blue, and FAIL) though a tenth shows it as -23.5, and -23.50 is on
// target for both. The edges belong to the nearer zone: a reading exactly the tolerance away is
// on target, one exactly `aboveLU` past the tolerance is still above, not far above.
enum class TargetZone {
    none,      // no reading: at or below the floor (LoudnessFloor.h), or not finite
    below,     // more than the tolerance under the target
    within,    // within the tolerance either side: on target
    above,     // over the tolerance by up to aboveLU
    farAbove,  // further over
};

// How far past the tolerance loudness above the target may go before it is far above.
inline constexpr double aboveLU = 2.0;

// `lufs` against `target` (LUFS) with `tolerance` LU either side.
TargetZone targetZone(double lufs, double target, double tolerance);
