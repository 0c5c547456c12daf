#include "platform/desktop/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Whether `path` is a folder no one but this user may enter. A folder of the meter's own is
// looked at without following a link (a link in the temporary folder could be anyone's); the
// runtime folder is named by the user's own session, which may name it through one.
bool isPrivateFolder(const QByteArray& path, bool followLink = false)
{
    struct stat info {};
    return !path.isEmpty() && (followLink ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info)) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The user's cache folder: $XDG_CACHE_HOME, else .cache in the home folder ($HOME, or the
// user's own entry when that is unset).
QByteArray cacheFolder()
{
    if (QByteArray cache = qgetenv("XDG_CACHE_HOME"); cache.startsWith('/'))
        return cache;
    QByteArray home = qgetenv("HOME");
    if (!home.startsWith('/')) {
        passwd entry {};
        passwd* found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return home.startsWith('/') ? home + "/.cache" : QByteArray();
}

// This machine's name, for a note in a home folder that several machines may share.
QByteArray machineName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return QByteArray(name).replace('/', '_');
}

// The folder a note names; empty for an empty or unreadable note.
QByteArray readNote(int fd)
{
    QByteArray text;
    char buffer[4096];
    while (text.size() <= 4096) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return text;
        if (n < 0 && errno != EINTR)
            return {};
        text.append(buffer, std::max<ssize_t>(n, 0));
    }
    return {};  // longer than any path it was given
}

// Without a runtime folder (su, ssh, cron): a folder of the meter's own in the temporary
// folder. Any user may make a file or folder of a name known in advance there first, so it
// is made by mkdtemp, under a name no one can take before it, and noted in a file of the
// user's cache folder (0700, theirs alone), so that the later launches find the same one. The
// note is kept per machine, for a home shared by several, and locked while it is read or
// written, so that launches at once settle on one folder. Where no temporary folder can be
// made, the cache folder itself serves.
QByteArray notedFolder(bool make, QString& problem)
{
    auto failed = [&](const QString& why) {
        if (make)
            problem = "no private folder for commands: " + why;
        return QByteArray();
    };
    auto reason = [](const QByteArray& path) {
        return QString("%1: %2").arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(errno)));
    };
    const QByteArray cache = cacheFolder();
    if (cache.isEmpty())
        return failed("no runtime folder, and no home folder to note one in");
    const QByteArray notes = cache + "/sonvale";
    if (make) {
        ::mkdir(cache.constData(), 0700);
        ::mkdir(notes.constData(), 0700);
    }
    const Descriptor folder{::open(notes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (folder.fd < 0)
        return failed(reason(notes));
    struct stat info {};
    if (::fstat(folder.fd, &info) != 0 || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return failed(QString::fromLocal8Bit(notes) + " is not this user's alone");
    const QByteArray noteName = "commands-" + machineName();
    const QByteArray notePath = notes + "/" + noteName;
    const Descriptor note{::openat(folder.fd, noteName.constData(),
                                   make ? O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC : O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (note.fd < 0)
        return failed(reason(notePath));
    while (::flock(note.fd, make ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR)
            return failed(reason(notePath));
    }
    if (const QByteArray noted = readNote(note.fd); isPrivateFolder(noted))
        return noted;
    if (!make)
        return {};
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty() || !base.startsWith('/'))
        base = "/tmp";
    QByteArray made = base + "/sonvale-" + QByteArray::number(::getuid()) + "-XXXXXX";
    if (::mkdtemp(made.data()) == nullptr)
        made = notes;
    if (::ftruncate(note.fd, 0) != 0 || ::pwrite(note.fd, made.constData(), static_cast<size_t>(made.size()), 0) != made.size()) {
        const QString why = reason(notePath);
        if (made != notes)
            ::rmdir(made.constData());
        return failed(why);
    }
    return made;
}

QByteArray privateFolder(bool make, QString& problem)
{
    if (QByteArray folder = qgetenv("XDG_RUNTIME_DIR"); isPrivateFolder(folder, true))
        return folder;
    return notedFolder(make, problem);
}

constexpr int requestTimeoutMs = 2000;

// The user serving the other end of a local socket, or -1.
long peerUser(int descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

// Waits until `descriptor` is ready for `events` or the deadline passes.
bool await(int descriptor, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

}  // namespace

SingleInstance::SingleInstance(const QString& instanceName) : name(instanceName)
{
    locate(false);
}

// Finds the private folder, making it when `make` (only a launch that may become the meter
// makes one; a command that asks finds none when no meter made it).
void SingleInstance::locate(bool make)
{
    const QByteArray folder = privateFolder(make, folderProblem);
    if (folder.isEmpty())
        return;
    const QString base = QFile::decodeName(folder) + "/" + name;
    socketPath = base;
    lockPath = base + ".lock";
}

SingleInstance::~SingleInstance()
{
    stopListening();
    if (lockFd >= 0)
        ::close(lockFd);  // the lock goes with it
}

void SingleInstance::stopListening()
{
    delete notifier;
    notifier = nullptr;
    if (listenFd >= 0) {
        ::close(listenFd);
        // Only the socket this meter made: never one that has taken its place.
        struct stat info {};
        const QByteArray path = QFile::encodeName(socketPath);
        if (::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
            static_cast<unsigned long long>(info.st_ino) == listenInode)
            ::unlink(path.constData());
        listenFd = -1;
    }
}

SingleInstance::Reply SingleInstance::ask(const QByteArray& request, int timeoutMs) const
{
    Reply reply;
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return reply;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const QDeadlineTimer deadline(timeoutMs);
    const Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    if (socket.fd < 0)
        return reply;
    // A meter whose queue of connections is full is given until the deadline to take this one.
    while (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired())
            return reply;
        ::usleep(10000);
    }
    if (const long user = peerUser(socket.fd); user != static_cast<long>(::getuid())) {
        reply.kind = Reply::Kind::refused;
        reply.why = QString("%1 is served by another user (uid %2): not talking to it").arg(socketPath).arg(user);
        return reply;
    }
    // A request cut off before its newline is never acted on: until it is sent whole, nothing
    // has been asked.
    const QByteArray line = request + "\n";
    for (qsizetype sent = 0; sent < line.size();) {
        if (!await(socket.fd, POLLOUT, deadline))
            return reply;
        const ssize_t n = ::send(socket.fd, line.constData() + sent, static_cast<size_t>(line.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return reply;
        sent += std::max<ssize_t>(n, 0);
    }
    // The answer ends where the meter closes the connection.
    reply.kind = Reply::Kind::unanswered;
    char buffer[4096];
    for (;;) {
        if (!await(socket.fd, POLLIN, deadline))
            return reply;  // it never finished answering
        const ssize_t n = ::read(socket.fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            reply.kind = Reply::Kind::answered;  // what came, if anything, before it hung up
            return reply;
        }
        if (n > 0)
            reply.answer.append(buffer, n);
    }
}

SingleInstance::Claim SingleInstance::claim(int patienceMs)
{
    if (lockPath.isEmpty())
        locate(true);
    if (lockPath.isEmpty())
        return Claim::meter;  // nowhere to decide it: the meter runs, without commands
    const QByteArray path = QFile::encodeName(lockPath);
    lockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0) {
        folderProblem = QString("cannot open %1: %2").arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)));
        socketPath.clear();
        return Claim::meter;
    }
    const QDeadlineTimer deadline(patienceMs);
    for (;;) {
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0)
            return Claim::meter;
        if (ask("reopen", 500).kind == Reply::Kind::answered)
            return Claim::forwarded;
        if (deadline.hasExpired()) {
            ::close(lockFd);
            lockFd = -1;
            return Claim::unanswered;
        }
        ::usleep(50000);  // a meter starting up: its socket comes in a moment
    }
}

