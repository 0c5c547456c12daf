#pragma once

#include <string>
#include <vector>

#include "platform/desktop/DesktopNotifications.h"

// Keeps the notifications sent, summary, body and urgency, instead of showing them.
class RecordingNotifications : public platform::DesktopNotifications {
public:
    struct Sent {
        std::string summary, body;
        Urgency urgency;
    };

    void notify(const std::string& summary, const std::string& body, Urgency urgency) override
    {
        sent.push_back({summary, body, urgency});
    }

    std::vector<Sent> sent;
};
