#pragma once

#include <QColor>
#include <QFont>
#include <QRegion>
#include <QStaticText>

#include <utility>

#include "platform/desktop/Canvas.h"

class QPainter;

namespace platform {

// A canvas over a QPainter: rectangles snapped to whole device pixels (never thinner than
// one), antialiased text in the desktop's system font.
class QtCanvas : public Canvas {
public:
    explicit QtCanvas(QPainter& painter);
    // A canvas for a repaint of `exposed` alone (in the painter's coordinates): texts wholly
    // outside it are not drawn at all. A bar that moves repaints its own strip, and laying out
    // the glyphs of every text only for the clip to drop them costs more than the bar itself.
    QtCanvas(QPainter& painter, const QRegion& exposed);

    void fillRect(const Rect& rect, const Rgba& colour) override;
    void drawText(const std::string& text, const Point& topLeft, const FontSpec& font, const Rgba& colour) override;
    double textWidth(const std::string& text, const FontSpec& font) override;
    void drawRuns(const std::vector<TextRun>& runs, const Point& topLeft) override;
    double runsWidth(const std::vector<TextRun>& runs) override;

    // The system font at `fontSpec`'s size in logical pixels.
    static QFont font(const FontSpec& fontSpec);
    // How many logical pixels (a FontSpec's points) make an inch as the fonts are made: the
    // desktop's logical resolution, 96 without a screen. A page drawn on at this resolution
    // shows each text at the size its canvas measured it at.
    static double pixelsPerInch();
    // The colour as the painter receives it (16 bits a channel).
    static QColor colour(const Rgba& colour);
    // The device pixels [first, end) that `length` points from `from` fill at `scale` pixels a
    // point: both edges snapped to the nearest pixel edge, and at least one pixel.
    static std::pair<double, double> devicePixels(double from, double length, double scale);

private:
    struct FontEntry;
    static const FontEntry& entry(const FontSpec& fontSpec);
    static QFont makeFont(const FontSpec& fontSpec);
    struct LaidText {
        QStaticText text;
        double advance;
    };
    static const LaidText& laidOut(const std::string& text, const FontSpec& fontSpec);

    QPainter& painter;
    double scale;  // device pixels per point
    QRegion exposed;  // empty: everywhere
};

}  // namespace platform
