#pragma once

#include <QWidget>

#include <limits>

#include "engine/LoudnessSnapshot.h"

namespace platform {
class Canvas;
}

// The one-line readout of the strip: integrated loudness large, then short-term,
// momentary and true peak, each a letter label and its coloured value, on black.
class TouchBarLoudnessView : public QWidget {
public:
    explicit TouchBarLoudnessView(QWidget* parent = nullptr);

    LoudnessSnapshot snap{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 0.0, -std::numeric_limits<double>::infinity(), 0.0};
    double target = -14.0;

    // Takes new readings; repaints when they change (at hop ends at most).
    void setReadings(const LoudnessSnapshot& readings, double target);
    void draw(platform::Canvas& canvas, double width, double height);
    QSize sizeHint() const override { return {250, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
