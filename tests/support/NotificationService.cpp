#include "support/NotificationService.h"

#include <QFile>
#include <QProcessEnvironment>

namespace {

const QString connectionName = "notification-service-test";

// A field as the recorder wrote it: "\n" a line break, "\\" a backslash.
QString unescaped(const QString& written)
{
    QString text;
    for (qsizetype i = 0; i < written.size(); ++i)
        text += written[i] == '\\' && i + 1 < written.size() ? (written[++i] == 'n' ? QChar('\n') : written[i])
                                                              : written[i];
    return text;
}

}  // namespace

NotificationService::NotificationService()
{
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(10000)) {
        problem = "no private session bus (dbus-daemon): " + bus.errorString();
        return;
    }
    address = QString::fromUtf8(bus.readLine()).trimmed();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    recorder.setProcessEnvironment(environment);
    recorder.start(NOTIFICATION_RECORDER, {folder.filePath("told.txt")});
    if (!recorder.waitForStarted(5000) || !recorder.waitForReadyRead(10000) ||
        recorder.readLine().trimmed() != "ready") {
        problem = "the notification recorder did not start: " + QString::fromUtf8(recorder.readAllStandardError());
        return;
    }
    if (!connection().isConnected())
        problem = "no connection to the private bus at " + address;
}

NotificationService::~NotificationService()
{
    QDBusConnection::disconnectFromBus(connectionName);
    for (QProcess* process : {&recorder, &bus}) {
        process->terminate();
        process->waitForFinished(5000);
    }
}

QDBusConnection NotificationService::connection() const
{
    return QDBusConnection::connectToBus(address, connectionName);
}

QVector<NotificationService::Told> NotificationService::told() const
{
    QVector<Told> calls;
    QFile file(folder.filePath("told.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        // The body last: it may hold tabs of its own.
        const auto field = [&](int i) { return unescaped(line.section('\t', i, i)); };
        calls.push_back({field(0), field(1), field(2), field(3), unescaped(line.section('\t', 4))});
    }
    return calls;
}
