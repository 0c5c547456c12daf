#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/DesktopNotifications.h"

// Keeps the notifications sent, summary and body, instead of showing them.
class RecordingNotifications : public platform::DesktopNotifications {
public:
    void notify(const std::string& summary, const std::string& body) override { sent.emplace_back(summary, body); }

    std::vector<std::pair<std::string, std::string>> sent;
};
