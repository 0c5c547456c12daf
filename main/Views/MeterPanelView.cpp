#include "Views/MeterPanelView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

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

// The layout's fixed heights: the readings rows start at 70 and are 20 apart, the two bars
// follow 4 points below them, 11 apart.
constexpr double rowsTop = 70;
constexpr double rowHeight = 20;
constexpr double barsTop = rowsTop + 4 * rowHeight + 4;
constexpr double barPitch = 11;
constexpr double barHeight = 6;

// A channel bar's fill: linear in decibels from −60 dBFS (empty) to 0 dBFS (full).
double barFraction(double level)
{
    return std::clamp((level + 60) / 60, 0.0, 1.0);
}

Rgba barColour(double level)
{
    return level > -1 ? systemRed : level > -6 ? systemYellow : Rgba::rgb(0.35, 0.9, 0.45);
}

QRect enclosing(const Rect& r)
{
    return QRectF(r.x, r.y, r.width, r.height).toAlignedRect();
}

}  // namespace

MeterPanelView::MeterPanelView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// ---- What changes ---------------------------------------------------------------------------

MeterPanelView::Face MeterPanelView::face() const
{
    return {{fmtLU(snap.integrated, 1), fmtLU(snap.shortTerm, 1), fmtLU(snap.momentary, 1), fixedDecimals(snap.lra, 1),
             fmtLU(snap.truePeakMax, 1)},
            {loudnessColor(snap.integrated, target), loudnessColor(snap.shortTerm, target),
             loudnessColor(snap.momentary, target), truePeakColor(snap.truePeakMax)},
            fixedDecimals(target, 0)};
}

Rect MeterPanelView::barRect(int index) const
{
    const double W = width() - 28;
    return {28, barsTop + barPitch * index, W - 14, barHeight};
}

MeterPanelView::BarFace MeterPanelView::barFace(double level) const
{
    const double scale = devicePixelRatioF();
    return {static_cast<int>(std::lround(barRect(0).width * barFraction(level) * scale)), barColour(level)};
}

void MeterPanelView::setReadings(const LoudnessSnapshot& readings, double newTarget, double left, double right)
{
    if (!(readings == snap) || newTarget != target) {
        snap = readings;
        target = newTarget;
        const Face now = face();
        if (!(now == shownFace)) {
            shownFace = now;
            update(0, 0, width(), static_cast<int>(barsTop) - 4);  // the headline and the rows
        }
    }
    peakL = left;
    peakR = right;
    for (int i = 0; i < 2; ++i) {
        const BarFace now = barFace(i == 0 ? peakL : peakR);
        if (!(now == shownBars[i])) {
            shownBars[i] = now;
            update(enclosing(barRect(i)));
        }
    }
}

void MeterPanelView::setSourceName(const std::string& line)
{
    if (line == sourceName)
        return;
    sourceName = line;
    update(0, height() - 20, width(), 20);  // the footer
}

// ---- Drawing ---------------------------------------------------------------------------------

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
        y += rowHeight;
    };
    auto bar = [&](const std::string& label, double level) {
        canvas.drawText(label, {14, y - 2}, labelFont, labelColour);
        canvas.fillRect({28, y, W - 14, barHeight}, Rgba::grey(1.0, 0.08));
        canvas.fillRect({28, y, (W - 14) * barFraction(level), barHeight}, barColour(level));
        y += barPitch;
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

    y = rowsTop;
    row("SHORT-TERM", fmtLU(snap.shortTerm, 1), "LUFS", loudnessColor(snap.shortTerm, target));
    row("MOMENTARY", fmtLU(snap.momentary, 1), "LUFS", loudnessColor(snap.momentary, target));
    row("RANGE", fixedDecimals(snap.lra, 1), "LU", Rgba::grey(0.92));
    row("TRUE PEAK", fmtLU(snap.truePeakMax, 1), "dBTP", truePeakColor(snap.truePeakMax));
    y = barsTop;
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
