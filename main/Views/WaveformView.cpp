#include "Views/WaveformView.h"

#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "engine/MeterEngine.h"
#include "platform/ui/QtCanvas.h"

using namespace platform;

namespace {

Rgba white(double alpha)
{
    return Rgba::grey(1.0, alpha);
}

}  // namespace

WaveformView::WaveformView(std::shared_ptr<MeterEngine> engine, bool isCompact, QWidget* parent)
    : QWidget(parent), compact(isCompact), meter(std::move(engine))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

double WaveformView::backingScaleFactor() const
{
    const QWidget* top = window();
    if (top && top->windowHandle() && top->isVisible())
        return top->windowHandle()->devicePixelRatio();
    return 2.0;
}

void WaveformView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QtCanvas canvas(painter);
    draw(canvas, width(), height(), backingScaleFactor());
}

void WaveformView::draw(Canvas& canvas, double w, double h, double k)
{
    const double mid = h * 0.5;
    canvas.fillRect({0, 0, w, h}, compact ? black : Rgba::grey(0.055));
    if (!(w > 2) || !(h > 2))
        return;

    if (!compact) {
        // Reference lines at ±0.5 (about −6 dBFS) and ±0.25 (about −12 dBFS).
        const double a = mid * 0.5;
        const double b = mid * 0.25;
        for (double y : {mid - gain * a, mid + gain * a, mid - gain * b, mid + gain * b})
            canvas.fillRect({0, y, w, 0.5}, white(0.06));
        canvas.drawText("-6", {3, mid - gain * a - 12}, {9, FontWeight::regular, true}, white(0.25));
        const std::vector<TextRun> caption = {{"Sonvale", {10.5, FontWeight::bold, false}, white(0.38)},
                                              {"  by Quenfold", {9.5, FontWeight::medium, false}, white(0.26)}};
        canvas.drawRuns(caption, {w - canvas.runsWidth(caption) - 10, 7});
    }
    canvas.fillRect({0, mid - 0.25, w, 0.5}, white(0.12));

    // A span from a hand-edited setting may be absurd; it must not overflow the slot count.
    const double span = seconds * 200;
    const int64_t S = span >= 1 ? static_cast<int64_t>(std::min(span, 1e12)) : 1;
    const int64_t n = meter->readColumns(S, buf);
    if (n == 0)
        return;

    // S column slots spread evenly over the device-pixel columns, newest at the right.
    const int64_t P = std::max<int64_t>(1, static_cast<int64_t>(w * k));
    const double pw = 1.0 / k;
    const int64_t off = S - n;
    for (int64_t p = 0; p < P; ++p) {
        int64_t first = static_cast<int64_t>(static_cast<double>(S) * static_cast<double>(p) / static_cast<double>(P)) - off;
        int64_t end = static_cast<int64_t>(static_cast<double>(S) * static_cast<double>(p + 1) / static_cast<double>(P)) - off;
        if (end <= 0)
            continue;  // still empty slots
        first = std::max<int64_t>(first, 0);
        if (first >= n)
            break;
        end = std::max(std::min(end, n), first + 1);

        float lo = buf[static_cast<size_t>(first)].lo;
        float hi = buf[static_cast<size_t>(first)].hi;
        float R = 0, G = 0, B = 0;
        for (int64_t i = first; i < end; ++i) {
            const WaveColumn& c = buf[static_cast<size_t>(i)];
            lo = std::min(lo, c.lo);
            hi = std::max(hi, c.hi);
            R += c.r;
            G += c.g;
            B += c.b;
        }
        lo = std::clamp(lo, -1.0f, 1.0f);
        hi = std::clamp(hi, -1.0f, 1.0f);

        // The strongest band reaches full strength; none falls below 0.12.
        const double m = std::max(0.0001, static_cast<double>(std::max({R, G, B})));
        const Rgba colour = Rgba::rgb(0.12 + 0.88 * R / m, 0.12 + 0.88 * G / m, 0.12 + 0.88 * B / m);
        const double top = mid - gain * hi * mid;
        const double bottom = mid - gain * lo * mid;
        canvas.fillRect({static_cast<double>(p) * pw, top, pw, std::max(bottom - top, pw)}, colour);
    }
}
