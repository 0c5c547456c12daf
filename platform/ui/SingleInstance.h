#pragma once

#include <QLocalServer>
#include <QObject>

#include <functional>

namespace platform {

// One meter per user session. The first instance listens under a per-user name; a later
// one asks it to reopen its window and leaves.
class SingleInstance : public QObject {
public:
    explicit SingleInstance(const QString& name);
    // True when another instance answered and was asked to reopen.
    bool forwardToRunning();
    // Listens for later instances; `reopen` runs for each on the main thread.
    void listen(std::function<void()> reopen);

private:
    QString name;
    QLocalServer server;
};

// Quits the application's event loop on SIGTERM, SIGINT or SIGHUP, through the normal
// quit path (so the shut-down steps run).
void quitOnTerminationSignals();

}  // namespace platform
