#pragma once

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "engine/WaveColumn.h"
#include "platform/desktop/Canvas.h"

class MeterEngine;

// The scrolling min/max waveform, newest audio at the right edge, each device-pixel
// column tinted by the spectral balance of the audio it covers. Window mode adds a level
// scale (lines at 0 dBFS, the top and bottom edges, and at whole 6 dB steps of sample level
// above and below the centre, labelled at the left edge on a backing the waveform never
// covers, in a grey of more than 4.5:1 on it); compact mode
// (the strip) shows only the waveform and its centre line on black.
//
// A device-pixel column always shows the same columns of the engine as it scrolls: they
// are grouped by their number since the stream began, so the picture moves by whole pixels
// and what is already drawn stays right. The view keeps its picture and, at each refresh,
// scrolls it and draws only the pixels of the newly finished columns.
class WaveformView : public QWidget {
public:
    WaveformView(std::shared_ptr<MeterEngine> meter, bool compact, QWidget* parent = nullptr);

    double seconds = 4.0;  // time span across the width
    const bool compact;
    double gain = 1.0;     // 1 maps full scale to the top and bottom edges

    // Shows another engine's waveform from the next refresh on, drawn anew.
    void follow(std::shared_ptr<MeterEngine> engine);
    const std::shared_ptr<MeterEngine>& followed() const { return meter; }

    // Paints the whole view anew, `width` × `height` points, at `scale` device pixels per point.
    void draw(platform::Canvas& canvas, double width, double height, double scale);

    // Brings the kept picture up to date with the engine and repaints the view where it
    // changed; true when it did.
    bool refresh();
    // Brings the kept picture up to date: after a resize, a change of span, gain or scale, or a
    // new stream it is drawn anew; otherwise the picture scrolls by the pixels finished since
    // and only they (and the pixels under the texts) are drawn. True when any pixel changed.
    bool updatePicture();
    // The kept picture as the view shows it, in device pixels.
    QImage picture() const;
    // How many times the kept picture was drawn whole.
    int64_t picturesDrawnAnew() const { return drawnAnew; }

    // Device pixels per point of the window showing the view; 2 when it is in none.
    double pixelRatio() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // One device-pixel column's stroke, wherever the column is now; an empty one draws nothing.
    struct Stroke {
        double top = 0, height = 0;
        platform::Rgba colour;
        bool drawn = false;
        // What it puts on screen: device rows [firstRow, endRow), in one opaque pixel value.
        int firstRow = 0, endRow = 0;
        QRgb pixel = 0;
    };
    // Whether two strokes put the same pixels on screen (a silent column's faint band energies
    // may differ a little in colours the painter cannot tell apart).
    static bool samePixels(const Stroke& a, const Stroke& b);
    // Where the engine's columns fall across the width, for one read of them.
    struct Layout {
        int64_t spanColumns = 1;      // columns across the whole width
        int64_t pixels = 1;     // device-pixel columns
        int64_t newestGroup = -1;  // the group at the right edge: the newest finished one
        int64_t oldest = 0;     // the number of the oldest column read
        int64_t read = 0;       // columns read
    };
    struct PictureKey {
        QSize size;
        double scale = 0, seconds = 0, gain = 0;
        bool operator==(const PictureKey&) const = default;
    };

    // One line of the level scale, above the centre; its mirror below has no label.
    struct Mark {
        int dBFS = 0;
        double y = 0;
        std::string label;
    };
    // The scale's marks for a view `height` points tall, top down: from the highest whose
    // label fits under the top edge, while each stands far enough under the one above to
    // keep its label clear of that line.
    std::vector<Mark> levelMarks(double height) const;
    void drawBackground(platform::Canvas& canvas, double width, double height);
    // The scale's labels on their backings: over the waveform.
    void drawLabels(platform::Canvas& canvas, double width, double height);
    platform::Rect labelBacking(platform::Canvas& canvas, const Mark& mark);
    // Reads the columns of the groups from `fromGroup` on (all on screen for the lowest).
    Layout readColumns(double width, double scale, int64_t fromGroup);
    Stroke stroke(const Layout& layout, int64_t pixel, double height, double scale) const;
    static void drawStroke(platform::Canvas& canvas, int64_t pixel, const Stroke& stroke, double scale);
    // The same straight into the kept picture, at its device column `x`.
    void putStroke(int64_t x, const Stroke& stroke);
    // The pixels of the texts: what scrolling would carry away from them.
    std::vector<QRect> textAreas(platform::Canvas& canvas, double width, double height, double scale);
    // The key of a picture for the view as it is now.
    PictureKey viewKey() const;
    // The points a rectangle of device pixels touches, at a whole number of pixels per point.
    static QRect inPoints(const QRect& pixels, int perPoint);
    void drawPictureAnew(const PictureKey& key, const Layout& layout);
    bool scrollPicture(int64_t by, const Layout& layout);

    std::shared_ptr<MeterEngine> meter;
    std::vector<WaveColumn> buf;  // the newest columns, reused from draw to draw

    QImage picture_;    // twice the view's width: the view shows the columns from `origin` on
    int origin = 0;
    QImage background;  // the picture without strokes, as wide as the view
    std::vector<QRect> texts;
    PictureKey drawnKey;
    int64_t drawnGroup = 0;
    std::vector<Stroke> strokes;  // as drawn, one per device-pixel column
    int64_t drawnAnew = 0;
    std::vector<QRect> carried;  // where scrolling carried the texts' pixels, reused
    int scrolledBy = 0;  // device pixels the last change of the picture scrolled it; 0: not a scroll
};
