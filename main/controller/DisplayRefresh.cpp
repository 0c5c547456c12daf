#include "controller/DisplayRefresh.h"

#include <algorithm>

#include "capture/MeterAudioSource.h"
#include "controller/QuietRefresh.h"
#include "platform/eventloop/RepeatingTimer.h"

DisplayRefresh::DisplayRefresh(std::shared_ptr<MeterEngine> meter, std::function<void()> tick)
    : repeating(std::make_unique<platform::RepeatingTimer>(trayInterval, tick)),
      quiet(std::make_unique<QuietRefresh>(std::move(meter), tick))  // sound after a rest: shown at once
{
}

DisplayRefresh::~DisplayRefresh() = default;

void DisplayRefresh::start()
{
    update();
    repeating->start();
}

double DisplayRefresh::interval() const
{
    const OnScreen shown = onScreen ? onScreen() : OnScreen{};
    if (shown.window)
        return windowInterval;
    return shown.strip ? stripInterval : trayInterval;
}

void DisplayRefresh::update()
{
    const double needed = interval();
    repeating->setInterval(quiet->resting() ? std::max(needed, trayInterval) : needed);
    // Audio comes in hundredths of a second while the window shows it, in time for each of the
    // strip's frames while only the strip does, and a tenth of a second at a time for the tray
    // alone: the capture wakes as seldom as what is on screen allows.
    if (setDeliveryInterval)
        setDeliveryInterval(needed <= windowInterval  ? MeterAudioSource::startingDelivery
                            : needed <= stripInterval ? stripDelivery
                                                      : relaxedDelivery);
}

void DisplayRefresh::wake(double now)
{
    if (!quiet->resting())
        return;
    quiet->stir(now);
    update();
}

void DisplayRefresh::refreshed(double now, bool changed)
{
    quiet->refreshed(now, changed);
    update();
}

void DisplayRefresh::listenTo(std::shared_ptr<MeterEngine> another)
{
    quiet->listenTo(std::move(another));
}

void DisplayRefresh::forget(const std::shared_ptr<MeterEngine>& another)
{
    quiet->forget(another);
}
