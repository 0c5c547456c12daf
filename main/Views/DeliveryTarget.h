#pragma once

#include <optional>
#include <string>
#include <vector>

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
    std::string name{};  // the preset as a report names it: "Broadcast EBU R128", "Custom"; empty for none
    // Judged on the dialogue loudness where there is a reading of it, else on the integrated
    // loudness of the whole programme (under 15 % speech), as dialogue-gated deliveries are.
    bool dialogueGated = false;

    // The verdict, with why in a client's words, one reason for the loudness, one for the true
    // peak where there is one and one for the loudest short-term loudness where the target
    // limits it and there is one: for a FAIL, what failed ("integrated 3.0 LU over the target of
    // -23 ± 0.5", "true peak +0.4 dBTP over the -1 ceiling", "loudest short-term -16.2 LUFS over
    // the -18 limit"); for a PASS, what holds ("integrated -23.2 LUFS, within the target of
    // -23 ± 0.5", "true peak -3.1 dBTP, under the -1 ceiling"). A distance, a peak or a loudness
    // is written to a tenth, or to the hundredth where a tenth would put it on the other side of
    // its limit.
    struct Verdict {
        bool pass = false;
        std::vector<std::string> reasons;
    };

    // Where a loudness stands against this target.
    TargetZone zone(double lufs) const { return targetZone(lufs, loudness, tolerance); }

    // The loudness this target judges: the dialogue loudness where it is dialogue-gated and
    // there is a reading of it, else the integrated loudness of the whole programme.
    std::optional<double> judged(std::optional<double> integrated, std::optional<double> dialogue) const
    {
        return dialogueGated && dialogue ? dialogue : integrated;
    }

    // The verdict on readings as they are shown (rounded as the report or record prints
    // them): none without an integrated loudness (none, or no reading). No true peak (digital
    // silence) is under any ceiling, and no highest short-term loudness under any limit.
    std::optional<bool> passes(std::optional<double> integrated, std::optional<double> truePeak,
                               std::optional<double> loudestShortTerm = std::nullopt) const;
    // The same, with its reasons.
    // With a `dialogue` loudness, a dialogue-gated target judges that (see `judged`), and its
    // reason says "dialogue" where it would say "integrated".
    std::optional<Verdict> verdict(std::optional<double> integrated, std::optional<double> truePeak,
                                   std::optional<double> loudestShortTerm = std::nullopt,
                                   std::optional<double> dialogue = std::nullopt) const;

    // "Broadcast EBU R128: -23 LUFS ± 0.5 LU, true-peak ceiling -1 dBTP", and for a target that
    // limits the short-term loudness ", short-term limit -18 LUFS" after it.
    std::string text() const;
};
