#include "Views/TouchBarLoudnessView.h"

#include <QPainter>

#include "Views/ColourScales.h"
#include "Views/NumberFormatting.h"
#include "platform/ui/QtCanvas.h"

using namespace platform;

TouchBarLoudnessView::TouchBarLoudnessView(QWidget* parent) : QWidget(parent) {}

void TouchBarLoudnessView::setReadings(const LoudnessSnapshot& readings, double newTarget)
{
    if (readings == snap && newTarget == target)
        return;
    snap = readings;
    target = newTarget;
    update();
}

void TouchBarLoudnessView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QtCanvas canvas(painter);
    draw(canvas, width(), height());
}

void TouchBarLoudnessView::draw(Canvas& canvas, double width, double height)
{
    const FontSpec labelFont{9, FontWeight::semibold, false};
    const Rgba labelColour = Rgba::grey(0.6);
    const FontSpec bigValueFont{17, FontWeight::bold, true};
    const FontSpec valueFont{14, FontWeight::medium, true};

    canvas.fillRect({0, 0, width, height}, black);
    // Laid out by measured widths alone: longer values push the later items right.
    double x = 4;
    auto item = [&](const std::string& label, const std::string& value, const Rgba& colour, bool big) {
        canvas.drawText(label, {x, 10}, labelFont, labelColour);
        x += canvas.textWidth(label, labelFont) + 3;
        const FontSpec& font = big ? bigValueFont : valueFont;
        canvas.drawText(value, {x, big ? 4.0 : 6.0}, font, colour);
        x += canvas.textWidth(value, font) + 9;
    };
    item("I", fmtLU(snap.integrated, 1), loudnessColor(snap.integrated, target), true);
    item("S", fmtLU(snap.shortTerm, 1), loudnessColor(snap.shortTerm, target), false);
    item("M", fmtLU(snap.momentary, 1), loudnessColor(snap.momentary, target), false);
    item("TP", fmtLU(snap.truePeakMax, 1), truePeakColor(snap.truePeakMax), false);
}
