#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Views/Readings.h"
#include "capture/SourceChoice.h"

namespace platform {
class DefaultsStore;
}

// A loudness target the Meter menu offers by name. Two presets may aim at the same loudness:
// the one chosen is stored by its id beside the number.
struct TargetPreset {
    std::string id;    // as stored under "targetPreset"
    std::string name;  // as the menu shows it
    double loudness;   // LUFS, as stored under "target"
};

// The meter's settings, typed, each with its default and its sensible range in one place.
// Every read goes to the store, so a hand edit shows; a number out of range (a hand edit)
// reads as the nearest sensible one, a missing or unusable value as the default, and the
// store keeps what the user wrote until they choose something.
class Settings {
public:
    static constexpr double defaultTarget = Readings::defaultTarget;
    static constexpr double lowestTarget = -70.0;   // the meter's floor
    static constexpr double highestTarget = 0.0;    // full scale
    static constexpr double defaultSeconds = 4.0;

    static const std::vector<TargetPreset>& targetPresets();
    static const std::vector<double>& waveformLengths();  // seconds, shortest first

    explicit Settings(platform::DefaultsStore& store);

    double target() const;
    // The preset chosen: the one the store names where it aims at the stored loudness, else
    // the first preset at that loudness; none for a loudness no preset has.
    const TargetPreset* targetPreset() const;
    // A target was stored (analysis falls back to its own default without one).
    bool hasTarget() const;
    void setTarget(const TargetPreset& preset);

    double seconds() const;
    void setSeconds(double seconds);
    bool alwaysOnTop() const;
    void setAlwaysOnTop(bool on);
    bool strip() const;  // the strip over all apps
    void setStrip(bool shown);
    bool relativeToTarget() const;  // loudness shown in LU from the target
    void setRelativeToTarget(bool relative);
    bool showHistory() const;  // the window's left side shows the history, not the waveform
    void setShowHistory(bool shown);
    SourceChoice source() const;
    void setSource(const SourceChoice& source);

    platform::DefaultsStore& store() const { return defaults; }

private:
    platform::DefaultsStore& defaults;
};
