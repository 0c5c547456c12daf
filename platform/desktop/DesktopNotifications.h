#pragma once

#include <memory>
#include <string>

class QDBusConnection;

namespace platform {

// Notifications on the desktop, through the freedesktop notification service on the session
// bus (org.freedesktop.Notifications.Notify). Sent and not waited for: where there is no session
// bus, or no such service on it, nothing shows and nothing is said. Texts are plain: a body
// shows as it is written, also where the service reads markup in bodies. Each carries the
// meter's icon (the icon its desktop entry names, as `app_icon`) and its desktop entry (the
// "desktop-entry" hint), so the desktop shows and groups it as the meter's, and its urgency
// (the "urgency" hint). Told on the main thread, which runs the event loop the service's
// answers arrive on.
class DesktopNotifications {
public:
    // The freedesktop notification service's urgency levels: a critical notification stays until
    // the user dismisses it.
    enum class Urgency : unsigned char { low = 0, normal = 1, critical = 2 };

    // The icon's name in the icon theme, as the desktop entry's Icon= has it; also the entry's
    // own name.
    static constexpr const char* iconName = "com.quenfold.sonvale";

    virtual ~DesktopNotifications() = default;
    virtual void notify(const std::string& summary, const std::string& body, Urgency urgency) = 0;
};

// The session bus's notification service.
std::shared_ptr<DesktopNotifications> sessionNotifications();
// The notification service on `bus`.
std::shared_ptr<DesktopNotifications> busNotifications(const QDBusConnection& bus);

}  // namespace platform
