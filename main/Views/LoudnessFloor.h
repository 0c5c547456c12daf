#pragma once

#include <cmath>

// Where a loudness stops being a reading. The engine reports what its filters hold however low
// (they take seconds to decay after a loud passage stops, through values near −3000 LUFS, and
// dither measures near −90), and minus infinity for nothing; every output says "no reading"
// for all of that alike: BS.1770's absolute gate, the level under which no block counts
// towards the programme's loudness. Peaks have no floor: a peak is a level, not a loudness.
inline constexpr double noReadingFloor = -70.0;  // LUFS

// A loudness is a reading when it is finite and above the floor: −70 LUFS itself is none, as
// the gate leaves it out.
inline bool hasReading(double lufs)
{
    return std::isfinite(lufs) && lufs > noReadingFloor;
}

// How the outputs write no reading: on screen and in text "-∞" (a hyphen-minus and U+221E), in
// CSV "-inf" (a number to most readers of CSV); JSON writes null.
inline constexpr const char* noReadingText = "-\u221E";
inline constexpr const char* noReadingCsv = "-inf";
