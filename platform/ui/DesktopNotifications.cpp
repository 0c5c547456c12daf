#include "platform/ui/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace platform {

namespace {

class SessionNotifications : public DesktopNotifications {
public:
    void notify(const std::string& summary, const std::string& body) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                          "org.freedesktop.Notifications", "Notify");
        // Application, no notification replaced, no icon, the texts, no actions, no hints, and
        // the server's own time on screen.
        call << QString("Sonvale") << 0u << QString() << QString::fromStdString(summary) << QString::fromStdString(body)
             << QStringList() << QVariantMap() << -1;
        bus.send(call);  // the reply, or the error of a bus without the service, is not waited for
    }
};

}  // namespace

std::shared_ptr<DesktopNotifications> sessionNotifications()
{
    return std::make_shared<SessionNotifications>();
}

}  // namespace platform
