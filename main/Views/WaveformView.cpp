#include "Views/WaveformView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/MeterEngine.h"
#include "platform/desktop/QtCanvas.h"

using namespace platform;

namespace {

Rgba white(double alpha)
{
    return Rgba::grey(1.0, alpha);
}

const FontSpec markFont{9, FontWeight::regular, true};
// A mark's label stands on its line, this high; a mark closer than that under the one above
// would put its label over that line, so the scale stops there.
constexpr double markLabelHeight = 12;
// The labels' grey: 6.8:1 on the background, which their backing is.
constexpr Rgba markLabelColour = Rgba::grey(0.6);
constexpr Rgba windowBackground = Rgba::grey(0.055);

// The first column of group g, when `spanColumns` columns spread over `pixels` groups: groups are
// counted from the stream's first column, so a column keeps its group as the picture scrolls.
int64_t groupStart(int64_t g, int64_t spanColumns, int64_t pixels)
{
    const __int128 product = static_cast<__int128>(g) * spanColumns;
    __int128 quotient = product / pixels;
    if (product % pixels != 0 && product < 0)
        quotient -= 1;  // rounded toward minus infinity, for the groups before the stream
    return static_cast<int64_t>(quotient);
}

// The column after the last that group g needs: an empty group (more pixels than columns)
// shows the column where it starts.
int64_t groupEnd(int64_t g, int64_t spanColumns, int64_t pixels)
{
    return std::max(groupStart(g + 1, spanColumns, pixels), groupStart(g, spanColumns, pixels) + 1);
}

// Device pixels of a rectangle in points, grown to whole pixels and kept inside the picture.
QRect devicePixels(const Rect& r, double scale, const QSize& size)
{
    const int left = static_cast<int>(std::floor(r.x * scale));
    const int top = static_cast<int>(std::floor(r.y * scale));
    const int right = static_cast<int>(std::ceil((r.x + r.width) * scale));
    const int bottom = static_cast<int>(std::ceil((r.y + r.height) * scale));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(QRect(QPoint(0, 0), size));
}

// Copies `area` of `from` into `to`, `shift` pixels further right there.
void copyPixels(QImage& to, const QImage& from, const QRect& area, int shift = 0)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        std::memcpy(to.scanLine(y) + (area.left() + shift) * 4, from.constScanLine(y) + area.left() * 4,
                    static_cast<size_t>(area.width()) * 4);
}

}  // namespace

WaveformView::WaveformView(std::shared_ptr<MeterEngine> engine, bool isCompact, QWidget* parent)
    : QWidget(parent), compact(isCompact), meter(std::move(engine))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double WaveformView::pixelRatio() const
{
    const QWidget* top = window();
    if (top && top->windowHandle() && top->isVisible())
        return top->windowHandle()->devicePixelRatio();
    return 2.0;
}

// ---- Drawing ------------------------------------------------------------------------------

std::vector<WaveformView::Mark> WaveformView::levelMarks(double height) const
{
    std::vector<Mark> marks;
    const double mid = height * 0.5;
    double above = 0;  // the line of the mark above, or the top edge
    for (int dB = -6; dB >= -60; dB -= 6) {
        const double y = mid - gain * mid * std::pow(10.0, dB / 20.0);
        if (y < markLabelHeight)
            continue;  // full scale and the marks near it are past the top edge
        if (y - above < markLabelHeight)
            break;
        marks.push_back({dB, y, marks.empty() ? std::to_string(dB) + " dBFS" : std::to_string(dB)});
        above = y;
    }
    return marks;
}

