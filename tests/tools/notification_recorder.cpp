// A stand-in for the desktop's notification service on the session bus: it answers
// org.freedesktop.Notifications.Notify and writes each call's summary and body, tab-separated,
// as a line of the file named: notification_recorder OUT.txt. Says "ready" once it has the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

#include <cstdio>

namespace {

class Recorder : public QDBusVirtualObject {
public:
    explicit Recorder(const QString& path) : out(path) {}

    bool open() { return out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered); }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != "org.freedesktop.Notifications")
            return false;
        if (message.member() == "GetCapabilities")
            return connection.send(message.createReply(QStringList{"body"}));
        if (message.member() != "Notify" || message.arguments().size() != 8)
            return false;
        const QList<QVariant> arguments = message.arguments();
        out.write((arguments[3].toString() + '\t' + arguments[4].toString() + '\n').toUtf8());
        return connection.send(message.createReply(QVariant::fromValue(++sent)));
    }

private:
    QFile out;
    uint sent = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: notification_recorder OUT.txt\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    Recorder recorder(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!recorder.open() || !bus.isConnected() ||
        !bus.registerVirtualObject("/org/freedesktop/Notifications", &recorder) ||
        !bus.registerService("org.freedesktop.Notifications"))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