bool SingleInstance::listen(std::function<QByteArray(const QByteArray& request)> answer)
{
    if (socketPath.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(path.size()) >= sizeof address.sun_path) {
        folderProblem = "the path of the command socket is too long: " + socketPath;
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // This meter holds the lock, in a folder of its user's alone: a socket already there was
    // left by a meter that ended without cleaning up.
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(path.constData());
    listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(listenFd, SOMAXCONN) != 0 ||
        ::lstat(path.constData(), &info) != 0) {
        folderProblem = QString("cannot listen on %1: %2").arg(socketPath, QString::fromLocal8Bit(std::strerror(errno)));
        if (listenFd >= 0)
            ::close(listenFd);
        listenFd = -1;
        return false;
    }
    listenInode = static_cast<unsigned long long>(info.st_ino);
    answerRequest = std::move(answer);
    notifier = new QSocketNotifier(listenFd, QSocketNotifier::Read);
    connect(notifier, &QSocketNotifier::activated, this, [this] { acceptClients(); });
    return true;
}

void SingleInstance::acceptClients()
{
    for (;;) {
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client >= 0) {
            serve(client);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        // Out of descriptors or memory: connections wait in the queue (or are refused by the
        // system) for a moment, and the listener stays.
        notifier->setEnabled(false);
        QTimer::singleShot(100, this, [this] { notifier->setEnabled(true); });
        return;
    }
}

void SingleInstance::serve(int descriptor)
{
    if (peerUser(descriptor) != static_cast<long>(::getuid()) || clients >= mostClients) {
        ::close(descriptor);  // another user's process (root's included), or too many at once
        return;
    }
    auto* client = new QLocalSocket(this);
    if (!client->setSocketDescriptor(descriptor)) {
        ::close(descriptor);
        delete client;
        return;
    }
    clients += 1;
    connect(client, &QObject::destroyed, this, [this] { clients -= 1; });
    connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    // A client that never finishes its request, or never takes its answer, is let go.
    QTimer::singleShot(requestTimeoutMs, client, [client] {
        if (client->property("answered").toBool()) {
            client->abort();
            client->deleteLater();
            return;
        }
        client->setProperty("answered", true);
        client->write(refusal("no whole request within two seconds"));
        client->disconnectFromServer();
    });
    connect(client, &QLocalSocket::readyRead, client, [this, client] {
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
            client->write(answerRequest(received.left(end)));
        client->disconnectFromServer();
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
