#include "Views/LoudnessScaleView.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

#include "Views/ColourScales.h"
#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"
#include "platform/desktop/QtCanvas.h"

using namespace platform;

namespace {

const FontSpec markFont{8.5, FontWeight::regular, true};
const FontSpec captionFont{8.5, FontWeight::semibold, false};
constexpr Rgba background = Rgba::grey(0.07);
constexpr Rgba track = Rgba::grey(1.0, 0.08);
// Marks and their labels in a grey that reads at 4.5:1 and more on the background.
constexpr Rgba markText = Rgba::grey(0.62);
constexpr Rgba markLine = Rgba::grey(1.0, 0.18);
constexpr Rgba bracket = Rgba::grey(0.85);

}  // namespace

LoudnessScaleView::LoudnessScaleView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double LoudnessScaleView::y(double lufs, double height) const
{
    const double top = scaleTop(), bottom = scaleBottom(height);
    const double low = target - below(range), high = target + above(range);
    const double clamped = std::clamp(lufs, low, high);
    return top + (high - clamped) / (high - low) * (bottom - top);
}

std::vector<double> LoudnessScaleView::marks() const
{
    std::vector<double> all;
    for (double lu = above(range); lu >= -below(range) - 0.001; lu -= markStep(range))
        all.push_back(lu);
    return all;
}

std::vector<std::string> LoudnessScaleView::markLabels() const
{
    std::vector<std::string> labels;
    // In LUFS a target of a whole number marks whole numbers; -23.5 marks its tenths.
    const int digits = target == std::round(target) ? 0 : 1;
    for (const double lu : marks())
        labels.push_back(relative ? fmtRelative(target + lu, target, 0) : fixedDecimals(target + lu, digits));
    return labels;
}

void LoudnessScaleView::setRange(Range chosen)
{
    if (chosen == range)
        return;
    range = chosen;
    update();
}

void LoudnessScaleView::setReadings(const Readings& r)
{
    const bool known = r.snap.rangeKnown;
    const double low = known ? r.snap.rangeLow : -std::numeric_limits<double>::infinity();
    const double high = known ? r.snap.rangeHigh : -std::numeric_limits<double>::infinity();
    if (r.snap.momentary == momentary && r.snap.shortTerm == shortTerm && low == rangeLow && high == rangeHigh &&
        r.target == target && r.tolerance == tolerance && r.relative == relative)
        return;
    momentary = r.snap.momentary;
    shortTerm = r.snap.shortTerm;
    rangeLow = low;
    rangeHigh = high;
    target = r.target;
    tolerance = r.tolerance;
    relative = r.relative;
    update();
}

void LoudnessScaleView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QtCanvas canvas(painter, event->region());
    draw(canvas, width(), height());
}

void LoudnessScaleView::draw(Canvas& canvas, double w, double h) const
{
    canvas.fillRect({0, 0, w, h}, background);
    canvas.fillRect({w - 1, 0, 1, h}, Rgba::grey(1.0, 0.07));  // the edge shared with the panel
    const double top = scaleTop(), bottom = scaleBottom(h);
    if (bottom - top < 20)
        return;

    // The unit over the labels, the bars' letters under them.
    const std::string unit = loudnessUnit(relative);
    canvas.drawText(unit, {labelsEnd - canvas.textWidth(unit, captionFont), 3}, captionFont, markText);
    auto letter = [&](const char* text, const Column& bar) {
        canvas.drawText(text, {bar.x + (bar.width - canvas.textWidth(text, captionFont)) / 2, bottom + 4}, captionFont,
                        markText);
    };
    letter("M", momentaryBar);
    letter("S", shortTermBar);

    // The marks: a label right-aligned before the bars, a line across them.
    const double barsEnd = shortTermBar.x + shortTermBar.width;
    const std::vector<double> lus = marks();
    const std::vector<std::string> labels = markLabels();
    for (size_t i = 0; i < lus.size(); ++i) {
        const double at = y(target + lus[i], h);
        canvas.fillRect({momentaryBar.x, at - 0.25, barsEnd - momentaryBar.x, 0.5}, markLine);
        canvas.drawText(labels[i], {labelsEnd - canvas.textWidth(labels[i], markFont), at - 6}, markFont, markText);
    }

    // Each bar: its track, then its reading filled from the bottom in the reading's colour.
    auto bar = [&](const Column& column, double reading) {
        canvas.fillRect({column.x, top, column.width, bottom - top}, track);
        if (!hasReading(reading))
            return;
        const double at = y(reading, h);
        canvas.fillRect({column.x, at, column.width, bottom - at}, loudnessColor(reading, target, tolerance));
    };
    bar(momentaryBar, momentary);
    bar(shortTermBar, shortTerm);

    // The target across both bars, over their fill, and a little past them on either side.
    const double targetY = y(target, h);
    canvas.fillRect({momentaryBar.x - 2, targetY - 0.75, barsEnd - momentaryBar.x + 4, 1.5}, palette::onTarget);

    // The loudness range: a bracket from its low bound to its high bound, its ends ticked.
    if (hasReading(rangeLow) && hasReading(rangeHigh)) {
        const double from = y(rangeHigh, h), to = y(rangeLow, h);
        canvas.fillRect({rangeBracket.x + 1, from, 1, std::max(1.0, to - from)}, bracket);
        canvas.fillRect({rangeBracket.x - 1, from, rangeBracket.width + 1, 1}, bracket);
        canvas.fillRect({rangeBracket.x - 1, to - 1, rangeBracket.width + 1, 1}, bracket);
    }
}
