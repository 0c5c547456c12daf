#include "history/ReportPage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Views/ColourScales.h"
#include "Views/DialogueText.h"
#include "Views/FittedText.h"
#include "Views/ForeignText.h"
#include "Views/LoudnessHistoryView.h"
#include "Views/NumberFormatting.h"
#include "Views/Translated.h"
#include "history/MeasurementReport.h"
#include "platform/desktop/QtCanvas.h"

using namespace platform;

namespace {

// The page's texts in the user's language (see Translated.h).
template <typename... Values>
std::string said(const char* text, const Values&... values)
{
    return translated("ReportPage", text, values...);
}

// The page in PostScript points: A4, 210 × 297 mm.
constexpr double pageWidth = 595.276;
constexpr double pageHeight = 841.89;
constexpr double margin = 48.0;
constexpr double contentWidth = pageWidth - 2 * margin;
constexpr double graphHeight = 230.0;
constexpr double rowHeight = 15.0;

const FontSpec titleFont{20, FontWeight::bold, false};
const FontSpec nameFont{14, FontWeight::medium, false};
const FontSpec headingFont{12, FontWeight::semibold, false};
const FontSpec textFont{10.5, FontWeight::regular, true};
const FontSpec smallFont{8.5, FontWeight::regular, false};
const FontSpec verdictFont{17, FontWeight::bold, false};
constexpr Rgba ink = Rgba::grey(0.1);
constexpr Rgba muted = Rgba::grey(0.38);
constexpr Rgba rule = Rgba::grey(0.82);

// A column of rows, each a label and a value, top down from `y`.
class Rows {
public:
    Rows(Canvas& canvas, double y) : canvas(canvas), y(y) {}

