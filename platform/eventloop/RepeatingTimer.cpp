#include "platform/eventloop/RepeatingTimer.h"

#include <algorithm>
#include <cmath>

namespace platform {

RepeatingTimer::RepeatingTimer(double seconds, std::function<void()> fn) : interval(seconds), action(std::move(fn))
{
    shot.setSingleShot(true);
    shot.setTimerType(Qt::PreciseTimer);
    QObject::connect(&shot, &QTimer::timeout, this, [this] { fire(); });
}

void RepeatingTimer::start()
{
    started = std::chrono::steady_clock::now();
    fired = 0;
    scheduleNext();
}

void RepeatingTimer::stop()
{
    shot.stop();
}

void RepeatingTimer::setInterval(double seconds)
{
    if (seconds == interval)
        return;
    interval = seconds;
    if (isActive())
        start();
}

void RepeatingTimer::fire()
{
    ++fired;
    scheduleNext();  // before the action, so a slow action does not push the schedule
    if (action)
        action();
}

void RepeatingTimer::scheduleNext()
{
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - started).count();
    // After a stall (a suspended machine), skip the missed ticks rather than race through them.
    fired = std::max(fired, static_cast<long long>(std::floor(elapsed / interval)));
    const double due = static_cast<double>(fired + 1) * interval - elapsed;
    shot.start(std::max(0, static_cast<int>(std::lround(due * 1000.0))));
}

}  // namespace platform
