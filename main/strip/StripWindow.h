#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <span>
#include <vector>

#include "strip/StripPlacement.h"

class MeterEngine;
class QMenu;
class QPushButton;
class QScreen;
class StripReadout;
class WaveformView;
struct Readings;

// The strip: a borderless dock-type window, 30 pixels tall, above every application, on every
// desktop, never taking the keyboard, centred along the bottom or the top edge of a screen's
// work area. It holds a compact waveform of the first meter, its one-line readout, a reset
// button and, at its right end, a button that hides it.
//
// It follows the work area: a panel that comes, moves or goes, a new resolution, a screen
// added or removed move it at once, never over a panel (StripPlacement decides where). Dragged,
// it follows the mouse and settles along the nearer edge of the screen it is dropped on; a
// right click opens its menu. It tells what the user did with it and changes nothing else.
class StripWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr double frameInterval = 1.0 / 30.0;  // its own pace, whatever the refresh's
    static constexpr double waveformSeconds = 3.0;       // the compact waveform's span

    explicit StripWindow(std::shared_ptr<MeterEngine> meter);
    ~StripWindow() override;

    // Stands there from now on; of the primary screen while there is none by the name.
    void setPlace(const StripPlace& place);
    const StripPlace& place() const { return placed; }
    // The screen it stands on now.
    QScreen* placedScreen() const;
    // What a right click opens; the strip does not own it.
    void setMenu(QMenu* menu);

    // One refresh tick at media time `now`, with `slack` seconds early still counting as on
    // time (half the refresh's own interval, so a 60 Hz refresh serves every other tick).
    // `others`: the readings of the meters after the first. Nothing while hidden. Whether
    // anything shown changed.
    bool refresh(double now, double slack, const Readings& readings, std::span<const Readings> others = {});

    WaveformView& waveform() const { return *wave; }
    StripReadout& readout() const { return *readings; }
    QPushButton& resetButton() const { return *reset; }
    QPushButton& hideButton() const { return *hider; }

    // The screens as the placement sees them, the primary first.
    static std::vector<StripScreen> screens();

signals:
    // Dropped by the user along an edge of the screen by that name.
    void moved(StripEdge edge, const QString& screen);
    void resetClicked();
    void hideClicked();
    // Its readout was clicked while a reading flashed for an alarm: the user has seen it.
    void alarmsSeen();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeNow();
    // Places it again once the events of a change have all come (a screen going sends several).
    void placeSoon();
    void watch(QScreen* screen);

    WaveformView* wave;
    StripReadout* readings;
    QPushButton* reset;
    QPushButton* hider;
    StripPlace placed;
    QPointer<QMenu> menu;
    double refreshedAt = -1e9;
    QPoint grabbedAt;  // where in the strip the mouse took it, while a left button is down
    bool pressed = false;
    bool dragging = false;
    bool placing = false;  // a placement is due
};
