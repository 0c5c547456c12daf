#pragma once

#include <memory>
#include <string>

class QDBusConnection;

namespace platform {

// Notifications on the desktop, through the freedesktop notification service on the session
// bus (org.freedesktop.Notifications.Notify). Sent and not waited for: where there is no session
// bus, or no such service on it, nothing shows and nothing is said. Texts are plain: a body
// shows as it is written, also where the service reads markup in bodies. Told on the main
// thread, which runs the event loop the service's answers arrive on.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    virtual void notify(const std::string& summary, const std::string& body) = 0;
};

// The session bus's notification service.
std::shared_ptr<DesktopNotifications> sessionNotifications();
// The notification service on `bus`.
std::shared_ptr<DesktopNotifications> busNotifications(const QDBusConnection& bus);

}  // namespace platform
