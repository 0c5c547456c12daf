#include "Views/MeterPanelView.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Views/ColourScales.h"
#include "Views/FittedText.h"
#include "Views/NumberFormatting.h"
#include "Views/ScaledCanvas.h"
#include "platform/desktop/QtCanvas.h"

using namespace platform;

namespace {

const FontSpec labelFont{9.5, FontWeight::semibold, false};
constexpr Rgba labelColour = Rgba::grey(0.55);
const FontSpec headlineFont{32, FontWeight::semibold, true};
const FontSpec rowValueFont{14, FontWeight::medium, true};
const FontSpec footerFont{9, FontWeight::regular, false};
const FontSpec maximaFont{12, FontWeight::medium, true};
const FontSpec noticeFont{12, FontWeight::semibold, false};
const FontSpec durationFont{9, FontWeight::regular, true};
constexpr Rgba background = Rgba::grey(0.085);
constexpr Rgba rangeColour = Rgba::grey(0.92);
// A range that is not stable yet reads as a quiet aside.
constexpr Rgba unstableLabelColour = Rgba::grey(0.34);
constexpr Rgba unstableColour = Rgba::grey(0.46);

// The layout's fixed heights: the readings rows start at 70 and are 20 apart, the bars follow
// 4 points below them; the maxima line sits 8 points under the bars, where the panel is tall
// enough to keep it clear of the footer.
constexpr double rowsTop = 70;
constexpr double rowHeight = 20;
constexpr double barsTop = rowsTop + 4 * rowHeight + 4;
// The bars' scale: marks at these levels, dBFS (the track runs from -60 to 0), and under the
// stereo pair their numbers, 0 at the track's end; in proportional figures, whose narrow minus
// keeps -6, -3 and 0 apart though their marks are 8 points apart.
constexpr double barMarks[] = {-18, -12, -6, -3};
constexpr double barNumbers[] = {-18, -12, -6, -3, 0};
const FontSpec barNumberFont{6.5, FontWeight::regular, false};
constexpr double barNumbersHeight = 8;
constexpr double maximaHeight = 17;
constexpr double footerHeight = 16;  // from the footer's top to the panel's bottom
// A surround programme's labels, in a smaller type to fit rows closer together.
const FontSpec channelFont{8, FontWeight::semibold, false};

// Where the level bars lie in a layout `width` points wide. The stereo pair runs across the
// panel, 11 points apart, each bar with its clip latch at the right end. A surround
// programme's channels go two to a row in the order of its layout (L R, C LFE, Ls Rs, ...), 9
// points apart, each labelled at its left, one latch at the end of each row.
struct BarLayout {
    size_t count;
    bool surround;
    double width;

    static constexpr double labelRoom = 20;  // a surround bar's label, before its track
    static constexpr double gap = 8;         // between the two bars of a row

