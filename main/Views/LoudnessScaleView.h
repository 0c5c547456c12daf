#pragma once

#include <QWidget>

#include <limits>
#include <string>
#include <vector>

#include "Views/Readings.h"
#include "platform/desktop/Canvas.h"

// The momentary and short-term loudness as two upright bars on one of the two EBU scales
// around the target: +9 (18 LU under the target to 9 over it, marked every 3 LU) or +18 (36
// under to 18 over, every 6 LU). The marks read in LU from the target or in LUFS, as the
// readings do; the target is a line across both bars, and the loudness range's low and high
// bounds a bracket beside the short-term bar, once there is a range. A reading beyond the
// scale fills its bar or leaves it empty. Draws only from its fields.
class LoudnessScaleView : public QWidget {
public:
    static constexpr double naturalWidth = 58;

    enum class Range { ebu9, ebu18 };

    explicit LoudnessScaleView(QWidget* parent = nullptr);

    // The scale's extent, LU from the target: below it and above it.
    static double below(Range range) { return range == Range::ebu9 ? 18.0 : 36.0; }
    static double above(Range range) { return range == Range::ebu9 ? 9.0 : 18.0; }
    static double markStep(Range range) { return range == Range::ebu9 ? 3.0 : 6.0; }

    // Where the scale lies in a view `height` points tall: the top and bottom of its bars.
    static double scaleTop() { return 18; }
    static double scaleBottom(double height) { return height - 18; }
    // The height of a loudness on it (LUFS), held to the scale's ends.
    double y(double lufs, double height) const;
    // Where each bar lies, across.
    struct Column {
        double x, width;
    };
    static constexpr double labelsEnd = 27;  // the marks' labels end here, right-aligned
    static constexpr Column momentaryBar{30, 8};
    static constexpr Column shortTermBar{40, 8};
    static constexpr Column rangeBracket{50, 3};

    // Takes new readings and repaints when what it shows changed.
    void setReadings(const Readings& readings);
    void setRange(Range range);

    double momentary = -std::numeric_limits<double>::infinity();
    double shortTerm = -std::numeric_limits<double>::infinity();
    double rangeLow = -std::numeric_limits<double>::infinity();  // no range while either is none
    double rangeHigh = -std::numeric_limits<double>::infinity();
    double target = Readings::defaultTarget;
    double tolerance = Readings::defaultTolerance;
    bool relative = false;
    Range range = Range::ebu9;

    // Paints the whole view, `width` × `height` points.
    void draw(platform::Canvas& canvas, double width, double height) const;

    // The marks' labels, top to bottom, as drawn.
    std::vector<std::string> markLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> marks() const;  // LU from the target, top to bottom
};
