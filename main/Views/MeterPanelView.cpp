#include "Views/MeterPanelView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "Views/ColourScales.h"
#include "Views/NumberFormatting.h"
#include "platform/ui/QtCanvas.h"

using namespace platform;

namespace {

const FontSpec labelFont{9.5, FontWeight::semibold, false};
constexpr Rgba labelColour = Rgba::grey(0.55);
const FontSpec headlineFont{32, FontWeight::semibold, true};
const FontSpec rowValueFont{14, FontWeight::medium, true};
const FontSpec footerFont{9, FontWeight::regular, false};

}  // namespace

MeterPanelView::MeterPanelView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MeterPanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QtCanvas canvas(painter);
    draw(canvas, width(), height());
}

void MeterPanelView::mousePressEvent(QMouseEvent* event)
{
    event->accept();  // the press is the panel's own, not its parent's
    mouseDown();
}

void MeterPanelView::mouseDown()
{
    if (onClick)
        onClick();
}

namespace {

// The text, cut short with an ellipsis where it would be wider than `width`.
std::string fitted(Canvas& canvas, std::string text, const FontSpec& font, double width)
{
    if (canvas.textWidth(text, font) <= width)
        return text;
    const std::string ellipsis = "\u2026";
    while (!text.empty() && canvas.textWidth(text + ellipsis, font) > width) {
        // One whole UTF-8 character: its continuation bytes, then its lead byte.
        while (!text.empty()) {
            const auto byte = static_cast<unsigned char>(text.back());
            text.pop_back();
            if ((byte & 0xC0) != 0x80)
                break;
        }
    }
    return text + ellipsis;
}

}  // namespace

void MeterPanelView::draw(Canvas& canvas, double BW, double BH)
{
    const double W = BW - 28;
    double y = 0;

    // One reading line, 20 points: label at the left, unit at the right, the value
    // right-aligned before the unit and 3 points higher.
    auto row = [&](const std::string& label, const std::string& value, const std::string& unit, const Rgba& colour) {
        canvas.drawText(label, {14, y + 3}, labelFont, labelColour);
        const double uw = canvas.textWidth(unit, labelFont);
        canvas.drawText(unit, {W + 14 - uw, y + 3}, labelFont, labelColour);
        const double vw = canvas.textWidth(value, rowValueFont);
        canvas.drawText(value, {W + 14 - uw - 5 - vw, y}, rowValueFont, colour);
        y += 20;
    };
    // One channel bar, linear in decibels from −60 dBFS (empty) to 0 dBFS (full).
    auto bar = [&](const std::string& label, double level) {
        canvas.drawText(label, {14, y - 2}, labelFont, labelColour);
        canvas.fillRect({28, y, W - 14, 6}, Rgba::grey(1.0, 0.08));
        const double f = std::clamp((level + 60) / 60, 0.0, 1.0);
        const Rgba colour = level > -1 ? systemRed : level > -6 ? systemYellow : Rgba::rgb(0.35, 0.9, 0.45);
        canvas.fillRect({28, y, (W - 14) * f, 6}, colour);
        y += 11;
    };

    canvas.fillRect({0, 0, BW, BH}, Rgba::grey(0.085));
    canvas.fillRect({0, 0, 1, BH}, Rgba::grey(1.0, 0.07));  // the edge shared with the waveform

    canvas.drawText("INTEGRATED", {14, 10}, labelFont, labelColour);
    // A setting, never "nothing measured": the floor reads as a number.
    const std::string caption = "target " + fixedDecimals(target, 0);
    canvas.drawText(caption, {W + 14 - canvas.textWidth(caption, labelFont), 10}, labelFont, labelColour);
    const std::string integrated = fmtLU(snap.integrated, 1);
    canvas.drawText(integrated, {14, 22}, headlineFont, loudnessColor(snap.integrated, target));
    const double vw = canvas.textWidth(integrated, headlineFont);
    canvas.drawText("LUFS", {14 + vw + 5, 39}, labelFont, labelColour);

    y = 70;
    row("SHORT-TERM", fmtLU(snap.shortTerm, 1), "LUFS", loudnessColor(snap.shortTerm, target));
    row("MOMENTARY", fmtLU(snap.momentary, 1), "LUFS", loudnessColor(snap.momentary, target));
    row("RANGE", fixedDecimals(snap.lra, 1), "LU", Rgba::grey(0.92));
    row("TRUE PEAK", fmtLU(snap.truePeakMax, 1), "dBTP", truePeakColor(snap.truePeakMax));
    y += 4;
    bar("L", peakL);
    bar("R", peakR);

    // The source line says what is measured, or what is wrong; a line too long to stand beside
    // the hint takes the hint's room, and is cut short only where even that is not enough.
    const std::string hint = "click = reset";
    const double hintWidth = canvas.textWidth(hint, footerFont);
    const double room = BW - 28;
    const bool sourceShown = !sourceName.empty() && BH > y + 16;
    const bool besideHint = !sourceShown || canvas.textWidth(sourceName, footerFont) <= room - hintWidth - 8;
    if (sourceShown)
        canvas.drawText(fitted(canvas, sourceName, footerFont, room), {14, BH - 16}, footerFont, Rgba::grey(0.4));
    if (besideHint)
        canvas.drawText(hint, {BW - 14 - hintWidth, BH - 16}, footerFont, Rgba::grey(0.32));
}
