#pragma once

#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// One meter per user session, and a way to ask it things. The first instance listens on a
// socket only its user can reach: in the user's runtime folder ($XDG_RUNTIME_DIR, which no
// one else may enter), else a socket in the temporary folder with its owner's permissions
// only. A later launch sends one request line and reads one answer.
class SingleInstance : public QObject {
public:
    static constexpr qsizetype longestRequest = 4096;

    explicit SingleInstance(const QString& name);

    // The socket's path.
    QString path() const { return socketPath; }

    // Sends `request` (one line, no newline) to the running instance and returns its answer,
    // or nothing when no instance answers within `timeoutMs`.
    std::optional<QByteArray> ask(const QByteArray& request, int timeoutMs = 2000) const;
    // True when another instance answered and was asked to reopen its window.
    bool forwardToRunning() const;

    // Listens for later launches; `answer` runs on the main thread for each request line and
    // returns what is sent back. A request longer than `longestRequest` bytes, or one that
    // does not arrive whole within two seconds, gets an error and the connection closes.
    void listen(std::function<QByteArray(const QByteArray& request)> answer);

    // What `listen` sends back for a request it cannot take.
    static QByteArray refusal(const QByteArray& why) { return "error\n" + why + "\n"; }

private:
    QString socketPath;
    QLocalServer server;
};

// Quits the application's event loop on SIGTERM, SIGINT or SIGHUP, through the normal
// quit path (so the shut-down steps run).
void quitOnTerminationSignals();

}  // namespace platform
