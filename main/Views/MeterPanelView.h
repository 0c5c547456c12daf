#pragma once

#include <QWidget>

#include <functional>
#include <limits>
#include <string>

#include "engine/LoudnessSnapshot.h"
#include "platform/ui/Canvas.h"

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

    // Takes new readings and repaints only what they change on screen: the numbers when a
    // shown value or its colour changes (at most once a hop), each level bar when its length
    // or colour does.
    void setReadings(const LoudnessSnapshot& readings, double target, double peakL, double peakR);
    void setSourceName(const std::string& line);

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

private:
    // What the numbers look like: equal faces draw the same pixels.
    struct Face {
        std::string values[5];
        platform::Rgba colours[4];
        std::string targetCaption;
        bool operator==(const Face&) const = default;
    };
    // What a level bar looks like: its length in device pixels and its colour.
    struct BarFace {
        int length = -1;
        platform::Rgba colour;
        bool operator==(const BarFace&) const = default;
    };
    Face face() const;
    BarFace barFace(double level) const;
    platform::Rect barRect(int index) const;  // 0 left, 1 right: the whole track

    Face shownFace;
    BarFace shownBars[2];
};
