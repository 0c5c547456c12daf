#pragma once

#include <memory>
#include <string>

namespace platform {

// Notifications on the desktop, through the freedesktop notification service on the session
// bus (org.freedesktop.Notifications.Notify). Sent and not waited for: where there is no session
// bus, or no such service on it, nothing shows and nothing is said.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    virtual void notify(const std::string& summary, const std::string& body) = 0;
};

// The session bus's notification service.
std::shared_ptr<DesktopNotifications> sessionNotifications();

}  // namespace platform