void WaveformView::drawBackground(Canvas& canvas, double w, double h)
{
    const double mid = h * 0.5;
    canvas.fillRect({0, 0, w, h}, compact ? black : windowBackground);
    if (!(w > 2) || !(h > 2))
        return;
    if (!compact) {
        // The level scale: full scale at the top and bottom edges, and a line at each whole 6 dB
        // step of sample level above and below the centre.
        canvas.fillRect({0, 0, w, 0.5}, white(0.12));
        canvas.fillRect({0, h - 0.5, w, 0.5}, white(0.12));
        for (const Mark& mark : levelMarks(h))
            for (double y : {mark.y, h - mark.y})
                canvas.fillRect({0, y, w, 0.5}, white(0.06));
    }
    canvas.fillRect({0, mid - 0.25, w, 0.5}, white(0.12));
}

// In whole points: its edges fall on device pixels, so the kept picture, which copies it whole
// over the strokes, and a full redraw, which paints it over them, give the same pixels.
Rect WaveformView::labelBacking(Canvas& canvas, const Mark& mark)
{
    const double top = std::floor(mark.y - markLabelHeight - 0.5);
    return {1, top, std::ceil(canvas.textWidth(mark.label, markFont) + 4), std::floor(mark.y) - top};
}

void WaveformView::drawLabels(Canvas& canvas, double w, double h)
{
    if (compact || !(w > 2) || !(h > 2))
        return;
    // Each label at the left edge, standing on its line above the centre, the unit once; its
    // backing keeps loud music from covering it.
    for (const Mark& mark : levelMarks(h)) {
        canvas.fillRect(labelBacking(canvas, mark), windowBackground);
        canvas.drawText(mark.label, {3, mark.y - markLabelHeight}, markFont, markLabelColour);
    }
}

std::vector<QRect> WaveformView::textAreas(Canvas& canvas, double w, double h, double k)
{
    if (compact || !(w > 2) || !(h > 2))
        return {};
    // The labels' backings: nothing else is drawn there.
    const QSize size(static_cast<int>(std::ceil(w * k)), static_cast<int>(std::ceil(h * k)));
    std::vector<QRect> areas;
    for (const Mark& mark : levelMarks(h))
        areas.push_back(devicePixels(labelBacking(canvas, mark), k, size));
    return areas;
}

WaveformView::Layout WaveformView::readColumns(double w, double k, int64_t fromGroup)
{
    Layout layout;
    // A span from a hand-edited setting may be absurd; it must not overflow the slot count.
    const double span = seconds * 200;
    layout.spanColumns = span >= 1 ? static_cast<int64_t>(std::min(span, 1e12)) : 1;
    layout.pixels = std::max<int64_t>(1, static_cast<int64_t>(w * k));
    int64_t finished = 0;
    meter->readColumns(0, buf, &finished);

    // The newest group whose columns are all finished sits at the right edge.
    int64_t g = groupStart(finished, layout.pixels, layout.spanColumns);  // about where column `finished` falls
    while (groupEnd(g, layout.spanColumns, layout.pixels) > finished)
        g -= 1;
    while (groupEnd(g + 1, layout.spanColumns, layout.pixels) <= finished)
        g += 1;
    layout.newestGroup = g;
    if (g < fromGroup)
        return layout;  // nothing new to draw: nothing to read

    // The groups on screen reach at most one group further back than the span; a refresh
    // needs only the groups it draws.
    int64_t wanted = layout.spanColumns + layout.spanColumns / layout.pixels + 2;
    const int64_t leftmost = g - (layout.pixels - 1);
    if (fromGroup > leftmost)
        wanted = finished - groupStart(fromGroup, layout.spanColumns, layout.pixels) + 1;
    layout.read = meter->readColumns(std::min(MeterEngine::columnRingSize, wanted), buf, &finished);
    layout.oldest = finished - layout.read;
    return layout;
}

bool WaveformView::samePixels(const Stroke& a, const Stroke& b)
{
    return a.drawn == b.drawn &&
           (!a.drawn || (a.firstRow == b.firstRow && a.endRow == b.endRow && a.pixel == b.pixel));
}

void WaveformView::drawStroke(Canvas& canvas, int64_t p, const Stroke& s, double k)
{
    if (s.drawn)
        canvas.fillRect({static_cast<double>(p) / k, s.top, 1.0 / k, s.height}, s.colour);
}

