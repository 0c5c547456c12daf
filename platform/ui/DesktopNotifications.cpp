#include "platform/ui/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace platform {

namespace {

QDBusMessage notificationCall(const QString& method)
{
    return QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                          "org.freedesktop.Notifications", method);
}

class BusNotifications : public DesktopNotifications {
public:
    explicit BusNotifications(const QDBusConnection& bus) : bus(bus) {}

    // A body is markup to a service that says it reads markup ("body-markup"), and a name in
    // it may hold anything: the body is then escaped, so that it shows as the text it is. The
    // service is asked each time, as another may have taken its place since.
    void notify(const std::string& summary, const std::string& body) override
    {
        if (!bus.isConnected())
            return;
        auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(notificationCall("GetCapabilities")));
        QObject::connect(asked, &QDBusPendingCallWatcher::finished, asked,
                         [bus = bus, summary = QString::fromStdString(summary),
                          body = QString::fromStdString(body)](QDBusPendingCallWatcher* answer) {
                             answer->deleteLater();
                             const QDBusPendingReply<QStringList> capabilities = *answer;
                             if (capabilities.isError())
                                 return;  // no service on the bus: nothing shows
                             const bool markup = capabilities.value().contains("body-markup");
                             QDBusMessage call = notificationCall("Notify");
                             // Application, no notification replaced, no icon, the texts, no
                             // actions, no hints, and the server's own time on screen.
                             call << QString("Sonvale") << 0u << QString() << summary
                                  << (markup ? body.toHtmlEscaped() : body) << QStringList() << QVariantMap() << -1;
                             bus.send(call);  // the reply is not waited for
                         });
    }

private:
    QDBusConnection bus;
};

}  // namespace

std::shared_ptr<DesktopNotifications> sessionNotifications()
{
    return busNotifications(QDBusConnection::sessionBus());
}

std::shared_ptr<DesktopNotifications> busNotifications(const QDBusConnection& bus)
{
    return std::make_shared<BusNotifications>(bus);
}

}  // namespace platform
