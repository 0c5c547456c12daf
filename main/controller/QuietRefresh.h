#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/eventloop/Wakeup.h"

class MeterEngine;

// Lets the screen's refresh rest while nothing it shows changes (digital silence, or an output
// asleep) and brings it back the moment sound arrives. After half a second of refreshes that
// changed nothing it rests and asks the engine to tell it of the next sound; the engine's audio
// thread then wakes the main thread, which runs `onSound` at once, well within a screen frame
// of the sound being metered.
class QuietRefresh {
public:
    static constexpr double settle = 0.5;  // seconds of unchanging refreshes before resting

    QuietRefresh(std::shared_ptr<MeterEngine> meter, std::function<void()> onSound);
    ~QuietRefresh();  // the engine calls no more
    QuietRefresh(const QuietRefresh&) = delete;
    QuietRefresh& operator=(const QuietRefresh&) = delete;

    // After each refresh, at media time `now`: whether anything shown changed.
    void refreshed(double now, bool changed);
    // Whether the refresh may run at its resting rate.
    bool resting() const { return rests; }
    // Something other than sound changes what is shown (a reset, a pause): full rate again.
    void stir(double now);
    // Sound on another meter's engine wakes it too, until it is forgotten (before its capture
    // starts, and after it stopped).
    void listenTo(std::shared_ptr<MeterEngine> another);
    void forget(const std::shared_ptr<MeterEngine>& another);

private:
    void heard();

    std::vector<std::shared_ptr<MeterEngine>> meters;  // the first given, then the others
    std::function<void()> onSound;
    platform::Wakeup wakeup;
    double quietSince = 0.0;
    bool rests = false;
    bool soundCame = false;  // heard since the last refresh
};
