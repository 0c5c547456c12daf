#include "alarms/Alarms.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "Views/ForeignText.h"
#include "Views/NumberFormatting.h"
#include "Views/Readings.h"
#include "Views/TargetZone.h"

const char* alarmName(AlarmKind kind)
{
    switch (kind) {
    case AlarmKind::truePeak: return "truePeak";
    case AlarmKind::loudness: return "loudness";
    case AlarmKind::quiet: return "quiet";
    case AlarmKind::source: return "source";
    }
    return "";
}

const char* alarmTitle(AlarmKind kind)
{
    switch (kind) {
    case AlarmKind::truePeak: return QT_TRANSLATE_NOOP("Alarms", "True peak over the ceiling");
    case AlarmKind::loudness: return QT_TRANSLATE_NOOP("Alarms", "Too loud");
    case AlarmKind::quiet: return QT_TRANSLATE_NOOP("Alarms", "Too quiet");
    case AlarmKind::source: return QT_TRANSLATE_NOOP("Alarms", "Nothing measured");
    }
    return "";
}

const char* alarmUnit(AlarmKind kind)
{
    switch (kind) {
    case AlarmKind::truePeak: return "dBTP";
    case AlarmKind::loudness:
    case AlarmKind::quiet: return "LUFS";
    case AlarmKind::source: return "s";
    }
    return "";
}

bool AlarmSettings::on(AlarmKind kind) const
{
    switch (kind) {
    case AlarmKind::truePeak: return truePeak;
    case AlarmKind::loudness: return loudness;
    case AlarmKind::quiet: return quiet;
    case AlarmKind::source: return source;
    }
    return false;
}

namespace {

// The user's language's `text`, its %1, %2… filled with `values` in one pass (a source's name
// may hold a % of its own).
template <typename... Values>
std::string told(const char* text, const Values&... values)
{
    return QCoreApplication::translate("Alarms", text).arg(QString::fromStdString(values)...).toStdString();
}

}  // namespace

std::string AlarmNotice::text(const std::string& clock) const
{
    switch (kind) {
    case AlarmKind::truePeak:
        return told(QT_TRANSLATE_NOOP("Alarms", "True peak %1 dBTP over the %2 dBTP ceiling at %3"), fmtPeak(value, 1),
                    fmtTarget(limit), clock);
    case AlarmKind::loudness:
        return told(QT_TRANSLATE_NOOP("Alarms",
                                      "Short-term loudness %1 LUFS, more than %2 LU above the %3 LUFS target since %4"),
                    fmtLU(value, 1), fmtTarget(lu), fmtTarget(limit), clock);
    case AlarmKind::quiet:
        return told(QT_TRANSLATE_NOOP("Alarms",
                                      "Short-term loudness %1 LUFS, more than %2 LU below the %3 LUFS target since %4"),
                    fmtLU(value, 1), fmtTarget(lu), fmtTarget(limit), clock);
    case AlarmKind::source: break;
    }
    if (source.empty())
        return told(QT_TRANSLATE_NOOP("Alarms", "Nothing is measured since %1"), clock);
    const std::string name = foreignText(source);
    switch (outage) {
    case SourceOutage::noServer: return told(QT_TRANSLATE_NOOP("Alarms", "%1: no sound server since %2"), name, clock);
    case SourceOutage::noAudio: return told(QT_TRANSLATE_NOOP("Alarms", "%1: no audio since %2"), name, clock);
    case SourceOutage::stoppedPlaying:
        return told(QT_TRANSLATE_NOOP("Alarms", "%1 stopped playing at %2"), name, clock);
    case SourceOutage::failed: return told(QT_TRANSLATE_NOOP("Alarms", "%1: could not be started at %2"), name, clock);
    case SourceOutage::none: break;
    }
    return told(QT_TRANSLATE_NOOP("Alarms", "Nothing is measured from %1 since %2"), name, clock);
}

