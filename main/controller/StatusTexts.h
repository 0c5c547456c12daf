#pragma once

#include <limits>
#include <string>

#include "Views/ForeignText.h"
#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"
#include "Views/Readings.h"
#include "platform/ui/StatusItem.h"

// The status item's texts, kept in step with the readings. The title is the integrated
// loudness in the unit chosen ("-14.0 LUFS", "+1.2 LU"; "– LUFS" before there is one), or "--"
// while nothing is measured (no sound server, a source awaited); the tooltip repeats it, or
// says why nothing is measured (with the target it is measured from, in LU), adds the maximum
// momentary loudness, names the application when one alone is metered and says when the
// measurement is paused. The window's title names that application too. The badge is red while
// an alarm is raised. The application's name is its own as the server tells it, shown as
// foreignText shows names from elsewhere.
class StatusTexts {
public:
    static std::string title(const Readings& readings)
    {
        return readings.notice.empty() ? reading(readings.snap.integrated, readings)
                                       : std::string(platform::StatusItem::noReading);
    }

    // `application`: the one metered, or empty.
    static std::string toolTip(const Readings& readings, const std::string& application = {})
    {
        std::string text = "Sonvale: " + (readings.notice.empty() ? title(readings) : readings.notice);
        if (readings.relative)
            text += " (target " + fmtTarget(readings.target) + " LUFS)";
        text += "\nMax M: " + reading(readings.maxima.momentary, readings);
        if (!application.empty())
            text += "\nApplication: " + foreignText(application);
        if (readings.paused)
            text += "\nMeasurement paused";
        return text;
    }

    static std::string windowTitle(const std::string& application)
    {
        return application.empty() ? "Sonvale" : "Sonvale \u2014 " + foreignText(application);
    }

    // Sets the item's texts for the readings. The refresh runs up to sixty times a second; the
    // texts are made anew only when something they show has changed.
    void show(const Readings& readings, platform::StatusItem& item, const std::string& application = {})
    {
        item.setAlarm(readings.alarms.any());
        const Shown now{readings.snap.integrated, readings.maxima.momentary, readings.target, readings.paused,
                        readings.relative, readings.notice};
        if (now == shown && application == shownApplication)
            return;
        shown = now;
        shownApplication = application;
        item.setTitle(title(readings));
        item.setToolTip(toolTip(readings, application));
    }

private:
    // A loudness reading and its unit, with "–" where the panel would show "-∞".
    static std::string reading(double value, const Readings& readings)
    {
        const std::string number =
            hasReading(value) ? fmtLoudness(value, readings.target, readings.relative, 1) : std::string("\u2013");
        return number + " " + loudnessUnit(readings.relative);
    }

    struct Shown {
        // NaN, which equals nothing: the first readings always set the texts.
        double integrated = std::numeric_limits<double>::quiet_NaN();
        double maxMomentary = 0.0;
        double target = 0.0;
        bool paused = false;
        bool relative = false;
        std::string notice;
        bool operator==(const Shown&) const = default;
    };
    Shown shown;
    std::string shownApplication;
};
