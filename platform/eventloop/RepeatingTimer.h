#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace platform {

// Fires `action` on the main thread every `interval` seconds on average, also while a
// menu is open or a window is dragged. Qt's timers count whole milliseconds, so each shot
// is aimed at the next multiple of the interval since the start: 60 a second stays 60.
class RepeatingTimer : public QObject {
public:
    RepeatingTimer(double interval, std::function<void()> action);
    void start();
    void stop();
    // From now on every `seconds`; the next shot comes one new interval from now.
    void setInterval(double seconds);
    double currentInterval() const { return interval; }
    bool isActive() const { return shot.isActive(); }

private:
    void fire();
    void scheduleNext();

    double interval;
    std::function<void()> action;
    QTimer shot;
    std::chrono::steady_clock::time_point started;
    long long fired = 0;
};

}  // namespace platform
