#pragma once

#include <mutex>

// The engine's one lock: non-recursive, released by the thread that took it.
// Satisfies BasicLockable, so std::lock_guard works with it.
class UnfairLock {
public:
    UnfairLock() = default;
    UnfairLock(const UnfairLock&) = delete;
    UnfairLock& operator=(const UnfairLock&) = delete;

    void lock() { p.lock(); }
    void unlock() { p.unlock(); }

private:
    std::mutex p;
};
