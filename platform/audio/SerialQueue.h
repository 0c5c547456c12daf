#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

enum class QualityOfService {
    userInteractive,  // audio: the thread's priority is raised where the system allows
    utility,
};

// A serial queue for audio callbacks: whatever runs on it runs on one dedicated thread
// that carries the queue's label as its name, so callbacks never overlap, also when several
// IO procs share the queue.
class SerialQueue {
public:
    // The thread the audio layer runs the queue's callbacks on, made by the layer when the
    // first IO proc is created on the queue and kept by the IO procs that use it.
    class Thread {
    public:
        virtual ~Thread() = default;
        // Runs `work` on the calling thread while none of the queue's callbacks runs.
        virtual void exclusive(const std::function<void()>& work) = 0;
    };

    SerialQueue(std::string label, QualityOfService qos) : label_(std::move(label)), qos_(qos) {}
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    QualityOfService qos() const { return qos_; }

    // Runs `work` now, on the calling thread, as if it ran on the queue: a callback that is
    // running finishes first, and none starts before `work` returns. Not from a callback of
    // the queue itself. With no thread (no IO proc yet, or none left) it simply runs.
    void sync(const std::function<void()>& work)
    {
        if (const std::shared_ptr<Thread> running = thread())
            running->exclusive(work);
        else
            work();
    }

    // The layer's side.
    std::shared_ptr<Thread> thread() const
    {
        std::lock_guard guard(mutex_);
        return thread_.lock();
    }
    void setThread(const std::shared_ptr<Thread>& thread)
    {
        std::lock_guard guard(mutex_);
        thread_ = thread;
    }

private:
    std::string label_;
    QualityOfService qos_;
    mutable std::mutex mutex_;
    std::weak_ptr<Thread> thread_;
};

}  // namespace platform
