#include "platform/desktop/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <vector>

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
    // service is asked before each notification, as another may have taken its place since;
    // those told while it is asked wait for its answer, and all go out in the order told.
    void notify(const std::string& summary, const std::string& body, Urgency urgency) override
    {
        if (!bus.isConnected())
            return;
        waiting.push_back({QString::fromStdString(summary), QString::fromStdString(body), urgency});
        if (waiting.size() > 1)
            return;  // asked already
        auto* asked = new QDBusPendingCallWatcher(bus.asyncCall(notificationCall("GetCapabilities")), &context);
        QObject::connect(asked, &QDBusPendingCallWatcher::finished, &context, [this](QDBusPendingCallWatcher* answer) {
            answer->deleteLater();
            const QDBusPendingReply<QStringList> capabilities = *answer;
            std::vector<Notification> told;
            told.swap(waiting);
            if (capabilities.isError())
                return;  // no service on the bus: nothing shows
            const bool markup = capabilities.value().contains("body-markup");
            for (const Notification& notification : told)
                send(notification, markup);
        });
    }

private:
    struct Notification {
        QString summary, body;
        Urgency urgency;
    };

    void send(const Notification& notification, bool markup) const
    {
        QDBusMessage call = notificationCall("Notify");
        // The urgency hint is a byte on the bus (D-Bus type y): sent as any other integer, a
        // service may not read it.
        const QVariantMap hints{
            {"urgency", QVariant::fromValue(static_cast<uchar>(notification.urgency))},
            {"desktop-entry", QString(iconName)},
        };
        // Application, no notification replaced, the meter's icon, the texts, no actions, the
        // hints, and the server's own time on screen.
        call << QString("Sonvale") << 0u << QString(iconName) << notification.summary
             << (markup ? notification.body.toHtmlEscaped() : notification.body) << QStringList() << hints << -1;
        bus.send(call);  // the reply is not waited for
    }

    QDBusConnection bus;
    std::vector<Notification> waiting;  // told while the service is asked
    QObject context;                    // the receiver of the service's answers; they end with it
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
