#pragma once

#include <cmath>
#include <limits>
#include <string>

#include "Views/LoudnessFloor.h"
#include "engine/DialogueReading.h"
#include "engine/LoudnessMaxima.h"
#include "engine/LoudnessSnapshot.h"

// Which alarms a display marks: true peak over the ceiling, loudness over or under the target,
// the source down.
struct AlarmMarks {
    bool truePeak = false;
    bool loudness = false;
    bool quiet = false;
    bool source = false;

    bool any() const { return truePeak || loudness || quiet || source; }
    bool operator==(const AlarmMarks&) const = default;
};

// Why nothing is measured from the source, in the words an alarm tells it in: the sound server
// is gone; no audio arrives (a device that is not there, an output that delivers nothing); the
// application chosen plays nothing (between tracks, or closed); the source could not be
// started (the user was shown why).
enum class SourceOutage { none, noServer, noAudio, stoppedPlaying, failed };

// What the displays show of a measurement: the engine's published readings and maxima, the
// measurement's state, and how loudness is to read. A plain value the controller takes from
// the engine once a tick and hands to every display.
struct Readings {
    // EBU's advice: a loudness range over less than a minute of programme says little yet.
    static constexpr double stableRangeSeconds = 60.0;
    // The loudness aimed at until the user chooses one: the streaming services'.
    static constexpr double defaultTarget = -14.0;
    // The most true peak allowed where the target names none: what the streaming services ask.
    static constexpr double defaultCeiling = -1.0;
    // How far from the target loudness is on target where the target names no tolerance, LU.
    static constexpr double defaultTolerance = 1.0;

    LoudnessSnapshot snap{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 0.0, -std::numeric_limits<double>::infinity(), 0.0};
    LoudnessMaxima maxima{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    double target = defaultTarget;        // LUFS
    double tolerance = defaultTolerance;  // LU either side of the target: on target within it
    double ceiling = defaultCeiling;      // dBTP: the target's true-peak ceiling
    bool paused = false;       // the measurement leaves the programme out until it continues
    bool rangeStable = false;  // stableRangeSeconds of programme measured since the reset
    double measuredSeconds = 0.0;  // of programme since the reset, pauses and outages left out
    DialogueReading dialogue;  // where it is measured (Meter → Dialogue Loudness)
    bool relative = false;     // loudness reads in LU from the target instead of in LUFS
    // Why nothing is measured now, where the user looks first: "No sound server", "Waiting for
    // Firefox…"; empty while the source delivers (or plays silence).
    std::string notice;
    // The same, for the alarms: why, and what is metered as the user calls it ("System audio",
    // a device's or an application's name as the sound server tells it).
    SourceOutage outage = SourceOutage::none;
    std::string source;
    // The highest true peak since the previous readings, dBTP: what plays now (the snapshot's
    // maximum is the whole measurement's). Minus infinity for none.
    double truePeak = -std::numeric_limits<double>::infinity();
    AlarmMarks alarms;          // raised now
    AlarmMarks alarmsFlashing;  // raised and not yet seen by the user
    bool flashLit = false;      // a flash is in its lit half now

    bool operator==(const Readings&) const = default;
};

// The peak to loudness ratio: the true-peak maximum over the integrated loudness, in LU.
// NaN while either is not a reading yet (a true peak that is not finite, an integrated
// loudness that is no reading).
inline double peakToLoudnessRatio(const LoudnessSnapshot& snap)
{
    if (!std::isfinite(snap.truePeakMax) || !hasReading(snap.integrated))
        return std::numeric_limits<double>::quiet_NaN();
    return snap.truePeakMax - snap.integrated;
}
