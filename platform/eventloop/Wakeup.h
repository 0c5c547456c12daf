#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace platform {

// Runs `action` on the main thread soon after `wake` is called from any thread. `wake` neither
// blocks nor allocates, so an audio thread may call it; several wakes before the main thread
// gets to them run `action` once.
class Wakeup {
public:
    explicit Wakeup(std::function<void()> action);
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void wake();

private:
    void drain();

    int counter = -1;  // an eventfd: a write makes it readable for the main loop
    std::function<void()> action;
    std::unique_ptr<QSocketNotifier> notifier;
};

}  // namespace platform
