#include "controller/QuietRefresh.h"

#include "engine/MeterEngine.h"

QuietRefresh::QuietRefresh(std::shared_ptr<MeterEngine> engine) : wakeup([this] { heard(); })
{
    listenTo(std::move(engine));
}

QuietRefresh::~QuietRefresh()
{
    for (const auto& meter : meters)
        meter->setSoundListener({});
}

void QuietRefresh::listenTo(std::shared_ptr<MeterEngine> another)
{
    // Each engine's audio thread may wake it: the wake-up takes writes from any thread.
    another->setSoundListener([this] { wakeup.wake(); });
    if (rests)
        another->listenForSound();
    meters.push_back(std::move(another));
}

void QuietRefresh::forget(const std::shared_ptr<MeterEngine>& another)
{
    another->setSoundListener({});
    std::erase(meters, another);
}

void QuietRefresh::refreshed(double now, bool changed)
{
    if (changed || soundCame) {  // sound may show only a few refreshes after it is heard
        soundCame = false;
        stir(now);
        return;
    }
    if (!rests && now - quietSince >= settle) {
        rests = true;
        for (const auto& meter : meters)
            meter->listenForSound();
    }
}

void QuietRefresh::stir(double now)
{
    quietSince = now;
    rests = false;
}

void QuietRefresh::heard()
{
    rests = false;
    soundCame = true;
    emit soundArrived();
}
