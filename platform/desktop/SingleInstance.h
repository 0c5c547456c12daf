#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSocketNotifier;

namespace platform {

// One meter per user, and a way to ask it things.
//
// Everything lives in a folder only the user can enter: the runtime folder ($XDG_RUNTIME_DIR)
// when it is really theirs (owned by them, closed to everyone else), else a folder of the
// meter's own in the temporary folder ("sonvale-<uid>-XXXXXX", made by mkdtemp so that no one
// can take its name first, noted in "commands-<machine>" in the user's cache folder
// "sonvale", and checked, link and owner and mode, before every use), or, where none can be
// made there, that cache folder itself.
// In it, a lock file decides which launch is the meter: the one that holds the lock, for its
// whole life. The meter listens on a socket beside it; a later launch sends one request line
// and reads one answer, and talks only to a socket its own user serves.
class SingleInstance : public QObject {
public:
    static constexpr qsizetype longestRequest = 4096;
    // Connections served at once; more are closed as they come, and running out of file
    // descriptors pauses accepting for a moment: the listener itself is never given up.
    static constexpr int mostClients = 64;

    explicit SingleInstance(const QString& name);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The socket's path; empty when there is no private folder for it.
    QString path() const { return socketPath; }
    // Why there is no private folder (one line), or nothing.
    const QString& problem() const { return folderProblem; }

    // What became of a request.
    struct Reply {
        enum class Kind {
            answered,    // `answer` is what the meter sent back
            noMeter,     // no meter listens: nothing was asked
            refused,     // the socket is another user's: nothing was sent, `why` says so
            unanswered,  // the meter took the whole request but did not answer in time (it is
                         // stopped, or busy): it may still carry it out when it goes on
        };
        Kind kind = Kind::noMeter;
        QByteArray answer;
        QString why;
    };
    // Sends `request` (one line, no newline) to the running meter and waits up to `timeoutMs`
    // for its answer.
    Reply ask(const QByteArray& request, int timeoutMs = 2000) const;

    enum class Claim {
        meter,       // this launch is the meter (or there is no private folder: it runs all the same)
        forwarded,   // the running meter answered and shows its window
        unanswered,  // a meter runs but did not answer within the patience given
    };
    // Decides whether this launch is the meter. A meter that holds the lock but is slow to
    // answer (starting, or busy) is waited for up to `patienceMs`, never duplicated; one that
    // quits meanwhile leaves the lock to this launch.
    Claim claim(int patienceMs = 10000);

    // Listens for later launches (after `claim` gave `meter`); `answer` runs on the main
    // thread for each request line and returns what is sent back. A request longer than
    // `longestRequest` bytes, or one that does not arrive whole within two seconds, gets an
    // error and the connection closes. False, with `problem` set, when it cannot listen.
    bool listen(std::function<QByteArray(const QByteArray& request)> answer);

    // Closes the socket and removes its file, if it is still the one this meter made. The lock
    // is held until the object goes.
    void stopListening();

    // What `listen` sends back for a request it cannot take.
    static QByteArray refusal(const QByteArray& why) { return "error\n" + why + "\n"; }

private:
    void locate(bool make);
    void acceptClients();
    void serve(int descriptor);

    QString name;
    QString socketPath;
    QString lockPath;
    QString folderProblem;
    int lockFd = -1;
    int listenFd = -1;
    unsigned long long listenInode = 0;  // the socket file this meter made, and alone may remove
    QSocketNotifier* notifier = nullptr;
    int clients = 0;
    std::function<QByteArray(const QByteArray&)> answerRequest;
};

// Quits the application's event loop on SIGTERM, SIGINT or SIGHUP, through the normal
// quit path (so the shut-down steps run).
void quitOnTerminationSignals();

}  // namespace platform
