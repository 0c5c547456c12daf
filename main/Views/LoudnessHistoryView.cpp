#include "Views/LoudnessHistoryView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Views/ColourScales.h"
#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"
#include "engine/MeterEngine.h"
#include "platform/desktop/QtCanvas.h"

using namespace platform;

namespace {

const FontSpec axisFont{9, FontWeight::regular, true};

// The colours of what is not a reading, for each surface; readings take the surface's scale.
struct Colours {
    Rgba background, axisText, gridLine, targetBand, targetLine;
};
constexpr Colours onScreen{Rgba::grey(0.055), Rgba::grey(1.0, 0.4), Rgba::grey(1.0, 0.07),
                           Rgba::rgb(0.35, 0.95, 0.45, 0.1), Rgba::rgb(0.35, 0.95, 0.45, 0.45)};
constexpr Colours onPaper{Rgba::grey(1.0), Rgba::grey(0.0, 0.6), Rgba::grey(0.0, 0.1), Rgba::rgb(0.08, 0.55, 0.2, 0.12),
                          Rgba::rgb(0.08, 0.55, 0.2, 0.6)};

constexpr double pointsPerSecond = 10.0;

// The plot's loudness scale: from 33 LU under the target to 9 LU over it, marked every 6 LU
// from the target.
constexpr double scaleBelow = 33.0;
constexpr double scaleAbove = 9.0;
constexpr double markEvery = 6.0;

// The area inside the axes.
struct Plot {
    double left, top, width, height;
    double low, high;  // LUFS at the bottom and top edges

    double y(double lufs) const
    {
        const double clamped = std::clamp(lufs, low, high);
        return top + (high - clamped) / (high - low) * height;
    }
};

// A time step for the axis' marks that leaves at least `room` points between them.
double timeStep(double span, double width, double room)
{
    static const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
    for (double step : steps)
        if (width * step / span >= room)
            return step;
    return 28800;
}

// A colour at 28 % over the background, opaque: a thousand translucent columns would each
// take the painter's slow blending path.
Rgba faint(const Rgba& colour, const Rgba& background)
{
    auto mix = [](double over, double under) { return under + (over - under) * 0.28; };
    return Rgba::rgb(mix(colour.r, background.r), mix(colour.g, background.g), mix(colour.b, background.b));
}

}  // namespace

LoudnessHistoryView::LoudnessHistoryView(std::shared_ptr<MeterEngine> engine, QWidget* parent)
    : QWidget(parent), meter(std::move(engine))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

std::string LoudnessHistoryView::clockText(double seconds)
{
    const auto total = static_cast<int64_t>(std::floor(std::max(0.0, seconds)));
    const int64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
    char text[32];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
                      static_cast<long long>(s));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(m), static_cast<long long>(s));
    return text;
}

void LoudnessHistoryView::Extent::add(float reading)
{
    if (!hasReading(reading))
        return;
    low = std::min(low, reading);
    high = std::max(high, reading);
}

void LoudnessHistoryView::Extent::add(const Extent& other)
{
    low = std::min(low, other.low);
    high = std::max(high, other.high);
}

void LoudnessHistoryView::setRelative(bool inLU)
{
    if (inLU == relative)
        return;
    relative = inLU;
    update();
}

void LoudnessHistoryView::setPoints(const std::vector<HistoryPoint>& points)
{
    held.clear();
    summaries.clear();
    measured = {};
    append(points.data(), static_cast<int64_t>(points.size()));
    update();
}

void LoudnessHistoryView::append(const HistoryPoint* first, int64_t count)
{
    for (const HistoryPoint* point = first; point != first + count; ++point) {
        if (static_cast<int64_t>(held.size()) % summarised == 0)
            summaries.emplace_back();
        summaries.back().momentary.add(point->momentary);
        summaries.back().shortTerm.add(point->shortTerm);
        summaries.back().lastMomentary = point->momentary;
        summaries.back().lastShortTerm = point->shortTerm;
        measured.add(point->momentary);
        measured.add(point->shortTerm);
        held.push_back(*point);
    }
}