// A stroke is one device column of one opaque pixel over the rows the canvas snaps it to, so
// it is put in the picture pixel by pixel: a painter opened every frame would cost more than
// the few columns it fills.
void WaveformView::putStroke(int64_t x, const Stroke& s)
{
    if (!s.drawn)
        return;
    const int end = std::min(s.endRow, picture_.height());
    for (int y = std::max(s.firstRow, 0); y < end; ++y)
        reinterpret_cast<QRgb*>(picture_.scanLine(y))[x] = s.pixel;
}

WaveformView::Stroke WaveformView::stroke(const Layout& layout, int64_t p, double h, double k) const
{
    const int64_t g = layout.newestGroup - (layout.pixels - 1) + p;
    int64_t first = groupStart(g, layout.spanColumns, layout.pixels);
    const int64_t end = groupEnd(g, layout.spanColumns, layout.pixels);
    const int64_t finished = layout.oldest + layout.read;
    if (groupStart(g + 1, layout.spanColumns, layout.pixels) <= layout.oldest || first >= finished)
        return {};  // columns not read: before the stream or beyond the span
    first = std::max(first, layout.oldest);

    const WaveColumn* column = buf.data() + (first - layout.oldest);
    const WaveColumn* last = buf.data() + (end - layout.oldest);
    float lo = column->lo;
    float hi = column->hi;
    float R = 0, G = 0, B = 0;
    for (; column != last; ++column) {
        lo = std::min(lo, column->lo);
        hi = std::max(hi, column->hi);
        R += column->r;
        G += column->g;
        B += column->b;
    }
    lo = std::clamp(lo, -1.0f, 1.0f);
    hi = std::clamp(hi, -1.0f, 1.0f);

    // The strongest band reaches full strength; none falls below 0.12.
    const double m = std::max(0.0001, static_cast<double>(std::max({R, G, B})));
    const Rgba colour = Rgba::rgb(0.12 + 0.88 * R / m, 0.12 + 0.88 * G / m, 0.12 + 0.88 * B / m);
    const double mid = h * 0.5;
    const double top = mid - gain * hi * mid;
    const double bottom = mid - gain * lo * mid;
    Stroke made{top, std::max(bottom - top, 1.0 / k), colour, true};
    // What the painter will put on screen: the rows as the canvas snaps them, the colour as an
    // opaque pixel.
    const auto [firstRow, endRow] = QtCanvas::devicePixels(made.top, made.height, k);
    made.firstRow = static_cast<int>(firstRow);
    made.endRow = static_cast<int>(endRow);
    made.pixel = QtCanvas::colour(colour).rgba();
    return made;
}

void WaveformView::draw(Canvas& canvas, double w, double h, double k)
{
    drawBackground(canvas, w, h);
    if (!(w > 2) || !(h > 2))
        return;
    const Layout layout = readColumns(w, k, std::numeric_limits<int64_t>::min());
    for (int64_t p = 0; p < layout.pixels; ++p)
        drawStroke(canvas, p, stroke(layout, p, h, k), k);
    drawLabels(canvas, w, h);
}

// ---- The kept picture -------------------------------------------------------------------------

bool WaveformView::refresh()
{
    if (!updatePicture())
        return false;
    // What is on screen moves with the picture, and only what the move leaves wrong is painted:
    // the new pixels at the right and the texts. A move by part of a point cannot be made on
    // screen; the view is then painted whole.
    const double k = drawnKey.scale;
    const int perPoint = static_cast<int>(k);
    if (scrolledBy == 0 || perPoint != k || scrolledBy % perPoint != 0) {
        update();
        return true;
    }
    scroll(-static_cast<int>(scrolledBy / perPoint), 0);
    for (const QRect& area : texts)
        update(inPoints(area, perPoint));
    for (const QRect& area : carried)
        update(inPoints(area, perPoint));
    return true;
}