    void heading(const std::string& text)
    {
        y += 10;
        canvas.drawText(text, {margin, y}, headingFont, ink);
        y += 18;
        canvas.fillRect({margin, y, contentWidth, 0.6}, rule);
        y += 5;
    }
    // `cells` at the left edges `at` (points from the margin), each cut to the next edge.
    void row(const std::vector<std::string>& cells, const std::vector<double>& at, const Rgba& colour = ink)
    {
        for (size_t i = 0; i < cells.size(); ++i) {
            const double room = (i + 1 < at.size() ? at[i + 1] : contentWidth) - at[i] - 8;
            canvas.drawText(fittedText(canvas, cells[i], textFont, room), {margin + at[i], y}, textFont, colour);
        }
        y += rowHeight;
    }
    double top() const { return y; }

private:
    Canvas& canvas;
    double y;
};

std::string offsetFree(const QDateTime& moment, const QDateTime& day)
{
    // The time alone within the day the measurement began; else with its date.
    return (moment.date() == day.date() ? moment.toString("HH:mm:ss") : moment.toString("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

std::string worstText(const MeasurementReport::Alarm& alarm)
{
    const std::string unit = alarmUnit(alarm.kind);
    switch (alarm.kind) {
    case AlarmKind::truePeak:
        return said(QT_TRANSLATE_NOOP("ReportPage", "worst %1 %2"), fmtPeak(alarm.worst, 1), unit);
    case AlarmKind::loudness:
    case AlarmKind::quiet: return said(QT_TRANSLATE_NOOP("ReportPage", "worst %1 %2"), fmtLU(alarm.worst, 1), unit);
    case AlarmKind::source:
        return said(QT_TRANSLATE_NOOP("ReportPage", "%1 %2 without audio"), fixedDecimals(alarm.worst, 0), unit);
    }
    return {};
}

// Who, what and when: the title, the source, the times.
double drawHeader(Canvas& canvas, const MeasurementReport& report)
{
    double y = margin;
    canvas.drawText(said(QT_TRANSLATE_NOOP("ReportPage", "Loudness report")), {margin, y}, titleFont, ink);
    const std::string made = "Sonvale " + report.version.toStdString();
    canvas.drawText(made, {pageWidth - margin - canvas.textWidth(made, smallFont), y + 8}, smallFont, muted);
    y += 34;
    const std::string source =
        report.source.empty() ? said(QT_TRANSLATE_NOOP("ReportPage", "Unnamed source")) : report.source;
    canvas.drawText(foreignText(canvas, source, nameFont, contentWidth), {margin, y}, nameFont, ink);
    y += 24;
    canvas.drawText(fittedText(canvas,
                               said(QT_TRANSLATE_NOOP("ReportPage", "Measured from %1, report taken %2"),
                                    MeasurementReport::timeText(report.start), MeasurementReport::timeText(report.end)),
                               textFont, contentWidth),
                    {margin, y}, textFont, muted);
    y += rowHeight;
    // The channel layout, as the picture shows it beside the source: the loudness of a 5.1 mix
    // is that of all its channels together, not of a stereo fold-down.
    std::string how = said(QT_TRANSLATE_NOOP("ReportPage", "%1 in %2"), report.measuredText(), report.layout);
    if (report.paused)
        how += said(QT_TRANSLATE_NOOP("ReportPage", ", paused when the report was taken"));
    if (report.dropouts > 0)
        how += QCoreApplication::translate("ReportPage", ", the sound server lost audio %n time(s)", nullptr,
                                           static_cast<int>(report.dropouts))
                   .toStdString();
    canvas.drawText(fittedText(canvas, how, textFont, contentWidth), {margin, y}, textFont, muted);
    return y + rowHeight;
}

// `text` in lines as wide as the content at most, each broken after one of its commas: a
// preset with a long name and a limit on short-term loudness says all of it, where one line
// would cut the limit off.
std::vector<std::string> brokenAtCommas(Canvas& canvas, const std::string& text, const FontSpec& font)
{
    std::vector<std::string> lines{""};
    for (size_t from = 0; from < text.size();) {
        const size_t comma = text.find(", ", from);
        const size_t end = comma == std::string::npos ? text.size() : comma + 1;
        const std::string part = text.substr(from, end - from);
        const std::string joined = lines.back().empty() ? part : lines.back() + " " + part;
        if (lines.back().empty() || canvas.textWidth(joined, font) <= contentWidth)
            lines.back() = joined;
        else
            lines.push_back(part);
        from = comma == std::string::npos ? text.size() : comma + 2;
    }
    return lines;
}

// PASS or FAIL on its colour, why beside it, and the target judged against under them.
double drawVerdict(Canvas& canvas, const MeasurementReport& report, double y)
{
    y += 14;
    const std::optional<DeliveryTarget::Verdict> verdict = report.verdict();
    constexpr double badgeWidth = 78, badgeHeight = 32;
    double reasonsX = margin;
    std::vector<std::string> lines = {
        said(QT_TRANSLATE_NOOP("ReportPage", "No verdict: no integrated loudness was measured"))};
    if (verdict) {
        const std::string word = verdict->pass ? said(QT_TRANSLATE_NOOP("ReportPage", "PASS"))
                                               : said(QT_TRANSLATE_NOOP("ReportPage", "FAIL"));
        canvas.fillRect({margin, y, badgeWidth, badgeHeight}, verdictColor(verdict->pass, Surface::paper));
        canvas.drawText(word, {margin + (badgeWidth - canvas.textWidth(word, verdictFont)) / 2, y + 5}, verdictFont,
                        Rgba::grey(1.0));
        reasonsX = margin + badgeWidth + 14;
        lines = verdict->reasons;
    }
    double line = y + (lines.size() > 1 ? 1 : 9);
    for (const std::string& reason : lines) {
        canvas.drawText(fittedText(canvas, reason, textFont, pageWidth - margin - reasonsX), {reasonsX, line},
                        textFont, ink);
        line += rowHeight;
    }
    y = std::max(y + badgeHeight, line) + 10;
    for (const std::string& part : brokenAtCommas(
             canvas, said(QT_TRANSLATE_NOOP("ReportPage", "Judged against %1"), report.target.text()), textFont)) {
        canvas.drawText(fittedText(canvas, part, textFont, contentWidth), {margin, y}, textFont, ink);
        y += rowHeight;
    }
    return y;
}

double drawReadings(Canvas& canvas, const MeasurementReport& report, double y)
{
    Rows rows(canvas, y);
    rows.heading(said(QT_TRANSLATE_NOOP("ReportPage", "Readings")));
    const LoudnessSnapshot& r = report.readings;
    const std::vector<double> at = {0, 200};
    rows.row({said(QT_TRANSLATE_NOOP("ReportPage", "Integrated loudness")), fmtLU(r.integrated, 1) + " LUFS"}, at);
    rows.row(
        {said(QT_TRANSLATE_NOOP("ReportPage", "Loudness range")), r.rangeKnown ? fixedDecimals(r.lra, 1) + " LU" : "-"},
        at);
    rows.row({said(QT_TRANSLATE_NOOP("ReportPage", "True peak")), fmtPeak(r.truePeakMax, 1) + " dBTP"}, at);
    rows.row({said(QT_TRANSLATE_NOOP("ReportPage", "Maximum momentary loudness")),
              fmtLU(report.maxima.momentary, 1) + " LUFS"},
             at);
    rows.row({said(QT_TRANSLATE_NOOP("ReportPage", "Maximum short-term loudness")),
              fmtLU(report.maxima.shortTerm, 1) + " LUFS"},
             at);
    rows.row({said(QT_TRANSLATE_NOOP("ReportPage", "Sample rate")),
              r.sampleRate > 0 ? fixedDecimals(r.sampleRate / 1000.0, 1) + " kHz" : "-"},
             at);
    if (report.dialogue.measured) {
        // Named for what it is, under the reading: the label's column is too narrow for it.
        rows.row({said(QT_TRANSLATE_NOOP("ReportPage", "Dialogue loudness")), DialogueText::reading(report.dialogue)},
                 at);
        rows.row({"", said(QT_TRANSLATE_NOOP("ReportPage", "from open speech detection"))}, at, muted);
    }
    if (report.dualMono)
        rows.row({said(QT_TRANSLATE_NOOP("ReportPage", "Mono input")),
                  said(QT_TRANSLATE_NOOP("ReportPage", "counted as played on two loudspeakers"))},
                 at);
    return rows.top();
}

// As many alarms as there is room for down to `bottom`, the rest counted.
void drawAlarms(Canvas& canvas, const MeasurementReport& report, double y, double bottom)
{
    Rows rows(canvas, y);
    rows.heading(said(QT_TRANSLATE_NOOP("ReportPage", "Alarms raised")));
    if (report.alarms.empty()) {
        rows.row({said(QT_TRANSLATE_NOOP("ReportPage", "None"))}, {0}, muted);
        return;
    }
    const std::vector<double> at = {0, 200, 350};
    const auto room = static_cast<size_t>(std::max(1.0, std::floor((bottom - rows.top()) / rowHeight)));
    const bool all = report.alarms.size() <= room;
    const size_t shown = all ? report.alarms.size() : room - 1;
    for (size_t i = 0; i < shown; ++i) {
        const MeasurementReport::Alarm& alarm = report.alarms[i];
        const std::string when = offsetFree(alarm.start, report.start) + " \u2013 " +
            (alarm.end.isValid() ? offsetFree(alarm.end, report.start)
                                 : said(QT_TRANSLATE_NOOP("ReportPage", "still raised")));
        rows.row({QCoreApplication::translate("Alarms", alarmTitle(alarm.kind)).toStdString(), when, worstText(alarm)},
                 at);
    }
    if (!all)
        rows.row({QCoreApplication::translate("ReportPage", "and %n more, listed in the report's .json file", nullptr,
                                              static_cast<int>(report.alarms.size() - shown))
                      .toStdString()},
                 {0}, muted);
}

void drawHistory(QPainter& painter, Canvas& canvas, const MeasurementReport& report, double top)
{
    canvas.drawText(said(QT_TRANSLATE_NOOP("ReportPage", "Loudness over time")), {margin, top - 22}, headingFont, ink);
    LoudnessHistoryView view(nullptr);
    view.target = report.target.loudness;
    view.tolerance = report.target.tolerance;
    view.shortestSpan = MeasurementReport::shortestSpan;
    view.setPoints(report.points);
    painter.save();
    painter.translate(margin, top);
    QtCanvas graph(painter);
    // A column a point wide: finer than print needs, and as many as a window's history draws.
    view.draw(graph, contentWidth, graphHeight, 1.0, Surface::paper);
    painter.restore();
}

}  // namespace

QByteArray reportPage(const MeasurementReport& report)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        // Fonts are sized for the canvas's points at the desktop's resolution: at that
        // resolution a text is drawn as wide as it was measured. The painter then maps the
        // canvas's points onto the page's.
        writer.setResolution(static_cast<int>(std::lround(QtCanvas::pixelsPerInch())));
        writer.setCreator("Sonvale " + report.version);
        writer.setTitle(QCoreApplication::translate("ReportPage", "Loudness report %1").arg(report.baseName()));
        QPainter painter(&writer);
        painter.scale(writer.resolution() / 72.0, writer.resolution() / 72.0);
        QtCanvas canvas(painter);
        canvas.fillRect({0, 0, pageWidth, pageHeight}, Rgba::grey(1.0));
        double y = drawHeader(canvas, report);
        y = drawVerdict(canvas, report, y);
        y = drawReadings(canvas, report, y);
        const double graphTop = pageHeight - margin - 14 - graphHeight;
        drawAlarms(canvas, report, y, graphTop - 34);
        drawHistory(painter, canvas, report, graphTop);
        const std::string footer =
            said(QT_TRANSLATE_NOOP("ReportPage",
                                   "Measured with Sonvale %1 to ITU-R BS.1770 and EBU R 128. Times are local, "
                                   "with their offset from UTC."),
                 report.version.toStdString());
        canvas.drawText(fittedText(canvas, footer, smallFont, contentWidth), {margin, pageHeight - margin},
                        smallFont, muted);
    }
    return bytes;
}
