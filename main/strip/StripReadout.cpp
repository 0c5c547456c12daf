#include "strip/StripReadout.h"

#include <QMouseEvent>
#include <QPainter>

#include "Views/ColourScales.h"
#include "Views/FittedText.h"
#include "Views/NumberFormatting.h"
#include "platform/desktop/QtCanvas.h"

using namespace platform;

StripReadout::StripReadout(QWidget* parent) : QWidget(parent) {}

void StripReadout::setReadings(const Readings& readings)
{
    // The range and its stability are not shown here.
    if (readings.snap == snap && readings.target == target && readings.tolerance == tolerance &&
        readings.ceiling == ceiling && readings.maxima == maxima && readings.paused == paused &&
        readings.relative == relative && readings.notice == notice && readings.alarmsFlashing == flashing &&
        readings.flashLit == flashLit)
        return;
    flashing = readings.alarmsFlashing;
    flashLit = readings.flashLit;
    notice = readings.notice;
    snap = readings.snap;
    target = readings.target;
    tolerance = readings.tolerance;
    ceiling = readings.ceiling;
    maxima = readings.maxima;
    paused = readings.paused;
    relative = readings.relative;
    update();
}

void StripReadout::setOthers(const std::vector<double>& integrated)
{
    if (integrated == others)
        return;
    others = integrated;
    update();
}

void StripReadout::mousePressEvent(QMouseEvent* event)
{
    if (!flashing.any()) {
        event->ignore();  // the strip's: a drag may start here
        return;
    }
    event->accept();
    emit alarmsSeen();
}

void StripReadout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QtCanvas canvas(painter);
    draw(canvas, width(), height());
}

void StripReadout::draw(Canvas& canvas, double width, double height)
{
    const FontSpec labelFont{9, FontWeight::semibold, false};
    const Rgba labelColour = Rgba::grey(0.6);
    const FontSpec bigValueFont{17, FontWeight::bold, true};
    const FontSpec valueFont{14, FontWeight::medium, true};

    canvas.fillRect({0, 0, width, height}, black);
    if (!notice.empty()) {
        // Nothing is measured now: that alone, in the readings' place; flashing while its alarm does.
        const std::string text = fittedText(canvas, notice, valueFont, width - 8);
        const bool lit = flashing.source && flashLit;
        if (lit)
            canvas.fillRect({2, 4, canvas.textWidth(text, valueFont) + 4, 22}, palette::paused);
        canvas.drawText(text, {4, 6}, valueFont, lit ? black : palette::paused);
        return;
    }
    // Laid out by measured widths alone: longer values push the later items right.
    double x = 4;
    bool fits = true;
    // `alarm`: the colour its value flashes in, lit, on a value its alarm is raised for.
    auto item = [&](const std::string& label, const std::string& value, const Rgba& colour, bool big,
                    const std::string& unit = {}, const Rgba* alarm = nullptr) {
        const FontSpec& font = big ? bigValueFont : valueFont;
        const double labelWidth = canvas.textWidth(label, labelFont);
        const double valueWidth = canvas.textWidth(value, font);
        const double unitWidth = unit.empty() ? 0.0 : 2 + canvas.textWidth(unit, labelFont);
        fits = fits && x + labelWidth + 3 + valueWidth + unitWidth <= width;
        if (!fits)
            return;
        canvas.drawText(label, {x, 10}, labelFont, labelColour);
        x += labelWidth + 3;
        if (alarm)
            canvas.fillRect({x - 2, 4, valueWidth + 4, 22}, *alarm);
        canvas.drawText(value, {x, big ? 4.0 : 6.0}, font, alarm ? black : colour);
        x += valueWidth;
        if (!unit.empty())
            canvas.drawText(unit, {x + 2, 10}, labelFont, labelColour);
        x += unitWidth + 9;
    };
    auto loudness = [&](double value) { return fmtLoudness(value, target, relative, 1); };

    item("I", loudness(snap.integrated), loudnessColor(snap.integrated, target, tolerance), true, relative ? "LU" : "");
    if (paused) {
        const double badgeWidth = canvas.textWidth("PAUSED", labelFont) + 8;
        fits = fits && x + badgeWidth <= width;
        if (fits) {
            canvas.fillRect({x, 8, badgeWidth, 14}, palette::paused);
            canvas.drawText("PAUSED", {x + 4, 10}, labelFont, black);
            x += badgeWidth + 9;
        }
    }
    // Before the first meter's other readings: a glance at every meter matters more than them.
    for (size_t i = 0; i < others.size(); ++i)
        item(std::to_string(i + 2), loudness(others[i]), loudnessColor(others[i], target, tolerance), false);
    const Rgba* shortTermAlarm =
        !flashLit ? nullptr : flashing.loudness ? &systemRed : flashing.quiet ? &palette::paused : nullptr;
    item("S", loudness(snap.shortTerm), loudnessColor(snap.shortTerm, target, tolerance), false, {}, shortTermAlarm);
    item("M", loudness(snap.momentary), loudnessColor(snap.momentary, target, tolerance), false);
    item("TP", fmtPeak(snap.truePeakMax, 1), truePeakColor(snap.truePeakMax, ceiling), false, {},
         flashLit && flashing.truePeak ? &systemRed : nullptr);
    item("MAX M", loudness(maxima.momentary), loudnessColor(maxima.momentary, target, tolerance), false);
    item("TARGET", fmtTarget(target), labelColour, false, "LUFS");
}
