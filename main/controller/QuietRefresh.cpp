#include "controller/QuietRefresh.h"

#include "engine/MeterEngine.h"

QuietRefresh::QuietRefresh(std::shared_ptr<MeterEngine> engine, std::function<void()> sound)
    : meter(std::move(engine)), onSound(std::move(sound)), wakeup([this] { heard(); })
{
    meter->setSoundListener([this] { wakeup.wake(); });
}

QuietRefresh::~QuietRefresh()
{
    meter->setSoundListener({});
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
    if (onSound)
        onSound();
}