    size_t rows() const { return surround ? (count + 1) / 2 : 2; }
    double pitch() const { return surround ? 9 : 11; }
    double height() const { return surround ? 5 : 6; }
    double top(size_t bar) const { return barsTop + pitch() * static_cast<double>(surround ? bar / 2 : bar); }
    double bottom() const { return barsTop + pitch() * static_cast<double>(rows() - 1) + height(); }
    // Where a bar's cell starts: its label's place.
    double cell(size_t bar) const
    {
        if (!surround)
            return 14;
        return bar % 2 == 0 ? 14 : 14 + cellWidth() + gap;
    }
    double cellWidth() const { return (width - 28 - gap) / 2; }
    platform::Rect track(size_t bar) const
    {
        if (!surround)
            return {28, top(bar), width - 42, height()};
        return {cell(bar) + labelRoom, top(bar), cellWidth() - labelRoom, height()};
    }
    platform::Rect latch(size_t bar) const { return {width - 14 + 3.0, top(bar), 6, height()}; }
    // The maxima line's place, under the bars (and the stereo pair's numbers).
    double maximaTop() const { return bottom() + (surround ? 8 : 10); }
};

// A panel shorter than its layout gives up lines from the bottom of the readings, the least
// needed first: the maxima line, then the level bars. The readings and the source line stay.
bool maximaShown(const BarLayout& bars, double height)
{
    return height - footerHeight >= bars.maximaTop() + maximaHeight;
}

bool barsShown(const BarLayout& bars, double height)
{
    return height - footerHeight >= bars.bottom() + 2;
}

// The stereo pair's numbers, where there is room for them over the footer.
bool barNumbersShown(const BarLayout& bars, double height)
{
    return !bars.surround && height - footerHeight >= bars.bottom() + 1 + barNumbersHeight;
}

// A channel bar's fill: linear in decibels from −60 dBFS (empty) to 0 dBFS (full).
double barFraction(double level)
{
    return std::clamp((level + 60) / 60, 0.0, 1.0);
}

// A sample peak by its zone, as the true peak reads (a sample over the ceiling puts the true
// peak over it too), in the bars' own colours.
Rgba barColour(double level, double ceiling)
{
    switch (peakZone(level, ceiling)) {
    case PeakZone::over: return systemRed;
    case PeakZone::near: return systemYellow;
    case PeakZone::below: break;
    }
    return Rgba::rgb(0.35, 0.9, 0.45);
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

double MeterPanelView::zoomFor(double width, double height)
{
    return std::max(1.0, std::min(width / naturalWidth, height / naturalHeight));
}

double MeterPanelView::zoom() const
{
    return zoomFor(width(), height());
}

double MeterPanelView::layoutWidth() const
{
    return width() / zoom();
}

void MeterPanelView::updateLayoutRect(const Rect& r)
{
    const double z = zoom();
    update(enclosing({r.x * z, r.y * z, r.width * z, r.height * z}));
}

// ---- What changes ---------------------------------------------------------------------------

std::string MeterPanelView::loudness(double value) const
{
    return fmtLoudness(value, target, relative, 1);
}

MeterPanelView::Face MeterPanelView::face() const
{
    const double ratio = peakToLoudnessRatio(snap);
    return {{loudness(snap.integrated), loudness(snap.shortTerm), loudness(snap.momentary), fixedDecimals(snap.lra, 1),
             fmtPeak(snap.truePeakMax, 1)},
            {loudnessColor(snap.integrated, target, tolerance), loudnessColor(snap.shortTerm, target, tolerance),
             loudnessColor(snap.momentary, target, tolerance), truePeakColor(snap.truePeakMax, ceiling)},
            fmtTarget(target),
            loudnessUnit(relative),
            std::isfinite(ratio) ? fixedDecimals(ratio, 1) : std::string(),
            paused,
            rangeStable,
            notice,
            clipped(),
            alarms,
            fmtDuration(measuredSeconds)};
}

MeterPanelView::MaximaFace MeterPanelView::maximaFace() const
{
    return {{loudness(maxima.shortTerm), loudness(maxima.momentary)},
            {loudnessColor(maxima.shortTerm, target, tolerance), loudnessColor(maxima.momentary, target, tolerance)},
            loudnessUnit(relative)};
}

Rect MeterPanelView::barRect(size_t index) const
{
    return BarLayout{barCount(), surround(), layoutWidth()}.track(index);
}

Rect MeterPanelView::latchRect(size_t index) const
{
    return BarLayout{barCount(), surround(), layoutWidth()}.latch(index);
}

bool MeterPanelView::surround() const
{
    return channelLabels.size() > 2;
}

size_t MeterPanelView::barCount() const
{
    return surround() ? channelLabels.size() : 2;
}

double MeterPanelView::barMarker(size_t index) const
{
    if (surround())
        return index < channelMarkers.size() ? channelMarkers[index] : -100.0;
    return index == 0 ? markerL : markerR;
}

double MeterPanelView::barLevel(size_t index) const
{
    if (surround())
        return index < channelLevels.size() ? channelLevels[index] : -100.0;
    return index == 0 ? peakL : peakR;
}

std::string MeterPanelView::barLabel(size_t index) const
{
    if (surround() || channelLabels.size() == 2)
        return channelLabels[index];
    return index == 0 ? "L" : "R";
}

bool MeterPanelView::clipped() const
{
    return std::isfinite(snap.truePeakMax) && peakZone(snap.truePeakMax, ceiling) == PeakZone::over;
}

MeterPanelView::BarFace MeterPanelView::barFace(size_t index) const
{
    const double scale = devicePixelRatioF() * zoom();
    const double level = barLevel(index);
    const double marker = barMarker(index);
    const double width = barRect(index).width * scale;
    return {static_cast<int>(std::lround(width * barFraction(level))),
            marker > -60 ? static_cast<int>(std::lround(width * barFraction(marker))) : -1, barColour(level, ceiling)};
}

void MeterPanelView::setChannels(std::vector<std::string> labels)
{
    if (labels == channelLabels)
        return;
    channelLabels = std::move(labels);
    channelLevels.assign(surround() ? channelLabels.size() : 0, -100.0);
    channelMarkers.assign(channelLevels.size(), -100.0);
    shownBars.assign(barCount(), BarFace{});
    update();  // the bars and what lies under them move
}

void MeterPanelView::setReadings(const Readings& readings, std::span<const double> levels,
                                 std::span<const double> markers)
{
    if (surround()) {
        std::copy_n(levels.begin(), std::min(levels.size(), channelLevels.size()), channelLevels.begin());
        std::fill(channelMarkers.begin(), channelMarkers.end(), -100.0);
        std::copy_n(markers.begin(), std::min(markers.size(), channelMarkers.size()), channelMarkers.begin());
        setReadings(readings, peakL, peakR);
        return;
    }
    // One channel (a mono source) shows on both bars of the pair.
    const double firstMarker = markers.empty() ? -100.0 : markers[0];
    markerL = firstMarker;
    markerR = markers.size() > 1 ? markers[1] : firstMarker;
    const double first = levels.empty() ? -100.0 : levels[0];
    setReadings(readings, first, levels.size() > 1 ? levels[1] : first);
}

void MeterPanelView::setReadings(const Readings& readings, double left, double right)
{
    // Most ticks bring the readings already shown: nothing is formatted then.
    if (!(readings.snap == snap && readings.maxima == maxima && readings.target == target &&
          readings.tolerance == tolerance && readings.ceiling == ceiling && readings.paused == paused &&
          readings.rangeStable == rangeStable && readings.relative == relative && readings.notice == notice &&
          readings.alarms == alarms && readings.measuredSeconds == measuredSeconds)) {
        notice = readings.notice;
        alarms = readings.alarms;
        snap = readings.snap;
        maxima = readings.maxima;
        target = readings.target;
        tolerance = readings.tolerance;
        ceiling = readings.ceiling;
        paused = readings.paused;
        rangeStable = readings.rangeStable;
        relative = readings.relative;
        measuredSeconds = readings.measuredSeconds;
        const Face now = face();
        if (!(now == shownFace)) {
            updateNumbers(shownFace, now);
            shownFace = now;
        }
        const MaximaFace highest = maximaFace();
        if (!(highest == shownMaxima)) {
            shownMaxima = highest;
            updateLayoutRect({0, BarLayout{barCount(), surround(), layoutWidth()}.maximaTop(), layoutWidth(),
                              maximaHeight});
        }
    }
    peakL = left;
    peakR = right;
    shownBars.resize(barCount());
    for (size_t i = 0; i < barCount(); ++i) {
        const BarFace now = barFace(i);
        if (!(now == shownBars[i])) {
            shownBars[i] = now;
            updateLayoutRect(barRect(i));
        }
    }
}

// The headline and each reading row repaint alone: most hops change only the short-term
// and momentary rows.
void MeterPanelView::updateNumbers(const Face& was, const Face& now)
{
    const bool unit = was.unit != now.unit;
    if (unit || was.values[0] != now.values[0] || was.colours[0] != now.colours[0] ||
        was.targetCaption != now.targetCaption || was.ratio != now.ratio || was.paused != now.paused ||
        was.notice != now.notice || was.alarms.source != now.alarms.source)
        updateLayoutRect({0, 0, layoutWidth(), rowsTop});
    const bool shortTermMark =
        was.alarms.loudness != now.alarms.loudness || was.alarms.quiet != now.alarms.quiet;
    const bool rows[4] = {unit || was.values[1] != now.values[1] || was.colours[1] != now.colours[1] || shortTermMark,
                          unit || was.values[2] != now.values[2] || was.colours[2] != now.colours[2],
                          was.values[3] != now.values[3] || was.rangeStable != now.rangeStable,
                          was.values[4] != now.values[4] || was.colours[3] != now.colours[3] ||
                              was.alarms.truePeak != now.alarms.truePeak};
    for (int i = 0; i < 4; ++i)
        if (rows[i])
            updateLayoutRect({0, rowsTop + rowHeight * i, layoutWidth(), rowHeight});
    if (was.clipped != now.clipped)
        for (size_t i = 0; i < barCount(); ++i)
            updateLayoutRect(latchRect(i));
    if (was.duration != now.duration)
        updateLayoutRect({0, height() / zoom() - 20, layoutWidth(), 20});  // the footer
}

void MeterPanelView::setSourceName(const std::string& line)
{
    if (line == sourceName)
        return;
    sourceName = line;
    updateLayoutRect({0, height() / zoom() - 20, layoutWidth(), 20});  // the footer
}

// ---- Drawing ---------------------------------------------------------------------------------

void MeterPanelView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QtCanvas canvas(painter, event->region());
    draw(canvas, width(), height());
}

void MeterPanelView::mousePressEvent(QMouseEvent* event)
{
    // The press is the panel's own, not its parent's; it resets nothing: a click is how anyone
    // brings a window to the front.
    event->accept();
}

void MeterPanelView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        resetAsked();
}

