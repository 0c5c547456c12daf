#pragma once

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "Views/Readings.h"

// What can go wrong on air, each told apart by its name in settings and in `--status --json`.
enum class AlarmKind { truePeak, loudness, quiet, source };
inline constexpr std::array<AlarmKind, 4> alarmKinds = {AlarmKind::truePeak, AlarmKind::loudness, AlarmKind::quiet,
                                                        AlarmKind::source};
const char* alarmName(AlarmKind kind);  // "truePeak", "loudness", "quiet", "source"
// What went wrong, as a notification's summary and a report say it: "True peak over the ceiling",
// in English; shown through QCoreApplication::translate("Alarms", …) in the user's language.
const char* alarmTitle(AlarmKind kind);
// The unit of an alarm's value and its worst: "dBTP", "LUFS", or "s" (seconds without a source).
const char* alarmUnit(AlarmKind kind);

// Which alarms are on, and how far from the target for how long short-term loudness may stray
// before one is raised (the same distance and time above and below). Loudness is off target
// only outside the target's tolerance, as the readings' colours show it (TargetZone.h): a
// distance under the tolerance counts as the tolerance.
struct AlarmSettings {
    static constexpr double defaultLU = 3.0;
    static constexpr double defaultSeconds = 10.0;

    bool truePeak = true;
    bool loudness = true;
    bool quiet = false;
    bool source = true;
    double lu = defaultLU;
    double seconds = defaultSeconds;

    bool on(AlarmKind kind) const;
    bool operator==(const AlarmSettings&) const = default;
};

// One stretch of time an alarm was raised: from when its condition began to when it was clear
// again (`end` below zero while it lasts), with the worst value seen: the highest true peak or
// short-term loudness, the lowest short-term loudness when too quiet, the seconds without a
// source.
struct AlarmEpisode {
    AlarmKind kind = AlarmKind::truePeak;
    double start = 0.0;
    double end = -1.0;
    double worst = 0.0;
};

// A notification due: an alarm raised, with the value that raised it and the limit it passed,
// or, for the source, why nothing is measured from which.
struct AlarmNotice {
    AlarmKind kind = AlarmKind::truePeak;
    double since = 0.0;  // when its condition began
    double value = 0.0;  // dBTP, LUFS, or seconds without a source
    double limit = 0.0;  // the ceiling, or the target
    double lu = 0.0;     // how far from the target it may stray
    SourceOutage outage = SourceOutage::none;
    std::string source{};  // as Readings names it

    // In words, with the time of day its condition began as `clock` ("21:14:03"):
    // "True peak +0.4 dBTP over the -1 dBTP ceiling at 21:14:03", "System audio: no sound server
    // since 21:14:03", "Firefox stopped playing at 21:14:03". The source's name is shown as
    // ForeignText shows names from elsewhere.
    std::string text(const std::string& clock) const;
};

// The alarms of the live meter, judged from the readings alone: readings and the time in, what is
// raised, acknowledged and due to be told out. The true peak judged is what plays now, not the
// measurement's maximum. A condition must hold for its time to raise an alarm (none for a true
// peak over the ceiling, the settings' seconds for loudness off target, three seconds for a
// source down, the settings' seconds for an application that stopped playing: it may only be
// between tracks) and must stay clear five seconds to end it, so a reading that flaps around a
// limit raises one alarm, not many. Each alarm raised asks for one notification, at most one per
// kind in thirty seconds. Times are seconds on one monotonic clock.
class Alarms {
public:
    static constexpr double clearFor = 5.0;
    static constexpr double notifyEvery = 30.0;
    static constexpr double sourceDownFor = 3.0;

    // One look at the readings at `now`. While paused the loudness is not judged; the source is.
    void update(const Readings& readings, double now, const AlarmSettings& settings);
    // Seen by the user: what is raised now stops flashing; it stays raised until clear.
    void acknowledge();
    // A new measurement at `now`: every alarm ends, and the episodes kept are the new one's.
    void reset(double now);

    bool active(AlarmKind kind) const { return of(kind).active; }
    bool anyActive() const;
    // Raised and not yet acknowledged.
    bool flashing(AlarmKind kind) const { return of(kind).active && !of(kind).acknowledged; }
    // When it was last raised; minus infinity for never.
    double lastRaised(AlarmKind kind) const { return of(kind).lastRaised; }
    // The alarms' episodes since the reset, oldest first.
    const std::vector<AlarmEpisode>& episodes() const { return history; }
    // The notifications due since the last call.
    std::vector<AlarmNotice> takeNotices();

private:
    struct Watch {
        bool active = false;
        bool acknowledged = false;
        double conditionSince = -1.0;  // < 0: the condition does not hold
        double clearSince = -1.0;      // < 0: not clear, or not raised
        double worst = 0.0;            // since the condition began
        double lastRaised = -std::numeric_limits<double>::infinity();
        double lastNotified = -std::numeric_limits<double>::infinity();
        size_t episode = 0;  // its episode in `history` while raised
    };
    struct Condition {
        bool holds = false;
        double value = 0.0;
        double limit = 0.0;
        double lu = 0.0;  // how far from the limit loudness may stray
        SourceOutage outage = SourceOutage::none;
        std::string source{};
    };

    Watch& of(AlarmKind kind) { return watches[static_cast<size_t>(kind)]; }
    const Watch& of(AlarmKind kind) const { return watches[static_cast<size_t>(kind)]; }
    static Condition condition(AlarmKind kind, const Readings& readings, const AlarmSettings& settings);
    static double raiseAfter(AlarmKind kind, const Condition& condition, const AlarmSettings& settings);
    void follow(AlarmKind kind, const Condition& now, double time, const AlarmSettings& settings);
    void end(AlarmKind kind, double at);

    std::array<Watch, alarmKinds.size()> watches{};
    std::vector<AlarmEpisode> history;
    std::vector<AlarmNotice> notices;
};
