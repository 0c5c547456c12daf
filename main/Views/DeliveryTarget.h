#pragma once

#include <optional>
#include <string>

#include "Views/Readings.h"
#include "Views/TargetZone.h"

// A target as a measurement is judged against it: a delivery passes with its integrated
// loudness on target (within the tolerance of the target's loudness, as TargetZone judges it),
// its true peak at or under the ceiling and, where the target limits it (short-form content),
// its highest short-term loudness at or under that limit.
struct DeliveryTarget {
    // Where a target names no tolerance: the band the meter shows as on target.
    static constexpr double defaultTolerance = Readings::defaultTolerance;

    std::string preset = "streaming";  // the preset's id, or "custom"
    double loudness = Readings::defaultTarget;  // LUFS
    double tolerance = defaultTolerance;        // LU either side
    double ceiling = Readings::defaultCeiling;  // dBTP
    std::optional<double> maxShortTerm = std::nullopt;  // LUFS, where the target limits it

    // Where a loudness stands against this target.
    TargetZone zone(double lufs) const { return targetZone(lufs, loudness, tolerance); }

    // The verdict on readings as they are shown (rounded as the report or record prints
    // them): none without an integrated loudness (none, or no reading). No true peak (digital
    // silence) is under any ceiling, and no highest short-term loudness under any limit.
    std::optional<bool> passes(std::optional<double> integrated, std::optional<double> truePeak,
                               std::optional<double> loudestShortTerm = std::nullopt) const;
};
