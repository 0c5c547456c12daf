#pragma once

#include <QWidget>

#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "Views/Readings.h"
#include "engine/LoudnessMaxima.h"
#include "engine/LoudnessSnapshot.h"
#include "platform/desktop/Canvas.h"

namespace platform {
class Canvas;
}

// The numeric side panel: integrated loudness large with the target beside its caption and
// the peak to loudness ratio at its right, rows for short-term, momentary, range and true
// peak, the channels' level bars (the stereo pair, or each channel of a surround programme,
// labelled), a line with the maximum short-term and momentary
// loudness, the source line and the time measured (h:mm:ss). While the measurement is paused a
// "PAUSED" badge stands beside the integrated caption; until the range is stable its row is
// dimmed and says so. While nothing is measured, the state's notice takes the headline's place
// (in as many lines as it needs, up to two) with the integrated loudness smaller under it.
// Loudness reads in LUFS or in LU from the target; colours always follow the reading's zone
// against the target and its tolerance (TargetZone.h). Draws only from its fields. A click
// only focuses: a double-click asks to reset (resetAsked).
//
// The layout is made for naturalWidth × naturalHeight points. A larger panel draws it larger,
// by as much as both sides allow; a shorter one drops the maxima line first, then the level
// bars, and keeps the readings and the source line.
class MeterPanelView : public QWidget {
public:
    static constexpr double naturalWidth = 200;
    static constexpr double naturalHeight = 230;

    explicit MeterPanelView(QWidget* parent = nullptr);

    // How many times its natural size a panel `width` × `height` points draws the layout: never
    // under 1.
    static double zoomFor(double width, double height);

    // Takes new readings and repaints only what they change on screen: the numbers when a
    // shown value, its colour or unit, the pause or the range's stability changes (at most
    // once a hop, or when the user switches), the maxima line when a maximum does, each level
    // bar when its length or colour does.
    void setReadings(const Readings& readings, double peakL, double peakR);
    // The same with each channel's level, dBFS, in the order of the channels set, and where
    // each channel's peak-hold marker stands (none: at the floor): one (a mono source) shows on
    // both bars of the pair.
    void setReadings(const Readings& readings, std::span<const double> levels, std::span<const double> markers = {});
    // The channels the level bars stand for, by label ("L", "R", "C", "LFE", "Ls", "Rs", ...):
    // up to two are the stereo pair of bars; more have a bar each. Repaints all when they change.
    void setChannels(std::vector<std::string> labels);
    void setSourceName(const std::string& line);

    LoudnessSnapshot snap{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 0.0, -std::numeric_limits<double>::infinity(), 0.0};
    double target = Readings::defaultTarget;
    double tolerance = Readings::defaultTolerance;  // on target within it, LU either side
    double ceiling = Readings::defaultCeiling;
    LoudnessMaxima maxima{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    bool paused = false;
    bool rangeStable = false;  // a fresh measurement's range is not
    bool relative = false;
    double measuredSeconds = 0.0;  // of programme since the reset
    std::string notice;  // in the headline's place while there is one
    // Marked at the left of their readings while raised: the true peak and loudness over their
    // limits in red, too quiet and the source down in amber.
    AlarmMarks alarms;
    std::string targetName = "Streaming";  // not drawn
    double peakL = -100.0;                 // dBFS, the controller's peak holds
    double peakR = -100.0;
    double markerL = -100.0;  // the peak-hold markers, dBFS
    double markerR = -100.0;
    std::vector<std::string> channelLabels;  // more than two: a surround programme's, a bar each
    std::vector<double> channelLevels;       // theirs, dBFS
    std::vector<double> channelMarkers;
    std::string sourceName;
    std::function<void()> onReset;

    // More than this much measured is not thrown away by a double-click without asking.
    static constexpr double resetUnaskedSeconds = 60.0;
    // The user asked to reset (a double-click): onReset runs at once for a short measurement;
    // a longer one is reset only once the user says yes in the question this opens.
    void resetAsked();

    // Paints the whole panel, `width` × `height` points.
    void draw(platform::Canvas& canvas, double width, double height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // What the numbers look like: equal faces draw the same pixels.
    struct Face {
        std::string values[5];
        platform::Rgba colours[4];
        std::string targetCaption;
        std::string unit;  // of the loudness readings
        std::string ratio; // the peak to loudness ratio; empty while there is none
        bool paused = false;
        bool rangeStable = false;
        std::string notice;
        bool clipped = false;
        AlarmMarks alarms;
        std::string duration;
        bool operator==(const Face&) const = default;
    };
    // What the maxima line looks like.
    struct MaximaFace {
        std::string values[2];  // short-term, momentary
        platform::Rgba colours[2];
        std::string unit;
        bool operator==(const MaximaFace&) const = default;
    };
    // What a level bar looks like: its length in device pixels and its colour.
    struct BarFace {
        int length = -1;
        int marker = -1;  // where its peak-hold marker stands, device pixels; -1 for none
        platform::Rgba colour;
        bool operator==(const BarFace&) const = default;
    };
    void drawLayout(platform::Canvas& canvas, double width, double height);
    double zoom() const;
    double layoutWidth() const;  // the panel's width in the layout's points
    // Repaints a rectangle of the layout, wherever the zoom puts it.
    void updateLayoutRect(const platform::Rect& rect);
    Face face() const;
    void updateNumbers(const Face& was, const Face& now);
    MaximaFace maximaFace() const;
    BarFace barFace(size_t index) const;
    bool surround() const;
    size_t barCount() const;
    double barLevel(size_t index) const;
    double barMarker(size_t index) const;
    std::string barLabel(size_t index) const;
    // In the layout's points, bar 0 the first channel's (left).
    platform::Rect barRect(size_t index) const;    // the whole track
    platform::Rect latchRect(size_t index) const;  // the clip latch at the end of its row
    // The true peak went over the ceiling since the reset: the clip latch is lit.
    bool clipped() const;
    std::string loudness(double value) const;  // in the unit chosen

    Face shownFace;
    MaximaFace shownMaxima;
    std::vector<BarFace> shownBars = std::vector<BarFace>(2);
};
