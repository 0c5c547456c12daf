#pragma once

#include <cstdint>
#include <string>

// A reading as text: "-∞" for no reading (not finite, or at or below the floor of
// LoudnessFloor.h), otherwise the value with `digits` decimals, "." as separator whatever the
// locale, rounded half to even on the exact value, and a "+" before a value that reads above
// zero ("+0.4").
std::string fmtLU(double value, int64_t digits);

// A peak as text: its value however low (the floor is loudness's, not a peak's), "-∞" for
// none (no sample above zero), signed as fmtLU signs.
std::string fmtPeak(double value, int64_t digits);

// A loudness target to a tenth: "-24.5", and "-14" where the tenth is whole.
std::string fmtTarget(double target);

// A loudness range as text: "-" where there is none (NaN).
std::string fmtRange(double value, int64_t digits);

// A reading relative to `target`, in LU with its sign always written: "+1.2", "-0.4", and
// "0.0" for a difference that rounds to nothing. "-∞" where fmtLU prints it: whether there is a
// reading at all is decided by the reading, not by its distance from the target.
std::string fmtRelative(double value, double target, int64_t digits);

// A loudness reading as the meter shows it: in LUFS (fmtLU) or, when `relative`, in LU from
// the target (fmtRelative).
std::string fmtLoudness(double value, double target, bool relative, int64_t digits);
// The unit of such a reading: "LUFS" or "LU".
const char* loudnessUnit(bool relative);

// A time measured as "h:mm:ss" ("0:00:12", "12:03:45"), whole seconds, never negative.
std::string fmtDuration(double seconds);

// A value with `digits` decimals, as printf's "%.*f" in the C locale.
std::string fixedDecimals(double value, int64_t digits);
