#pragma once

#include <QWidget>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/LoudnessHistory.h"
#include "Views/ColourScales.h"
#include "Views/Readings.h"
#include "platform/desktop/Canvas.h"

class MeterEngine;

// The measurement over time: short-term loudness as a band per device-pixel column, from the
// lowest to the highest reading it covers (so no peak is lost however long the measurement),
// coloured as the panel colours readings; momentary loudness fainter behind it; the target
// line in the band its tolerance spans, labelled; the integrated loudness as a line; a loudness
// axis marked every 6 LU from the target, in LUFS or (`relative`) in LU from the target, and a
// time axis, each naming its unit once. The loudness axis runs from 33 LU under the target to 9
// over it, and further, by whole marks, where the measurement went beyond. The whole
// measurement spans the width, at least `shortestSpan` of it: time compresses as it grows.
class LoudnessHistoryView : public QWidget {
public:
    // `meter` is where refresh reads; a view only ever given points needs none.
    explicit LoudnessHistoryView(std::shared_ptr<MeterEngine> meter, QWidget* parent = nullptr);

    double target = Readings::defaultTarget;
    double tolerance = Readings::defaultTolerance;  // LU either side of the target: its band
    double shortestSpan = 10.0;  // seconds across the width before time compresses
    bool relative = false;       // the axis and the integrated loudness in LU from the target

    // Repaints when the unit changes.
    void setRelative(bool inLU);

    // The measurement's points, as read from the engine: one per hop, ten a second.
    const std::vector<HistoryPoint>& points() const { return held; }
    // Replaces them (a measurement read elsewhere).
    void setPoints(const std::vector<HistoryPoint>& points);

    // Shows another engine's measurement from the next refresh on, read anew.
    void follow(std::shared_ptr<MeterEngine> engine);

    // Reads the points measured since the last refresh (all of them after a reset) and
    // repaints when there are new ones or the target or its tolerance changed.
    void refresh(double newTarget, double newTolerance);

    // Paints the whole view, `width` × `height` points, at `scale` device pixels per point, in
    // the colours of `surface`: dark as in the window, or light for a page.
    void draw(platform::Canvas& canvas, double width, double height, double scale,
              Surface surface = Surface::screen) const;

    // A time on the axis: "m:ss", or "h:mm:ss" from an hour on.
    static std::string clockText(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The lowest and highest measured readings of a stretch of points; low > high for none.
    struct Extent {
        float low = std::numeric_limits<float>::infinity();
        float high = -std::numeric_limits<float>::infinity();
        void add(float reading);
        void add(const Extent& other);
        bool any() const { return low <= high; }
    };
    // The extents of each run of `summarised` points, kept as points come, so a column of an
    // eight-hour history reads a few dozen summaries rather than thousands of points.
    static constexpr int64_t summarised = 32;
    struct Summary {
        Extent momentary, shortTerm;
        float lastMomentary = 0, lastShortTerm = 0;  // its last point's, for the join to the next column
    };

    void append(const HistoryPoint* first, int64_t count);

    std::vector<HistoryPoint> held;
    std::vector<Summary> summaries;
    Extent measured;  // of every point held, momentary and short-term
    std::shared_ptr<MeterEngine> meter;
    int64_t measurement = -1;
    std::vector<HistoryPoint> incoming;  // reused from refresh to refresh
};
