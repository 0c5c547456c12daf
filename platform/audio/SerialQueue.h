#pragma once

#include <string>

namespace platform {

enum class QualityOfService {
    userInteractive,  // audio: the thread's priority is raised where the system allows
    utility,
};

// A serial queue for audio callbacks: whatever runs on it runs on one dedicated thread
// that carries the queue's label as its name, so callbacks never overlap.
class SerialQueue {
public:
    SerialQueue(std::string label, QualityOfService qos) : label_(std::move(label)), qos_(qos) {}
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    QualityOfService qos() const { return qos_; }

private:
    std::string label_;
    QualityOfService qos_;
};

}  // namespace platform
