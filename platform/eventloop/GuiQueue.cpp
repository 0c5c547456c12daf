#include "platform/eventloop/GuiQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <cmath>

namespace platform {

void GuiQueue::async(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void GuiQueue::asyncAfter(double seconds, std::function<void()> work)
{
    const int ms = std::isfinite(seconds) && seconds > 0 ? static_cast<int>(std::lround(seconds * 1000.0)) : 0;
    // The timer must start on the thread whose event loop fires it: the main one.
    async([ms, work = std::move(work)]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(), std::move(work));
    });
}

}  // namespace platform
