#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/Canvas.h"
#include "Views/Readings.h"

// The results of measuring files: a row per file (its name, integrated loudness, range, true
// peak, maximum momentary and short-term loudness, duration; or why it could not be measured)
// and, while files are measured, a progress bar. Draws only from its fields; a click on a row
// runs onSelect with its index.
class AnalysisView : public QWidget {
public:
    struct Row {
        std::string name;
        std::string error;  // empty when measured
        bool done = false;
        double integrated = 0, range = 0, truePeak = 0, maxMomentary = 0, maxShortTerm = 0, duration = 0;
    };

    explicit AnalysisView(QWidget* parent = nullptr);

    std::vector<Row> rows;
    int selected = -1;
    double target = Readings::defaultTarget;
    double tolerance = Readings::defaultTolerance;  // on target within it, LU either side
    double ceiling = Readings::defaultCeiling;
    // 0..1 of all the files, while measuring; < 0 when nothing is being measured.
    double progress = -1.0;
    std::function<void(int row)> onSelect;

    static constexpr double rowHeight = 18;
    static constexpr double rowsTop = 44;

    void draw(platform::Canvas& canvas, double width, double height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