QRect WaveformView::inPoints(const QRect& pixels, int perPoint)
{
    const int left = pixels.left() / perPoint;
    const int top = pixels.top() / perPoint;
    const int right = (pixels.right() + perPoint) / perPoint;  // past the last point touched
    const int bottom = (pixels.bottom() + perPoint) / perPoint;
    return QRect(left, top, right - left, bottom - top);
}

WaveformView::PictureKey WaveformView::viewKey() const
{
    const double k = pixelRatio();
    return {QSize(static_cast<int>(std::ceil(width() * k)), static_cast<int>(std::ceil(height() * k))), k, seconds,
            gain};
}

void WaveformView::follow(std::shared_ptr<MeterEngine> engine)
{
    meter = std::move(engine);
    picture_ = QImage();  // nothing of the other engine's stays
    update();
}

bool WaveformView::updatePicture()
{
    const double w = width();
    const double h = height();
    const PictureKey key = viewKey();
    const double k = key.scale;
    scrolledBy = 0;
    if (key.size.isEmpty()) {
        picture_ = QImage();
        drawnKey = key;
        return false;
    }
    if (!(w > 2) || !(h > 2)) {
        const bool changed = picture_.isNull() || !(key == drawnKey);
        if (changed)
            drawPictureAnew(key, {});
        return changed;
    }
    const bool sameKey = !picture_.isNull() && key == drawnKey;
    // Kept picture: only the groups after the drawn ones are read, and none when there are none.
    const Layout layout = readColumns(w, k, sameKey ? drawnGroup + 1 : std::numeric_limits<int64_t>::min());
    const int64_t moved = layout.newestGroup - drawnGroup;
    if (!sameKey || layout.newestGroup < drawnGroup || moved >= layout.pixels) {
        drawPictureAnew(key, sameKey ? readColumns(w, k, std::numeric_limits<int64_t>::min()) : layout);
        return true;
    }
    if (moved == 0)
        return false;
    return scrollPicture(moved, layout);
}

void WaveformView::drawPictureAnew(const PictureKey& key, const Layout& layout)
{
    const double w = width();
    const double h = height();
    background = QImage(key.size, QImage::Format_RGB32);
    background.setDevicePixelRatio(key.scale);
    {
        QPainter painter(&background);
        QtCanvas canvas(painter);
        drawBackground(canvas, w, h);
        drawLabels(canvas, w, h);
        texts = textAreas(canvas, w, h, key.scale);
    }
    // The view shows a window of the picture as wide as itself; scrolling moves the window
    // right over the free half, and only a window that reaches the end is moved back.
    picture_ = QImage(QSize(2 * key.size.width(), key.size.height()), QImage::Format_RGB32);
    picture_.setDevicePixelRatio(key.scale);
    origin = 0;
    copyPixels(picture_, background, background.rect());
    strokes.assign(static_cast<size_t>(layout.pixels), Stroke{});
    if (w > 2 && h > 2) {
        for (int64_t p = 0; p < layout.pixels; ++p) {
            strokes[static_cast<size_t>(p)] = stroke(layout, p, h, key.scale);
            putStroke(p, strokes[static_cast<size_t>(p)]);
        }
    }
    for (const QRect& label : texts)
        copyPixels(picture_, background, label);  // over the strokes
    drawnKey = key;
    drawnGroup = layout.newestGroup;
    drawnAnew += 1;
}

