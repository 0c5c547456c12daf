/*
 * Turns writes to an eventfd into calls of the action on the event loop of the constructing
 * thread: the write makes the descriptor readable, the notifier reports it, and the handler
 * empties the counter before acting.
 */
#include "platform/eventloop/Wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace platform {

Wakeup::Wakeup(std::function<void()> work) : action(std::move(work))
{
    counter = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (counter < 0)
        throw std::runtime_error("no eventfd for waking the main thread");
    notifier = std::make_unique<QSocketNotifier>(counter, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
}

Wakeup::~Wakeup()
{
    // Before the close, so no notifier is left watching a closed descriptor.
    notifier.reset();
    ::close(counter);
}

void Wakeup::wake()
{
    const uint64_t one = 1;
    // Only a counter at its limit refuses the write, and then a wake is pending anyway.
    [[maybe_unused]] const ssize_t written = ::write(counter, &one, sizeof one);
}

void Wakeup::drain()
{
    uint64_t wakes = 0;
    // The read resets the counter: three wakes read as 3, and act once.
    if (::read(counter, &wakes, sizeof wakes) == static_cast<ssize_t>(sizeof wakes) && wakes > 0 && action)
        action();
}

}  // namespace platform
