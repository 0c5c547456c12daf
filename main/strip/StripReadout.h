#pragma once

#include <QWidget>

#include <limits>
#include <span>
#include <string>
#include <vector>

#include "Views/Readings.h"
#include "engine/LoudnessMaxima.h"
#include "engine/LoudnessSnapshot.h"

namespace platform {
class Canvas;
}

// The one-line readout of the strip: integrated loudness large, a "PAUSED" badge while the
// measurement is paused, the time it integrates (h:mm:ss, small, in grey), then short-term,
// momentary, true peak and the maximum momentary loudness, each a letter label and its coloured
// value, on black, and last the target aimed at, in LUFS whichever unit the readings are in (it
// is what LU are counted from). Loudness reads in LUFS or in LU from the target (marked by an
// "LU" after the integrated value); colours follow the reading's zone against the target and its
// tolerance (TargetZone.h). A reading an alarm is raised for flashes until the alarm is seen:
// true peak and loudness over their limits in red, the rest in amber; a click on the readout
// while one flashes says it was seen. With several meters, the integrated loudness of each after
// the first follows the first's, small, by its number: "2 -23.0", read and coloured against that
// meter's own target.
class StripReadout : public QWidget {
    Q_OBJECT

public:
    // Wide enough for every item, the time and the target included, with the widest readings in
    // the desktop font (measured: 582 points paused and relative, at 99:59:59 and a -23.5 target).
    static constexpr int preferredWidth = 586;

    explicit StripReadout(QWidget* parent = nullptr);

    LoudnessSnapshot snap{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 0.0, -std::numeric_limits<double>::infinity(), 0.0};
    double target = Readings::defaultTarget;
    double tolerance = Readings::defaultTolerance;  // on target within it, LU either side
    double ceiling = Readings::defaultCeiling;
    LoudnessMaxima maxima{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    bool paused = false;
    bool relative = false;
    double measuredSeconds = 0.0;  // of programme since the reset
    std::string notice;  // in the readings' place while there is one
    AlarmMarks flashing;  // the alarms whose readings flash
    // What it shows of a meter after the first: its integrated loudness and the target it is
    // judged by, which may not be the first's.
    struct Other {
        double integrated;
        double target;
        double tolerance;
        bool operator==(const Other&) const = default;
    };
    std::vector<Other> others;  // the meters after the first, in turn
    bool flashLit = false;

    // Takes new readings; repaints when what it shows of them changes (at hop ends at most,
    // or when the user pauses or switches the unit).
    void setReadings(const Readings& readings);
    // The further meters' readings, in turn; repaints when what it shows of them changes.
    void setOthers(std::span<const Readings> meters);
    // Items run left to right by their measured widths; one that would not fit whole in
    // `width` is left out, and so is every item after it.
    void draw(platform::Canvas& canvas, double width, double height);
    QSize sizeHint() const override { return {preferredWidth, 30}; }

signals:
    // Clicked while a reading flashes: the user has seen the alarm. A click otherwise is the
    // strip's (the start of a drag).
    void alarmsSeen();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
