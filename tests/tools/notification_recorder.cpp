// A stand-in for the desktop's notification service on the session bus: it answers
// org.freedesktop.Notifications.Notify and writes each call as a line of the file named, its
// fields tab-separated: the application's icon, the "desktop-entry" hint, the "urgency" hint
// (its number where it is sent as a D-Bus byte, "none" where it is missing,
// "not a byte: TYPE" else), the summary and the body, a line break in them as "\n" and a
// backslash as "\\": notification_recorder [--markup] OUT.txt. With --markup it says it reads markup in bodies
// ("body-markup"), as most desktops' services do. Says "ready" once it has the name.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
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
        const QVariantMap hints = qdbus_cast<QVariantMap>(arguments[6]);
        const QStringList fields{arguments[2].toString(), hints.value("desktop-entry").toString(),
                                 urgency(hints), arguments[3].toString(), arguments[4].toString()};
        QStringList written;
        for (const QString& field : fields)
            written << oneLine(field);
        out.write((written.join('\t') + '\n').toUtf8());
        return connection.send(message.createReply(QVariant::fromValue(++sent)));
    }

private:
    static QString urgency(const QVariantMap& hints)
    {
        if (!hints.contains("urgency"))
            return "none";
        const QVariant value = hints.value("urgency");
        if (value.metaType() != QMetaType::fromType<uchar>())
            return QString("not a byte: ") + value.metaType().name();
        return QString::number(value.value<uchar>());
    }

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