void LoudnessHistoryView::follow(std::shared_ptr<MeterEngine> engine)
{
    meter = std::move(engine);
    measurement = -1;  // engines count their measurements alike: the next refresh reads all
}

void LoudnessHistoryView::refresh(double newTarget, double newTolerance)
{
    bool changed = newTarget != target || newTolerance != tolerance;
    target = newTarget;
    tolerance = newTolerance;
    int64_t now = 0;
    const int64_t size = meter->historySize(&now);
    if (now != measurement) {
        measurement = now;
        held.clear();
        summaries.clear();
        measured = {};
        changed = true;
    }
    const auto have = static_cast<int64_t>(held.size());
    if (size > have) {
        incoming.resize(static_cast<size_t>(size - have));
        const int64_t read = meter->readHistory(have, incoming, &now);
        if (now == measurement) {
            append(incoming.data(), read);
            changed = changed || read > 0;
        }
    }
    if (changed)
        update();
}

void LoudnessHistoryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QtCanvas canvas(painter);
    draw(canvas, width(), height(), devicePixelRatioF());
}

void LoudnessHistoryView::draw(Canvas& canvas, double w, double h, double k, Surface surface) const
{
    const Colours& colours = surface == Surface::paper ? onPaper : onScreen;
    const Rgba& background = colours.background;
    const Rgba& axisText = colours.axisText;
    const Rgba& gridLine = colours.gridLine;
    const auto colourOf = [&](double lufs) { return loudnessColor(lufs, target, tolerance, surface); };
    canvas.fillRect({0, 0, w, h}, background);
    // The scale holds what was measured: where a reading comes within 1 LU of its usual ends or
    // beyond, it grows by whole marks, so a peak is never flattened against an edge.
    double above = scaleAbove, below = scaleBelow;
    if (measured.any()) {
        const auto grown = [](double beyond) { return std::ceil(std::max(0.0, beyond) / markEvery) * markEvery; };
        above += grown(measured.high + 1.0 - (target + scaleAbove));
        below += grown(target - scaleBelow - (measured.low - 1.0));
    }
    const Plot plot{34, 8, std::max(1.0, w - 42), std::max(1.0, h - 26), target - below, target + above};

    // The loudness axis: a line and a label every 6 LU from the target, the target's band:
    // what is on target, as wide as the tolerance.
    const bool wholeTarget = target == std::round(target);
    for (double lufs = target + std::floor(above / markEvery) * markEvery; lufs >= plot.low - 0.001;
         lufs -= markEvery) {
        const double y = plot.y(lufs);
        canvas.fillRect({plot.left, y, plot.width, 0.5}, gridLine);
        const std::string label = relative ? fmtRelative(lufs, target, 0) : fixedDecimals(lufs, wholeTarget ? 0 : 1);
        canvas.drawText(label, {plot.left - 5 - canvas.textWidth(label, axisFont), std::max(0.0, y - 7)}, axisFont,
                        axisText);
    }
    // The unit once, over the marks.
    const std::string unit = loudnessUnit(relative);
    canvas.drawText(unit, {plot.left - 5 - canvas.textWidth(unit, axisFont), 0}, axisFont, axisText);
    const double bandTop = plot.y(target + tolerance), bandBottom = plot.y(target - tolerance);
    canvas.fillRect({plot.left, bandTop, plot.width, bandBottom - bandTop}, colours.targetBand);
    canvas.fillRect({plot.left, plot.y(target) - 0.5, plot.width, 1.0}, colours.targetLine);
    canvas.drawText("target", {plot.left + 4, plot.y(target) - 12}, axisFont, axisText);

    // The time axis.
    const auto count = static_cast<int64_t>(held.size());
    const double span = std::max(shortestSpan, static_cast<double>(count) / pointsPerSecond);
    const double step = timeStep(span, plot.width, 60);
    const double axisY = plot.top + plot.height;
    // The time labels' unit, under the loudness marks.
    const std::string timeUnit = span >= 3600 ? "h:m:s" : "m:s";
    canvas.drawText(timeUnit, {plot.left - 5 - canvas.textWidth(timeUnit, axisFont), axisY + 3}, axisFont, axisText);
    for (double t = 0; t <= span + 0.001; t += step) {
        const double x = plot.left + t / span * plot.width;
        canvas.fillRect({x, plot.top, 0.5, plot.height}, gridLine);
        const std::string label = clockText(t);
        const double lw = canvas.textWidth(label, axisFont);
        // Centred on its line, but within the plot's ends: the unit stands left of the first.
        canvas.drawText(label, {std::min(std::max(x - lw / 2, plot.left), w - 2 - lw), axisY + 3}, axisFont, axisText);
    }
    if (count == 0)
        return;

    // One device-pixel column after another: the points it covers (at least one), joined to
    // the previous column's last point so a steep change stays one line.
    const auto pixels = static_cast<int64_t>(plot.width * k);
    const double perPixel = span * pointsPerSecond / static_cast<double>(pixels);
    // Where a column's points begin. A column of many summaries begins where one does: it then
    // reads summaries alone, not a few dozen scattered points at each end (a long history does
    // not fit the cache, and those reads were most of a redraw), and moves by a fraction of a pixel.
    const bool bySummaries = perPixel >= 4.0 * summarised;
    auto columnStart = [&](int64_t p) {
        const auto start = static_cast<int64_t>(static_cast<double>(p) * perPixel);
        if (!bySummaries || p == pixels)
            return start;
        return (start + summarised / 2) / summarised * summarised;
    };
    for (int64_t p = 0; p < pixels; ++p) {
        const int64_t first = columnStart(p);
        if (first >= count)
            break;
        const int64_t end = std::min(count, std::max(first + 1, columnStart(p + 1)));
        Extent momentary, shortTerm;
        auto addPoint = [&](int64_t i) {
            momentary.add(held[static_cast<size_t>(i)].momentary);
            shortTerm.add(held[static_cast<size_t>(i)].shortTerm);
        };
        if (first > 0 && first % summarised == 0) {
            const Summary& before = summaries[static_cast<size_t>(first / summarised - 1)];
            momentary.add(before.lastMomentary);
            shortTerm.add(before.lastShortTerm);
        } else if (first > 0) {
            addPoint(first - 1);
        }
        int64_t i = first;
        for (; i < end && i % summarised != 0; ++i)
            addPoint(i);
        for (; i + summarised <= end; i += summarised) {
            momentary.add(summaries[static_cast<size_t>(i / summarised)].momentary);
            shortTerm.add(summaries[static_cast<size_t>(i / summarised)].shortTerm);
        }
        for (; i < end; ++i)
            addPoint(i);

        const double x = plot.left + static_cast<double>(p) / k;
        auto band = [&](const Extent& extent, double thickness, const Rgba& colour) {
            const double top = plot.y(extent.high);
            canvas.fillRect({x, top, 1.0 / k, std::max(plot.y(extent.low) - top, thickness)}, colour);
        };
        if (momentary.any())
            band(momentary, 1.0, faint(colourOf(momentary.high), background));
        if (shortTerm.any())
            band(shortTerm, 1.5, colourOf(shortTerm.high));
    }

    // The integrated loudness so far, as a line with its value at the right.
    const float integrated = held.back().integrated;
    if (hasReading(integrated)) {
        const Rgba colour = colourOf(integrated);
        const double y = plot.y(integrated);
        canvas.fillRect({plot.left, y - 0.5, plot.width, 1.0}, Rgba{colour.r, colour.g, colour.b, 0.7});
        // Over a patch of the background, so the curve beneath never blurs it.
        const std::string label = "I " + fmtLoudness(integrated, target, relative, 1);
        const double labelWidth = canvas.textWidth(label, axisFont);
        const Rect patch{plot.left + plot.width - labelWidth - 5, std::max(0.0, y - 15), labelWidth + 5, 13};
        canvas.fillRect(patch, Rgba{background.r, background.g, background.b, 0.85});
        canvas.drawText(label, {patch.x + 3, patch.y + 1}, axisFont, colour);
    }
}
