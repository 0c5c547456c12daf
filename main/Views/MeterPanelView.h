#pragma once

#include <QWidget>

#include <functional>
#include <limits>
#include <string>

#include "engine/LoudnessSnapshot.h"

namespace platform {
class Canvas;
}

// The numeric side panel: integrated loudness large with the target beside its caption,
// rows for short-term, momentary, range and true peak, the two channel level bars, the
// source line and the "click = reset" hint. Draws only from its fields; a click anywhere
// runs onClick.
class MeterPanelView : public QWidget {
public:
    explicit MeterPanelView(QWidget* parent = nullptr);

    LoudnessSnapshot snap{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 0.0, -std::numeric_limits<double>::infinity(), 0.0};
    double target = -14.0;
    std::string targetName = "Streaming";  // not drawn
    double peakL = -100.0;                 // dBFS, the controller's peak holds
    double peakR = -100.0;
    std::string sourceName;
    std::function<void()> onClick;

    // Paints the whole panel, `width` × `height` points.
    void draw(platform::Canvas& canvas, double width, double height);
    void mouseDown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