void MeterPanelView::resetAsked()
{
    if (!onReset)
        return;
    if (measuredSeconds <= resetUnaskedSeconds) {
        onReset();
        return;
    }
    auto* question = new QMessageBox(
        QMessageBox::Question, "Reset the Measurement?",
        QString::fromStdString("Start a new measurement? The " + fmtDuration(measuredSeconds) +
                               " measured so far will be lost."),
        QMessageBox::Reset | QMessageBox::Cancel, this);
    question->setDefaultButton(QMessageBox::Cancel);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::finished, this, [this, question] {
        if (question->clickedButton() == question->button(QMessageBox::Reset) && onReset)
            onReset();
    });
    question->open();
}

void MeterPanelView::draw(Canvas& canvas, double width, double height)
{
    const double z = zoomFor(width, height);
    if (z == 1.0) {
        drawLayout(canvas, width, height);
        return;
    }
    ScaledCanvas scaled(canvas, z);
    drawLayout(scaled, width / z, height / z);
}

void MeterPanelView::drawLayout(Canvas& canvas, double BW, double BH)
{
    const double W = BW - 28;
    const double right = W + 14;  // where the right-aligned texts end
    const std::string unit = loudnessUnit(relative);
    double y = 0;

    // One reading line, 20 points: label at the left, unit at the right, the value
    // right-aligned before the unit and 3 points higher.
    auto row = [&](const std::string& label, const std::string& value, const std::string& unit, const Rgba& colour,
                   const Rgba& captions = labelColour) {
        canvas.drawText(label, {14, y + 3}, labelFont, captions);
        const double uw = canvas.textWidth(unit, labelFont);
        canvas.drawText(unit, {right - uw, y + 3}, labelFont, captions);
        const double vw = canvas.textWidth(value, rowValueFont);
        canvas.drawText(value, {right - uw - 5 - vw, y}, rowValueFont, colour);
        y += rowHeight;
    };
    const BarLayout bars{barCount(), surround(), BW};
    auto bar = [&](size_t index) {
        const Rect track = bars.track(index);
        if (bars.surround)
            canvas.drawText(barLabel(index), {bars.cell(index), track.y - 3}, channelFont, labelColour);
        else
            canvas.drawText(barLabel(index), {14, track.y - 2}, labelFont, labelColour);
        const double level = barLevel(index);
        canvas.fillRect(track, Rgba::grey(1.0, 0.08));
        canvas.fillRect({track.x, track.y, track.width * barFraction(level), track.height}, barColour(level, ceiling));
        for (const double mark : barMarks)
            canvas.fillRect({track.x + track.width * barFraction(mark), track.y, 0.5, track.height},
                            Rgba::grey(0.0, 0.45));
        // The peak-hold marker: the highest level of the last two seconds, in its zone's colour.
        if (const double marker = barMarker(index); marker > -60) {
            const double x = std::min(track.x + track.width * barFraction(marker), track.x + track.width - 1.5);
            canvas.fillRect({std::max(track.x, x - 0.75), track.y, 1.5, track.height}, barColour(marker, ceiling));
        }
        // The clip latch: lit once the true peak went over the ceiling, until the next reset.
        if (!bars.surround || index % 2 == 1 || index + 1 == bars.count)
            canvas.fillRect(bars.latch(index), clipped() ? systemRed : Rgba::grey(1.0, 0.08));
    };

    canvas.fillRect({0, 0, BW, BH}, background);
    canvas.fillRect({0, 0, 1, BH}, Rgba::grey(1.0, 0.07));  // the edge shared with the waveform

    // While paused the integrated loudness stands still: a badge beside its caption says why.
    // The target's caption (a setting, never "nothing measured": the floor reads as a number)
    // gives the badge its room where the panel is too narrow for both.
    canvas.drawText("INTEGRATED", {14, 10}, labelFont, labelColour);
    const std::string caption = "target " + fmtTarget(target);
    const double captionX = right - canvas.textWidth(caption, labelFont);
    bool captionShown = true;
    if (paused) {
        const double x = 14 + canvas.textWidth("INTEGRATED", labelFont) + 9;
        const double badgeWidth = canvas.textWidth("PAUSED", labelFont) + 6;
        canvas.fillRect({x - 3, 9, badgeWidth, 13}, palette::paused);
        canvas.drawText("PAUSED", {x, 10}, labelFont, background);
        captionShown = x - 3 + badgeWidth + 6 <= captionX;
    }
    if (captionShown)
        canvas.drawText(caption, {captionX, 10}, labelFont, labelColour);
    // The peak to loudness ratio at the headline's right, under the target, once both exist.
    const double ratio = peakToLoudnessRatio(snap);
    if (!notice.empty()) {
        // Nothing is measured now: said in the headline's place, where the eye goes first, in
        // two lines where one is too short; the integrated loudness so far stays in view under it.
        const double room = right - 14 - (std::isfinite(ratio) ? 40 : 0);
        const std::vector<std::string> lines = wrappedText(canvas, notice, noticeFont, room, 2);
        for (size_t i = 0; i < lines.size(); ++i)
            canvas.drawText(lines[i], {14, 21 + 14.0 * static_cast<double>(i)}, noticeFont, palette::paused);
        const std::string integrated = loudness(snap.integrated);
        canvas.drawText(integrated, {14, 50}, rowValueFont, loudnessColor(snap.integrated, target, tolerance));
        canvas.drawText(unit, {14 + canvas.textWidth(integrated, rowValueFont) + 4, 53}, labelFont, labelColour);
    } else {
        const std::string integrated = loudness(snap.integrated);
        canvas.drawText(integrated, {14, 22}, headlineFont, loudnessColor(snap.integrated, target, tolerance));
        const double vw = canvas.textWidth(integrated, headlineFont);
        canvas.drawText(unit, {14 + vw + 5, 39}, labelFont, labelColour);
    }
    if (std::isfinite(ratio)) {
        const std::string value = fixedDecimals(ratio, 1);
        canvas.drawText("PLR", {right - canvas.textWidth("PLR", labelFont), 28}, labelFont, labelColour);
        canvas.drawText(value, {right - canvas.textWidth(value, rowValueFont), 39}, rowValueFont, rangeColour);
    }

    // An alarm raised is marked at the left edge of its reading.
    auto mark = [&](double top, double height, const Rgba& colour) { canvas.fillRect({5, top, 3, height}, colour); };
    if (alarms.source)
        mark(24, 34, palette::paused);
    if (alarms.loudness || alarms.quiet)
        mark(rowsTop + 2, rowHeight - 4, alarms.loudness ? systemRed : palette::paused);
    if (alarms.truePeak)
        mark(rowsTop + 3 * rowHeight + 2, rowHeight - 4, systemRed);

    y = rowsTop;
    row("SHORT-TERM", loudness(snap.shortTerm), unit, loudnessColor(snap.shortTerm, target, tolerance));
    row("MOMENTARY", loudness(snap.momentary), unit, loudnessColor(snap.momentary, target, tolerance));
    if (rangeStable) {
        row("RANGE", fixedDecimals(snap.lra, 1), "LU", rangeColour);
    } else {
        const double cueX = 14 + canvas.textWidth("RANGE", labelFont) + 7;
        canvas.drawText("not yet stable", {cueX, y + 4}, footerFont, unstableColour);
        row("RANGE", fixedDecimals(snap.lra, 1), "LU", unstableColour, unstableLabelColour);
    }
    row("TRUE PEAK", fmtPeak(snap.truePeakMax, 1), "dBTP", truePeakColor(snap.truePeakMax, ceiling));
    if (barsShown(bars, BH))
        for (size_t i = 0; i < bars.count; ++i)
            bar(i);
    // The numbers of the pair's scale, each centred under its mark.
    if (barsShown(bars, BH) && barNumbersShown(bars, BH)) {
        const Rect track = bars.track(1);
        for (const double mark : barNumbers) {
            const std::string text = fixedDecimals(mark, 0);
            const double width = canvas.textWidth(text, barNumberFont);
            const double x = track.x + track.width * barFraction(mark);
            canvas.drawText(text, {x - width / 2, bars.bottom() + 1}, barNumberFont, labelColour);
        }
    }

    // The highest short-term and momentary loudness since the reset, each after its letter as
    // on the strip; the values are right-aligned in slots as wide as the widest reading, so
    // the letters stay put while the values change.
    if (maximaShown(bars, BH)) {
        const double top = bars.maximaTop();
        canvas.drawText("MAX", {14, top + 2}, labelFont, labelColour);
        const double uw = canvas.textWidth(unit, labelFont);
        const double slot = canvas.textWidth("+00.0", maximaFont);
        const double momentaryEnd = right - uw - 5;
        const double momentaryLetter = momentaryEnd - slot - 3 - canvas.textWidth("M", labelFont);
        const double shortTermEnd = momentaryLetter - 10;
        const double shortTermLetter = shortTermEnd - slot - 3 - canvas.textWidth("S", labelFont);
        auto maximum = [&](const char* letter, double letterX, double value, double valueEnd) {
            canvas.drawText(letter, {letterX, top + 2}, labelFont, labelColour);
            const std::string text = loudness(value);
            canvas.drawText(text, {valueEnd - canvas.textWidth(text, maximaFont), top}, maximaFont,
                            loudnessColor(value, target, tolerance));
        };
        maximum("S", shortTermLetter, maxima.shortTerm, shortTermEnd);
        maximum("M", momentaryLetter, maxima.momentary, momentaryEnd);
        canvas.drawText(unit, {right - uw, top + 2}, labelFont, labelColour);
    }

    // The source line says what is measured, or what is wrong, beside the time measured at the
    // right; a line too long for its room is cut short.
    const std::string duration = fmtDuration(measuredSeconds);
    const double durationWidth = canvas.textWidth(duration, durationFont);
    canvas.drawText(duration, {BW - 14 - durationWidth, BH - 16}, durationFont, labelColour);
    if (!sourceName.empty())
        canvas.drawText(fittedText(canvas, sourceName, footerFont, BW - 28 - durationWidth - 8), {14, BH - 16},
                        footerFont, Rgba::grey(0.4));
}
