#include "alarms/AlarmController.h"

#include <cmath>

#include "Views/ForeignText.h"
#include "Views/Readings.h"
#include "Views/ReadingsJson.h"
#include "platform/desktop/DesktopNotifications.h"

AlarmController::AlarmController(std::shared_ptr<platform::DesktopNotifications> notifier, std::function<double()> ticks)
    : notifications(std::move(notifier)), clock(std::move(ticks))
{
}

void AlarmController::refresh(Readings& readings, double now, const AlarmSettings& settings)
{
    alarms.update(readings, now, settings);
    using Urgency = platform::DesktopNotifications::Urgency;
    for (const AlarmNotice& notice : alarms.takeNotices()) {
        if (!notifications)
            continue;
        std::string body = notice.text(localTime(notice.since).toString("HH:mm:ss").toStdString());
        // A source's own alarm names it already.
        if (namesSource && notice.kind != AlarmKind::source && !readings.source.empty())
            body = foreignText(readings.source) + ": " + body;
        // A true peak over the ceiling is damage to the delivery itself: it stays on screen
        // until seen. The others come and go as the desktop's notifications do.
        notifications->notify(alarmTitle(notice.kind), body,
                              notice.kind == AlarmKind::truePeak ? Urgency::critical : Urgency::normal);
    }

    auto marks = [](auto holds) {
        return AlarmMarks{holds(AlarmKind::truePeak), holds(AlarmKind::loudness), holds(AlarmKind::quiet),
                          holds(AlarmKind::source)};
    };
    readings.alarms = marks([this](AlarmKind kind) { return alarms.active(kind); });
    readings.alarmsFlashing = marks([this](AlarmKind kind) { return alarms.flashing(kind); });
    // Lit in the first half of each period; dark, and steady, while nothing flashes.
    readings.flashLit = readings.alarmsFlashing.any() && std::fmod(now, 2 * flashHalfPeriod) < flashHalfPeriod;
}

void AlarmController::acknowledge()
{
    alarms.acknowledge();
}

void AlarmController::reset()
{
    alarms.reset(clock());
}

std::vector<std::string> AlarmController::activeNames() const
{
    std::vector<std::string> names;
    for (const AlarmKind kind : alarmKinds)
        if (alarms.active(kind))
            names.emplace_back(alarmName(kind));
    return names;
}

QJsonObject AlarmController::lastRaised() const
{
    QJsonObject raised;
    for (const AlarmKind kind : alarmKinds) {
        const double at = alarms.lastRaised(kind);
        raised.insert(alarmName(kind),
                      std::isfinite(at) ? ReadingsJson::time(localTime(at)) : QJsonValue());
    }
    return raised;
}

std::vector<MeasurementReport::Alarm> AlarmController::episodes() const
{
    std::vector<MeasurementReport::Alarm> listed;
    for (const AlarmEpisode& episode : alarms.episodes())
        listed.push_back({episode.kind, localTime(episode.start),
                          episode.end < 0.0 ? QDateTime() : localTime(episode.end), episode.worst});
    return listed;
}

QDateTime AlarmController::localTime(double moment) const
{
    return QDateTime::currentDateTime().addMSecs(std::llround((moment - clock()) * 1000.0));
}
