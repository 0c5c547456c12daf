#pragma once

#include <QObject>

#include <functional>
#include <memory>

class MeterEngine;
class QuietRefresh;
namespace platform {
class RepeatingTimer;
}

// The refresh loop's pace and the capture's with it. The refresh runs as fast as what is on
// screen needs: the window's waveform and bars move smoothly at 60 Hz, the strip at 30 Hz;
// the tray's reading and the source's watchdog are content with four times a second. While
// nothing shown changes it rests at the tray's pace, and sound wakes it at once. Audio is
// delivered as often as the pace needs it. Main thread only.
class DisplayRefresh : public QObject {
    Q_OBJECT

public:
    static constexpr double windowInterval = 1.0 / 60.0;
    static constexpr double stripInterval = 1.0 / 30.0;
    static constexpr double trayInterval = 0.25;
    static constexpr double stripDelivery = 0.03;
    static constexpr double relaxedDelivery = 0.1;

    struct OnScreen {
        bool window = false;  // shown, or about to be: not hidden, not minimised
        bool strip = false;
    };

    // Paces the refresh of `meter`'s displays (and of further meters', see listenTo).
    explicit DisplayRefresh(std::shared_ptr<MeterEngine> meter);
    ~DisplayRefresh() override;
    DisplayRefresh(const DisplayRefresh&) = delete;
    DisplayRefresh& operator=(const DisplayRefresh&) = delete;

    // What is on screen now: asked as the pace is set.
    std::function<OnScreen()> onScreen;

    void start();
    // The interval what is on screen needs, resting or not.
    double interval() const;
    // Sets the pace for what is on screen now: after each tick, and when a display comes or goes.
    void update();
    // Something other than sound changed what is shown (a reset, a pause): full pace again.
    void wake(double now);
    // After each tick, at media time `now`: whether anything shown changed.
    void refreshed(double now, bool changed);
    // Another meter's sound wakes the rest too (see QuietRefresh), until forgotten.
    void listenTo(std::shared_ptr<MeterEngine> another);
    void forget(const std::shared_ptr<MeterEngine>& another);

    const platform::RepeatingTimer& timer() const { return *repeating; }

signals:
    // A refresh is due; it reports back through `refreshed`.
    void due();
    // The pace was set: the capture should hand over audio every `seconds`.
    void deliveryIntervalSet(double seconds);

private:
    std::unique_ptr<platform::RepeatingTimer> repeating;
    std::unique_ptr<QuietRefresh> quiet;
};