Alarms::Condition Alarms::condition(AlarmKind kind, const Readings& readings, const AlarmSettings& settings)
{
    // Short-term loudness is judged as its colours show it (no reading is no sound to judge), and
    // must be off target and further from it than the settings' distance. A distance under the
    // tolerance counts as the tolerance: a reading drawn on target raises nothing.
    const double shortTerm = readings.snap.shortTerm;
    const TargetZone zone =
        readings.paused ? TargetZone::none : targetZone(shortTerm, readings.target, readings.tolerance);
    const double lu = std::max(settings.lu, readings.tolerance);
    switch (kind) {
    case AlarmKind::truePeak:
        return {std::isfinite(readings.truePeak) && readings.truePeak > readings.ceiling, readings.truePeak,
                readings.ceiling};
    case AlarmKind::loudness:
        return {(zone == TargetZone::above || zone == TargetZone::farAbove) && shortTerm > readings.target + lu,
                shortTerm, readings.target, lu};
    case AlarmKind::quiet:
        return {zone == TargetZone::below && shortTerm < readings.target - lu, shortTerm, readings.target, lu};
    case AlarmKind::source:
        return {readings.outage != SourceOutage::none, 0.0, 0.0, 0.0, readings.outage, readings.source};
    }
    return {};
}

double Alarms::raiseAfter(AlarmKind kind, const Condition& condition, const AlarmSettings& settings)
{
    switch (kind) {
    case AlarmKind::truePeak: return 0.0;
    case AlarmKind::loudness:
    case AlarmKind::quiet: return settings.seconds;
    // An application between tracks plays nothing for a while: as long as loudness may stray.
    case AlarmKind::source: return condition.outage == SourceOutage::stoppedPlaying ? settings.seconds : sourceDownFor;
    }
    return 0.0;
}

void Alarms::update(const Readings& readings, double now, const AlarmSettings& settings)
{
    for (const AlarmKind kind : alarmKinds) {
        if (!settings.on(kind)) {
            if (of(kind).active)
                end(kind, now);
            of(kind).conditionSince = -1.0;
            continue;
        }
        follow(kind, condition(kind, readings, settings), now, settings);
    }
}

void Alarms::follow(AlarmKind kind, const Condition& condition, double now, const AlarmSettings& settings)
{
    Watch& watch = of(kind);
    if (!condition.holds) {
        watch.conditionSince = -1.0;
        if (watch.active) {
            if (watch.clearSince < 0.0)
                watch.clearSince = now;
            if (now - watch.clearSince >= clearFor)
                end(kind, watch.clearSince);
        }
        return;
    }
    watch.clearSince = -1.0;
    if (watch.conditionSince < 0.0) {
        watch.conditionSince = now;
        if (!watch.active)
            watch.worst = condition.value;  // a new episode's; one raised keeps its worst over a dip
    }
    // How long without a source counts from the episode's start, over any short return.
    const double since = watch.active ? history[watch.episode].start : watch.conditionSince;
    const double value = kind == AlarmKind::source ? now - since : condition.value;
    watch.worst = kind == AlarmKind::quiet ? std::min(watch.worst, value) : std::max(watch.worst, value);
    if (watch.active) {
        history[watch.episode].worst = watch.worst;
        return;
    }
    if (now - watch.conditionSince < raiseAfter(kind, condition, settings))
        return;
    watch.active = true;
    watch.acknowledged = false;
    watch.lastRaised = now;
    watch.episode = history.size();
    history.push_back({kind, watch.conditionSince, -1.0, watch.worst});
    if (now - watch.lastNotified >= notifyEvery) {
        watch.lastNotified = now;
        notices.push_back(
            {kind, watch.conditionSince, value, condition.limit, condition.lu, condition.outage, condition.source});
    }
}

void Alarms::end(AlarmKind kind, double at)
{
    Watch& watch = of(kind);
    history[watch.episode].end = at;
    watch.active = false;
    watch.acknowledged = false;
    watch.clearSince = -1.0;
}

void Alarms::acknowledge()
{
    for (Watch& watch : watches)
        watch.acknowledged = watch.active;
}

void Alarms::reset(double now)
{
    for (const AlarmKind kind : alarmKinds) {
        if (of(kind).active)
            end(kind, now);
        of(kind).conditionSince = -1.0;
    }
    history.clear();
}

bool Alarms::anyActive() const
{
    return std::any_of(watches.begin(), watches.end(), [](const Watch& watch) { return watch.active; });
}

std::vector<AlarmNotice> Alarms::takeNotices()
{
    std::vector<AlarmNotice> due;
    due.swap(notices);
    return due;
}