// Moves the picture `by` device pixels to the left and draws what that leaves wrong (false when
// nothing would change): the new
// groups at the right, and the texts, which must stay where they are (the rest of the
// background is the same all along a row). Strokes are opaque, so drawing one again over the
// pixels it already covers changes nothing.
bool WaveformView::scrollPicture(int64_t by, const Layout& layout)
{
    const int64_t P = layout.pixels;
    const double h = height();
    const double k = drawnKey.scale;
    drawnGroup = layout.newestGroup;

    // The groups keep their strokes; a picture whose strokes all equal their right neighbour's
    // `by` pixels away (silence) does not change when it scrolls.
    bool changed = false;
    for (int64_t p = 0; p + by < P && !changed; ++p)
        changed = !samePixels(strokes[static_cast<size_t>(p)], strokes[static_cast<size_t>(p + by)]);
    std::move(strokes.begin() + by, strokes.end(), strokes.begin());
    for (int64_t p = P - by; p < P; ++p) {
        const Stroke s = stroke(layout, p, h, k);
        changed = changed || !samePixels(s, strokes[static_cast<size_t>(p)]);
        strokes[static_cast<size_t>(p)] = s;
    }
    if (!changed)
        return false;

    const int width = background.width();
    const auto shift = static_cast<int>(by);
    if (origin + shift <= width) {
        origin += shift;
    } else {
        // The window reached the end of the picture: what stays in view moves to its start.
        for (int y = 0; y < picture_.height(); ++y) {
            uchar* line = picture_.scanLine(y);
            std::memmove(line, line + (origin + shift) * 4, static_cast<size_t>(width - shift) * 4);
        }
        origin = 0;
    }
    const QRect fresh(QPoint(static_cast<int>(P - by), 0), QPoint(width - 1, picture_.height() - 1));
    copyPixels(picture_, background, fresh, origin);
    // A text's pixels belong where it stands, and nowhere the scroll carried them.
    carried.clear();  // kept from scroll to scroll: no allocation
    for (const QRect& text : texts) {
        carried.push_back(text.adjusted(-shift, 0, 0, 0).intersected(background.rect()));
        copyPixels(picture_, background, carried.back(), origin);
    }

    auto redraw = [&](int64_t from, int64_t to, int top, int bottom) {
        for (int64_t p = std::max<int64_t>(from, 0); p < std::min(to, P); ++p) {
            const Stroke& s = strokes[static_cast<size_t>(p)];
            if (s.firstRow <= bottom && s.endRow > top)
                putStroke(origin + p, s);
        }
    };
    redraw(P - by, P, 0, picture_.height() - 1);
    // Under a text, only the strokes that reach its rows: the rest were restored as they were.
    for (const QRect& area : carried)
        redraw(area.left(), area.right() + 1, area.top(), area.bottom());
    for (const QRect& label : texts)
        copyPixels(picture_, background, label, origin);  // over the strokes
    scrolledBy = shift;
    return true;
}

void WaveformView::paintEvent(QPaintEvent* event)
{
    // A paint of the whole view (a window shown again) brings the picture up to date first. A
    // partial one (a refresh's, an expose) may only take a picture made for another size or
    // scale, drawn anew, and the rest of the view must then follow. New columns wait for the
    // next refresh, which moves what is on screen along with the picture: taken here, they
    // would move the picture under the part of the view not painted.
    const bool whole = event->region() == QRegion(rect());
    if (whole || picture_.isNull() || !(viewKey() == drawnKey)) {
        if (updatePicture() && !whole)
            update();
    }
    if (picture_.isNull())
        return;
    // In bands: Qt's raster engine hands a copy of more than 96 device rows to threads, and waking them
    // costs far more than copying the few columns a refresh paints.
    const double k = drawnKey.scale;
    const int band = std::max(1, static_cast<int>(64 / k));
    QPainter painter(this);
    for (const QRect& area : event->region())
        for (int top = area.top(); top <= area.bottom(); top += band) {
            const QRect part(area.left(), top, area.width(), std::min(band, area.bottom() + 1 - top));
            painter.drawImage(QRectF(part), picture_,
                              QRectF(origin + part.x() * k, part.y() * k, part.width() * k, part.height() * k));
        }
}

QImage WaveformView::picture() const
{
    return picture_.isNull() ? QImage() : picture_.copy(origin, 0, background.width(), picture_.height());
}
