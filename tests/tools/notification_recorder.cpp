// A stand-in for the desktop's notification service on the session bus: it answers
// org.freedesktop.Notifications.Notify and writes each call's summary and body, tab-separated,
// as a line of the file named, a line break in them as "\n" and a backslash as "\\":
// notification_recorder [--markup] OUT.txt. With --markup it says it reads markup in bodies
// ("body-markup"), as most desktops' services do. Says "ready" once it has the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

class Recorder : public QDBusVirtualObject {
public:
    Recorder(const QString& path, bool markup) : out(path), markup(markup) {}

    bool open() { return out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered); }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != "org.freedesktop.Notifications")
            return false;
        if (message.member() == "GetCapabilities")
            return connection.send(message.createReply(markup ? QStringList{"body", "body-markup"} : QStringList{"body"}));
        if (message.member() != "Notify" || message.arguments().size() != 8)
            return false;
        const QList<QVariant> arguments = message.arguments();
        out.write((oneLine(arguments[3].toString()) + '\t' + oneLine(arguments[4].toString()) + '\n').toUtf8());
        return connection.send(message.createReply(QVariant::fromValue(++sent)));
    }

private:
    static QString oneLine(QString text)
    {
        return text.replace('\\', "\\\\").replace('\n', "\\n");
    }

    QFile out;
    bool markup;
    uint sent = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const bool markup = argc == 3 && std::strcmp(argv[1], "--markup") == 0;
    if (argc != (markup ? 3 : 2)) {
        std::fprintf(stderr, "usage: notification_recorder [--markup] OUT.txt\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    Recorder recorder(QString::fromLocal8Bit(argv[argc - 1]), markup);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!recorder.open() || !bus.isConnected() ||
        !bus.registerVirtualObject("/org/freedesktop/Notifications", &recorder) ||
        !bus.registerService("org.freedesktop.Notifications"))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
