#include "Views/AnalysisView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Views/ColourScales.h"
#include "Views/ForeignText.h"
#include "Views/LoudnessHistoryView.h"
#include "Views/NumberFormatting.h"
#include "platform/desktop/QtCanvas.h"

using namespace platform;

namespace {

const FontSpec titleFont{12, FontWeight::semibold, false};
const FontSpec headFont{9, FontWeight::semibold, false};
const FontSpec cellFont{10, FontWeight::regular, true};
constexpr Rgba headColour = Rgba::grey(0.55);
constexpr Rgba textColour = Rgba::grey(0.85);

}  // namespace

AnalysisView::AnalysisView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AnalysisView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QtCanvas canvas(painter);
    draw(canvas, width(), height());
}

void AnalysisView::mousePressEvent(QMouseEvent* event)
{
    const int row = static_cast<int>(std::floor((event->position().y() - rowsTop) / rowHeight));
    if (row >= 0 && row < static_cast<int>(rows.size()) && onSelect)
        onSelect(row);
}

void AnalysisView::draw(Canvas& canvas, double w, double h)
{
    canvas.fillRect({0, 0, w, h}, Rgba::grey(0.085));
    canvas.drawText("File analysis", {14, 8}, titleFont, textColour);

    // The progress bar, right of the title, while files are measured.
    if (progress >= 0) {
        const double barLeft = 130, barWidth = std::max(0.0, w - barLeft - 14);
        canvas.fillRect({barLeft, 14, barWidth, 6}, Rgba::grey(1.0, 0.08));
        canvas.fillRect({barLeft, 14, barWidth * std::clamp(progress, 0.0, 1.0), 6}, Rgba::rgb(0.45, 0.75, 1.0));
    }

    // Columns from the right: duration, max S, max M, true peak, range, integrated; the name
    // takes what is left.
    const double columns[] = {w - 14, w - 74, w - 134, w - 194, w - 254, w - 304};
    const char* heads[] = {"TIME", "MAX S", "MAX M", "TP", "LRA", "I"};
    for (int c = 0; c < 6; ++c)
        canvas.drawText(heads[c], {columns[c] - canvas.textWidth(heads[c], headFont), 30}, headFont, headColour);
    canvas.drawText("FILE", {14, 30}, headFont, headColour);
    const double nameRoom = columns[5] - 60 - 14;

    double y = rowsTop;
    for (size_t i = 0; i < rows.size() && y + rowHeight <= h; ++i, y += rowHeight) {
        const Row& row = rows[i];
        if (static_cast<int>(i) == selected)
            canvas.fillRect({0, y, w, rowHeight}, Rgba::grey(1.0, 0.07));
        canvas.drawText(foreignText(canvas, row.name, cellFont, nameRoom), {14, y + 2}, cellFont, textColour);
        if (!row.done) {
            canvas.drawText("measuring\u2026", {columns[5] - 40, y + 2}, cellFont, headColour);
            continue;
        }
        if (!row.error.empty()) {
            canvas.drawText(row.error, {columns[5] - 40, y + 2}, cellFont, palette::over);
            continue;
        }
        const std::pair<std::string, Rgba> cells[] = {
            {LoudnessHistoryView::clockText(row.duration), textColour},
            {fmtLU(row.maxShortTerm, 1), loudnessColor(row.maxShortTerm, target, tolerance)},
            {fmtLU(row.maxMomentary, 1), loudnessColor(row.maxMomentary, target, tolerance)},
            {fmtPeak(row.truePeak, 1), truePeakColor(row.truePeak, ceiling)},
            {fmtRange(row.range, 1), textColour},
            {fmtLU(row.integrated, 1), loudnessColor(row.integrated, target, tolerance)},
        };
        for (int c = 0; c < 6; ++c)
            canvas.drawText(cells[c].first, {columns[c] - canvas.textWidth(cells[c].first, cellFont), y + 2}, cellFont,
                            cells[c].second);
    }
}
