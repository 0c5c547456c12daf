#include "tray/TrayBadge.h"

#include <QCoreApplication>

#include <cmath>

#include "Views/ForeignText.h"
#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"

namespace {

// A loudness reading to a tenth and its unit, with "–" where the panel would show "-∞".
std::string reading(double value, const Readings& readings)
{
    const std::string number =
        hasReading(value) ? fmtLoudness(value, readings.target, readings.relative, 1) : std::string("\u2013");
    return number + " " + loudnessUnit(readings.relative);
}

// The integrated loudness as the badge's whole number, rounded as every reading is (to
// nearest, ties to even); a sign only where LU over the target are counted, never on 0.
std::string wholeNumber(const Readings& readings)
{
    const double integrated = readings.snap.integrated;
    if (!hasReading(integrated))
        return TrayBadge::noReading;
    const double shown = readings.relative ? integrated - readings.target : integrated;
    const double whole = std::nearbyint(shown);
    if (whole == 0.0)
        return "0";
    const std::string sign = readings.relative && whole > 0.0 ? "+" : "";
    return sign + std::to_string(static_cast<long long>(whole));
}

// One line of the tooltip in the user's language, `value` put in for its %1; after a line
// break where `newLine`.
std::string line(const char* source, const std::string& value = {}, bool newLine = true)
{
    const QString text = QCoreApplication::translate("TrayBadge", source);
    return ((newLine ? "\n" : "") + (value.empty() ? text : text.arg(QString::fromStdString(value)))).toStdString();
}

std::string toolTip(const Readings& readings, const std::string& application)
{
    std::string text =
        line(QT_TRANSLATE_NOOP("TrayBadge", "Sonvale: %1"),
             readings.notice.empty() ? reading(readings.snap.integrated, readings) : readings.notice, false);
    if (readings.relative)
        text += line(QT_TRANSLATE_NOOP("TrayBadge", " (target %1 LUFS)"), fmtTarget(readings.target), false);
    text += line(QT_TRANSLATE_NOOP("TrayBadge", "Max M: %1"), reading(readings.maxima.momentary, readings));
    if (!application.empty())
        text += line(QT_TRANSLATE_NOOP("TrayBadge", "Application: %1"), foreignText(application));
    if (readings.paused)
        text += line(QT_TRANSLATE_NOOP("TrayBadge", "Measurement paused"));
    return text;
}

}  // namespace

TrayBadge trayBadge(const Readings& readings, const std::string& application)
{
    TrayBadge badge;
    badge.text = readings.notice.empty() ? wholeNumber(readings) : TrayBadge::notMeasuring;
    badge.colour = readings.alarms.any() ? TrayBadge::alarm : TrayBadge::dark;
    badge.toolTip = toolTip(readings, application);
    return badge;
}

std::string windowTitle(const std::string& application)
{
    return application.empty() ? "Sonvale" : "Sonvale \u2014 " + foreignText(application);
}
