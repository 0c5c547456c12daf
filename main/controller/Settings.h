#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Views/DeliveryTarget.h"
#include "alarms/Alarms.h"
#include "Views/Readings.h"
#include "capture/SourceChoice.h"
#include "strip/StripPlacement.h"
#include "platform/files/SettingsStore.h"

// A loudness target the Meter menu offers by name, with the most true peak a delivery to it
// may have and, where its publisher gives them, how far from the loudness it may lie and how
// loud its loudest three seconds may be. Two presets may aim at the same loudness: the one
// chosen is stored by its id beside the number. `sonvale analyze --preset` names them by id.
struct TargetPreset {
    std::string id;    // as stored under "targetPreset"
    std::string name;  // as the menu shows it
    double loudness;   // LUFS, as stored under "target"
    double ceiling;    // dBTP
    double tolerance;  // LU either side of the loudness; 0 where none is given
    std::optional<double> maxShortTerm = std::nullopt;  // LUFS; none where none is given
    bool dialogueGated = false;  // judged on the dialogue loudness (see DeliveryTarget)
};

// The meter's settings, typed, each with its default and its sensible range in one place.
// Every read goes to the store, so a hand edit shows; a number out of range (a hand edit)
// reads as the nearest sensible one, a missing or unusable value as the default, and the
// store keeps what the user wrote until they choose something.
class Settings {
public:
    static constexpr double defaultTarget = Readings::defaultTarget;
    static constexpr double lowestTarget = noReadingFloor;  // the meter's floor
    static constexpr double highestTarget = 0.0;            // full scale
    static constexpr double defaultSeconds = 4.0;
    // A target of one's own: its loudness and its true-peak ceiling, to a tenth.
    static constexpr double lowestCustomTarget = -40.0;
    static constexpr double highestCustomTarget = -5.0;
    static constexpr double defaultCeiling = Readings::defaultCeiling;
    static constexpr double lowestCeiling = -10.0;
    static constexpr double highestCeiling = 0.0;
    static constexpr const char* customPreset = "custom";  // the id stored for a target of one's own
    // How far from the target and for how long loudness may stray before an alarm.
    static constexpr double lowestAlarmLU = 0.5;
    static constexpr double highestAlarmLU = 20.0;
    static constexpr double shortestAlarmSeconds = 1.0;
    static constexpr double longestAlarmSeconds = 600.0;

    static const std::vector<TargetPreset>& targetPresets();
    static const TargetPreset* presetNamed(const std::string& id);  // none for an id no preset has
    // A preset as a measurement is judged against it: the band the meter shows as on target
    // where the preset names no tolerance; named as the menu names it, without its loudness.
    static DeliveryTarget deliveryTargetOf(const TargetPreset& preset);
    static const std::vector<double>& waveformLengths();  // seconds, shortest first
    static const std::vector<double>& alarmDistances();   // LU the Alarms menu offers
    static const std::vector<double>& alarmTimes();       // seconds the Alarms menu offers

    explicit Settings(platform::SettingsStore& store);

    // The target of meter `meter` (counted from 0). The first's is stored at the top level;
    // each further meter's in its entry of "meters" ("target", "targetPreset", "ceiling", as at
    // the top level), and an entry without one aims at the first's, as every meter did before
    // each had its own.
    double target(size_t meter = 0) const;
    // The preset chosen: the one the store names where it aims at the stored loudness, else
    // the first preset at that loudness; none for a target of one's own (chosen as such, or a
    // loudness no preset has).
    const TargetPreset* targetPreset(size_t meter = 0) const;
    // The true-peak ceiling of the target: the preset's, else the one stored with a target of
    // one's own (defaultCeiling where none is).
    double ceiling(size_t meter = 0) const;
    // The ceiling stored with a target of one's own, even while a preset is chosen: what the
    // Custom dialog starts from.
    double customCeiling(size_t meter = 0) const;
    // The target as a measurement is judged against it: the preset's tolerance, or the band
    // the meter shows as on target where it names none; named as the menu names the preset,
    // without its loudness ("Broadcast EBU R128"), or "Custom".
    DeliveryTarget deliveryTarget(size_t meter = 0) const;
    // A target was stored (analysis falls back to its own default without one).
    bool hasTarget() const;
    void setTarget(const TargetPreset& preset, size_t meter = 0);
    // A target of one's own, each value rounded to a tenth and brought into its range.
    void setCustomTarget(double loudness, double ceiling, size_t meter = 0);

    double seconds() const;
    void setSeconds(double seconds);
    bool alwaysOnTop() const;
    void setAlwaysOnTop(bool on);
    bool strip() const;  // the strip over all apps
    void setStrip(bool shown);
    // Where the strip stands: along the edge kept as "bottom" or "top" (anything else: the
    // bottom), of the screen by that name (none: the primary).
    StripPlace stripPlace() const;
    void setStripPlace(const StripPlace& place);
    // A mono input counts as played on two loudspeakers (3.01 LU above its one channel alone);
    // by default it is the one channel it is. Files analysed in the window follow it too.
    bool dualMono() const;
    void setDualMono(bool dual);
    // Dialogue loudness measured live too, from open speech detection ("dialogueLoudness");
    // off by default.
    bool dialogueLoudness() const;
    void setDialogueLoudness(bool on);
    bool relativeToTarget() const;  // loudness shown in LU from the target
    void setRelativeToTarget(bool relative);
    // The loudness bars' scale: EBU +18 ("ebu18"), or by default EBU +9 ("ebu9").
    bool wideLoudnessScale() const;
    void setWideLoudnessScale(bool wide);
    bool showHistory() const;  // the window's left side shows the history, not the waveform
    void setShowHistory(bool shown);
    SourceChoice source() const;
    void setSource(const SourceChoice& source);
    // The sources of every meter, under "meters"; the first is always "source" (a file with
    // only "source" has one meter), so what reads that key alone goes on reading the first.
    std::vector<SourceChoice> meters() const;
    // Stores them all, the first under "source" too; each keeps the target its place had.
    void setMeters(const std::vector<SourceChoice>& sources);
    // Another meter at the end, aiming at the first's target until it is given its own.
    void addMeter(const SourceChoice& source);
    // Meter `index` goes, and its target with it; the first stays.
    void removeMeter(size_t index);
    // Stored under the "alarms" object: "truePeak", "loudness", "quiet", "source" (on or off),
    // "lu" and "seconds" (how far and how long loudness may stray).
    AlarmSettings alarms() const;
    void setAlarms(const AlarmSettings& alarms);

    // The folders last chosen in Save Report and Analyze File, as Qt names them; empty for none.
    std::string reportFolder() const;
    void setReportFolder(const std::string& folder);
    std::string analysisFolder() const;
    void setAnalysisFolder(const std::string& folder);

    platform::SettingsStore& store() const { return defaults; }

private:
    // Every meter's entry as stored, the first's source being "source"; an earlier version's
    // list of sources reads as entries of a source alone.
    std::vector<platform::DefaultsRecord> meterEntries() const;
    void storeEntries(const std::vector<platform::DefaultsRecord>& entries);
    // The entry of meter `meter` where it is a further one with a target of its own.
    std::optional<platform::DefaultsRecord> ownTarget(size_t meter) const;
    // A target's value of meter `meter`: the first's at the top level, a further one's in its
    // entry where it has a target of its own, else the first's.
    std::optional<double> targetNumber(size_t meter, const std::string& key) const;
    std::optional<std::string> targetString(size_t meter, const std::string& key) const;
    void storeTarget(size_t meter, double loudness, const std::string& preset, std::optional<double> ceiling);

    platform::SettingsStore& defaults;
};
