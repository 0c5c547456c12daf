#include "platform/desktop/QtCanvas.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QStaticText>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace platform {

namespace {

QFont::Weight toQtWeight(FontWeight weight)
{
    switch (weight) {
    case FontWeight::regular: return QFont::Normal;
    case FontWeight::medium: return QFont::Medium;
    case FontWeight::semibold: return QFont::DemiBold;
    case FontWeight::bold: return QFont::Bold;
    }
    return QFont::Normal;
}

// Snaps one edge pair to the device-pixel grid, keeping at least one pixel.
void snap(double from, double length, double scale, double& snappedFrom, double& snappedLength)
{
    const auto [start, end] = QtCanvas::devicePixels(from, length, scale);
    snappedFrom = start / scale;
    snappedLength = (end - start) / scale;
}

}  // namespace

std::pair<double, double> QtCanvas::devicePixels(double from, double length, double scale)
{
    const double start = std::round(from * scale);
    return {start, std::max(start + 1.0, std::round((from + length) * scale))};
}

QtCanvas::QtCanvas(QPainter& p) : painter(p), scale(p.device() ? p.device()->devicePixelRatioF() : 1.0)
{
    // Rectangles land on whole device pixels, so they need no antialiasing; text keeps it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

QtCanvas::QtCanvas(QPainter& p, const QRegion& area) : QtCanvas(p)
{
    exposed = area;
}

// Fonts and their metrics, made once per font: a view redrawn sixty times a second
// asks for the same few again and again.
struct QtCanvas::FontEntry {
    QFont font;
    QFontMetricsF metrics;
};

const QtCanvas::FontEntry& QtCanvas::entry(const FontSpec& fontSpec)
{
    static std::map<std::tuple<double, int, bool>, FontEntry> cache;
    const auto key = std::make_tuple(fontSpec.size, static_cast<int>(fontSpec.weight), fontSpec.monospacedDigits);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QFont f = makeFont(fontSpec);
        it = cache.emplace(key, FontEntry{f, QFontMetricsF(f)}).first;
    }
    return it->second;
}

double QtCanvas::pixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0.0 ? dpi : 96.0;
}

QColor QtCanvas::colour(const Rgba& c)
{
    return QColor::fromRgbF(static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                            static_cast<float>(c.a));
}

QFont QtCanvas::font(const FontSpec& fontSpec)
{
    return entry(fontSpec).font;
}

QFont QtCanvas::makeFont(const FontSpec& fontSpec)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A point here is one logical pixel, as on the desktop's own coordinate grid; Qt's
    // points follow the screen's logical resolution, so convert.
    f.setPointSizeF(fontSpec.size * 72.0 / pixelsPerInch());
    f.setWeight(toQtWeight(fontSpec.weight));
    // Qt before 6.7 cannot ask for tabular figures; the common sans fonts have them by default.
    return f;
}

void QtCanvas::fillRect(const Rect& rect, const Rgba& colour)
{
    if (!(rect.width > 0.0) || !(rect.height > 0.0))
        return;
    double x, w, y, h;
    snap(rect.x, rect.width, scale, x, w);
    snap(rect.y, rect.height, scale, y, h);
    painter.fillRect(QRectF(x, y, w, h), QtCanvas::colour(colour));
}

void QtCanvas::drawText(const std::string& text, const Point& topLeft, const FontSpec& fontSpec, const Rgba& colour)
{
    drawRuns({{text, fontSpec, colour}}, topLeft);
}

double QtCanvas::textWidth(const std::string& text, const FontSpec& fontSpec)
{
    return laidOut(text, fontSpec).advance;
}

void QtCanvas::drawRuns(const std::vector<TextRun>& runs, const Point& topLeft)
{
    double ascent = 0.0;
    double descent = 0.0;
    for (const TextRun& run : runs) {
        ascent = std::max(ascent, entry(run.font).metrics.ascent());
        descent = std::max(descent, entry(run.font).metrics.descent());
    }
    if (!exposed.isEmpty()) {
        // Glyphs may reach a little past their advance and line: a margin of two points.
        const QRectF box(topLeft.x - 2, topLeft.y - 2, runsWidth(runs) + 4, ascent + descent + 4);
        if (!exposed.intersects(box.toAlignedRect()))
            return;
    }
    double x = topLeft.x;
    for (const TextRun& run : runs) {
        const FontEntry& e = entry(run.font);
        painter.setFont(e.font);
        painter.setPen(colour(run.colour));
        const LaidText& text = laidOut(run.text, run.font);
        painter.drawStaticText(QPointF(x, topLeft.y + ascent - e.metrics.ascent()), text.text);
        x += text.advance;
    }
}

// Texts laid out and measured once and kept: readouts show the same few hundred strings
// over and over, and shaping them afresh sixty times a second is most of a redraw's cost.
const QtCanvas::LaidText& QtCanvas::laidOut(const std::string& text, const FontSpec& fontSpec)
{
    static std::map<std::tuple<std::string, double, int>, LaidText> cache;
    if (cache.size() > 4096)
        cache.clear();  // a bound, never reached by the meter's own texts
    const auto key = std::make_tuple(text, fontSpec.size, static_cast<int>(fontSpec.weight));
    auto it = cache.find(key);
    if (it == cache.end()) {
        const QString string = QString::fromStdString(text);
        QStaticText laid(string);
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), entry(fontSpec).font);
        it = cache.emplace(key, LaidText{std::move(laid), entry(fontSpec).metrics.horizontalAdvance(string)}).first;
    }
    return it->second;
}

double QtCanvas::runsWidth(const std::vector<TextRun>& runs)
{
    double width = 0.0;
    for (const TextRun& run : runs)
        width += textWidth(run.text, run.font);
    return width;
}

}  // namespace platform
