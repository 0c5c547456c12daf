#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alarms/Alarms.h"
#include "history/MeasurementReport.h"

struct Readings;
namespace platform {
class DesktopNotifications;
}

// The live meter's alarms: judged at each refresh from the readings the displays are about to
// show, told once as a desktop notification, and marked in those readings for the displays
// (which flash what is raised until the user has seen it). Main thread only.
class AlarmController {
public:
    // `clock`: the refresh's monotonic clock, in seconds.
    AlarmController(std::shared_ptr<platform::DesktopNotifications> notifications, std::function<double()> clock);

    // One refresh at `now`: the alarms judged from `readings` under `settings`, what is due
    // told, and `readings` marked with what is raised and what flashes.
    void refresh(Readings& readings, double now, const AlarmSettings& settings);
    // The user has seen them (a click on the strip, a reset).
    void acknowledge();
    // A new measurement: every alarm ends.
    void reset();

    bool anyActive() const { return alarms.anyActive(); }
    // The names of the alarms raised now.
    std::vector<std::string> activeNames() const;
    // For each kind, the local time it was last raised (ISO 8601 with its offset), or null for
    // never.
    QJsonObject lastRaised() const;
    // The alarms of the measurement, as a report lists them.
    std::vector<MeasurementReport::Alarm> episodes() const;

    // Its notifications say which source they are of ("Microphone: True peak …"): set while
    // several meters run.
    bool namesSource = false;

    // A flash is lit for this long, then dark for as long.
    static constexpr double flashHalfPeriod = 0.5;

private:
    // The local time of a moment on the refresh's clock.
    QDateTime localTime(double moment) const;

    Alarms alarms;
    std::shared_ptr<platform::DesktopNotifications> notifications;
    std::function<double()> clock;
};
