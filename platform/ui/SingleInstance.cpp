#include "platform/ui/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <csignal>

namespace platform {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// The user's runtime folder when it is really theirs alone, else nothing.
QString privateRuntimeFolder()
{
    const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (folder.isEmpty() || ::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return {};
    return QString::fromLocal8Bit(folder);
}

constexpr int requestTimeoutMs = 2000;

}  // namespace

SingleInstance::SingleInstance(const QString& instanceName)
{
    const QString folder = privateRuntimeFolder();
    socketPath = folder.isEmpty() ? instanceName : folder + "/" + instanceName;
}

std::optional<QByteArray> SingleInstance::ask(const QByteArray& request, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(request + "\n");
    // The answer ends where the instance closes the connection.
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QLocalSocket::ConnectedState && clock.elapsed() < timeoutMs) {
        socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, timeoutMs - clock.elapsed())));
        answer += socket.readAll();
    }
    answer += socket.readAll();
    if (socket.state() == QLocalSocket::ConnectedState)
        return std::nullopt;  // it never finished answering
    return answer;
}

bool SingleInstance::forwardToRunning() const
{
    return ask("reopen", 500).has_value();
}

void SingleInstance::listen(std::function<QByteArray(const QByteArray& request)> answer)
{
    QLocalServer::removeServer(socketPath);  // a socket left by an instance that crashed
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.listen(socketPath);
    connect(&server, &QLocalServer::newConnection, this, [this, answer = std::move(answer)] {
        while (QLocalSocket* client = server.nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            // A client that never finishes its request, or never takes its answer, is let go.
            QTimer::singleShot(requestTimeoutMs, client, [client] {
                if (client->property("answered").toBool()) {
                    client->abort();
                    return;
                }
                client->setProperty("answered", true);
                client->write(refusal("no whole request within two seconds"));
                client->disconnectFromServer();
            });
            connect(client, &QLocalSocket::readyRead, client, [client, answer] {
                if (client->property("answered").toBool()) {
                    client->readAll();  // one request per connection; the rest is ignored
                    return;
                }
                const QByteArray received = client->property("received").toByteArray() + client->readAll();
                const qsizetype end = received.indexOf('\n');
                if (end < 0 && received.size() <= longestRequest) {
                    client->setProperty("received", received);
                    return;
                }
                client->setProperty("answered", true);
                client->setProperty("received", QByteArray());
                if (end < 0 || end > longestRequest)
                    client->write(refusal("request too long"));
                else
                    client->write(answer(received.left(end)));
                client->disconnectFromServer();
            });
        }
    });
}

void quitOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

}  // namespace platform
