#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The built meter as launches meet it: at once, without a runtime folder, beside another
// user's files, without a display. The meters here run offscreen and without a sound server;
// only their command socket matters.
namespace {

using Clock = std::chrono::steady_clock;
constexpr uid_t otherUser = 65534;  // nobody

struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

class SingleMeter : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("PULSE_SERVER", "unix:" + folder.path() + "/no-server");
        environment.insert("XDG_CONFIG_HOME", folder.path() + "/config");
        environment.insert("XDG_CACHE_HOME", folder.path() + "/cache");
        runtime = folder.path() + "/runtime";
        QDir().mkpath(runtime);
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        environment.insert("XDG_RUNTIME_DIR", runtime);
    }
    void TearDown() override
    {
        for (auto& meter : meters) {
            if (meter->state() != QProcess::NotRunning) {
                meter->kill();
                meter->waitForFinished(5000);
            }
        }
    }

    // Starts a launch that may become the meter, offscreen.
    QProcess& launch(const QStringList& prefix = {})
    {
        meters.push_back(std::make_unique<QProcess>());
        QProcess& meter = *meters.back();
        meter.setProcessEnvironment(environment);
        meter.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        if (prefix.isEmpty())
            meter.start(SONVALE_BINARY, {"-platform", "offscreen"});
        else
            meter.start(prefix.first(), prefix.mid(1) + QStringList{SONVALE_BINARY, "-platform", "offscreen"});
        EXPECT_TRUE(meter.waitForStarted(5000));
        return meter;
    }

    Ran run(const QStringList& arguments, const QProcessEnvironment& with = {})
    {
        QProcess command;
        command.setProcessEnvironment(with.isEmpty() ? environment : with);
        command.start(SONVALE_BINARY, arguments);
        command.waitForFinished(20000);
        return Ran{command.exitCode(), QString::fromUtf8(command.readAllStandardOutput()),
                   QString::fromUtf8(command.readAllStandardError())};
    }

    bool answers() { return run({"--status"}).exitCode == 0; }

    // Without a runtime folder: the folder the meter made for itself, as noted in the cache
    // folder for the launches after it.
    QByteArray notedFolder() const
    {
        const QDir notes(folder.path() + "/cache/sonvale");
        QFile note(notes.filePath(notes.entryList({"commands-*"}, QDir::Files).value(0)));
        return note.open(QIODevice::ReadOnly) ? note.readAll() : QByteArray();
    }

    // Launches without a runtime folder, in `shared`, a temporary folder open to all as /tmp is.
    void shareTheTemporaryFolder(const QString& shared)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0711), 0);
        QDir().mkpath(shared);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", shared);
    }

    // Without an event loop, a process is seen to end only when asked.
    int running() const
    {
        int n = 0;
        for (const auto& meter : meters)
            n += meter->waitForFinished(0) || meter->state() == QProcess::NotRunning ? 0 : 1;
        return n;
    }

    QTemporaryDir folder;
    QString runtime;
    QProcessEnvironment environment;
    std::vector<std::unique_ptr<QProcess>> meters;
};

// Runs `body` in a child process as another user; true when it exited 0.
bool asOtherUser(const std::function<bool()>& body, pid_t* keepRunning = nullptr)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(otherUser) != 0 || ::setuid(otherUser) != 0)
            ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    if (keepRunning) {
        *keepRunning = child;
        return child > 0;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A listening socket at `path`, made by whoever calls it; serves `answer` to each connection
// for as long as the process lives (never returns) when `serve`.
bool listenAt(const QByteArray& path, const QByteArray& answer, bool serve)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
        return false;
    ::chmod(path.constData(), 0777);
    while (serve) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client >= 0) {
            [[maybe_unused]] const ssize_t sent = ::write(client, answer.constData(), static_cast<size_t>(answer.size()));
            ::close(client);
        }
    }
    return true;
}

}  // namespace

TEST_F(SingleMeter, LaunchesAtOnceLeaveOneMeterAndItsSocketIsItsOwn)
{
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (int i = 0; i < 4; ++i)
            launch();
        // The launches that found a meter show its window and leave; one meter stays.
        EXPECT_TRUE(waitFor([&] { return running() <= 1; }, 20.0)) << running() << " meters";
        ASSERT_EQ(running(), 1);
        for (const auto& meter : meters) {
            if (meter->state() == QProcess::NotRunning) {
                EXPECT_EQ(meter->exitCode(), 0);
            }
        }
        EXPECT_TRUE(waitFor([&] { return answers(); }, 10.0));
        for (const auto& meter : meters)
            meter->terminate();
        for (const auto& meter : meters)
            meter->waitForFinished(10000);
        meters.clear();
        EXPECT_FALSE(QFile::exists(runtime + "/sonvale-" + QString::number(::getuid()))) << "its socket went with it";
    }

    // A meter stopped for a while (a debugger, a frozen desktop) is waited for, not duplicated.
    QProcess& first = launch();
    ASSERT_TRUE(waitFor([&] { return answers(); }, 10.0));
    ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
    QProcess& second = launch();
    EXPECT_FALSE(second.waitForFinished(1500)) << "it waits for the meter that holds the lock";
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(running(), 1);

    // Many connections at once, more than its descriptors allow: refused for a moment, but the
    // meter goes on listening.
    const pid_t pid = static_cast<pid_t>(first.processId());
    // Counted once: the meter may open a descriptor between two counts, which would put the
    // soft limit over the hard one.
    const rlim_t limit = static_cast<rlim_t>(QDir(QString("/proc/%1/fd").arg(pid)).count() + 8);
    const rlimit few{limit, limit};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &few, nullptr), 0);
    std::vector<int> connections;
    const QByteArray socketPath = QFile::encodeName(runtime + "/sonvale-" + QString::number(::getuid()));
    for (int i = 0; i < 300; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        connections.push_back(fd);
    }
    // Kept open until the meter has met its limit: it then has no descriptor left to accept.
    EXPECT_TRUE(waitFor([&] { return static_cast<rlim_t>(QDir(QString("/proc/%1/fd").arg(pid)).count()) >= few.rlim_cur - 2; }, 10.0));
    for (int fd : connections)
        ::close(fd);
    EXPECT_TRUE(waitFor([&] { return answers(); }, 10.0));
    EXPECT_TRUE(QFile::exists(QFile::decodeName(socketPath)));
}

TEST_F(SingleMeter, WithoutARuntimeFolderItUsesAFolderOfItsOwnAndTalksOnlyToItsUser)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user, as under CI";
    const QString shared = folder.path() + "/tmp";
    shareTheTemporaryFolder(shared);
    const QByteArray name = QFile::encodeName(shared + "/sonvale-" + QString::number(::getuid()));

    // Another user got there first with a socket that answers like a meter, escape codes and all.
    pid_t squatter = 0;
    ASSERT_TRUE(asOtherUser([&] { return listenAt(name, "ok\n\x1b]0;owned\x07I -1.0 LUFS\n", true); }, &squatter));
    auto endSquatter = qScopeGuard([&] {  // however the test ends
        ::kill(squatter, SIGKILL);
        ::waitpid(squatter, nullptr, 0);
    });
    ASSERT_TRUE(waitFor([&] { return QFile::exists(QFile::decodeName(name)); }, 5.0));
    const Ran before = run({"--status"});
    EXPECT_EQ(before.exitCode, 1);
    EXPECT_EQ(before.out, "");

    // The meter starts all the same, in a folder of its own, and answers its own user only.
    QProcess& meter = launch();
    ASSERT_TRUE(waitFor([&] { return answers(); }, 10.0)) << "the meter runs and answers";
    EXPECT_EQ(meter.state(), QProcess::Running);
    const QByteArray ownFolder = notedFolder();
    EXPECT_TRUE(ownFolder.startsWith(name + "-")) << ownFolder.toStdString();
    struct stat own {};
    ASSERT_EQ(::lstat(ownFolder.constData(), &own), 0);
    EXPECT_TRUE(S_ISDIR(own.st_mode));
    EXPECT_EQ(own.st_uid, ::getuid());
    EXPECT_EQ(own.st_mode & 077, 0u);
    const Ran status = run({"--status"});
    EXPECT_TRUE(status.out.startsWith("I -∞ LUFS")) << status.out.toStdString();
    QDir(folder.path()).mkdir("reports");
    EXPECT_EQ(run({"--save-report", folder.path() + "/reports"}).exitCode, 0);
    endSquatter.dismiss();
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
    meter.terminate();
    meter.waitForFinished(10000);

    // A socket of another user's inside the meter's own folder (put there by root) is not
    // talked to: the answer of a stranger is never printed.
    const QByteArray planted = ownFolder + "/sonvale-" + QByteArray::number(::getuid());
    ::unlink(planted.constData());
    const pid_t server = ::fork();
    if (server == 0) {
        // Bound here, listened on as the other user: the socket's peer is the other user.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, planted.constData(), static_cast<size_t>(planted.size()));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::setgid(otherUser) != 0 ||
            ::setuid(otherUser) != 0 || ::listen(fd, 8) != 0)
            ::_exit(1);
        for (;;) {
            const int client = ::accept(fd, nullptr, nullptr);
            [[maybe_unused]] const ssize_t sent = ::write(client, "ok\nI -1.0 LUFS\n", 15);
            ::close(client);
        }
    }
    auto endServer = qScopeGuard([&] {
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
    });
    ASSERT_TRUE(waitFor([&] { return QFile::exists(QFile::decodeName(planted)); }, 5.0));
    const Ran refused = run({"--status"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(refused.err.contains("served by another user (uid 65534)")) << refused.err.toStdString();
}

// A launch that cannot show its windows says why in one line and exits 1, whatever is wrong
// with the display; the commands that ask a meter need none.
TEST_F(SingleMeter, WithoutADisplayItSaysSoAndTheCommandsStillWork)
{
    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    ASSERT_TRUE(xvfb.waitForReadyRead(10000)) << "Xvfb did not start";
    const QString x11 = ":" + QString::fromUtf8(xvfb.readLine()).trimmed();  // one screen, screen 0
    auto stopXvfb = qScopeGuard([&] {
        xvfb.terminate();
        xvfb.waitForFinished(10000);
    });
    // A Wayland socket no compositor serves any more: bound, and closed without listening.
    const QByteArray deadSocket = QFile::encodeName(runtime + "/wayland-gone");
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, deadSocket.constData(), static_cast<size_t>(deadSocket.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    const QString lead = "Sonvale needs a graphical desktop: ";
    struct Case {
        QString what;
        QList<QPair<QString, QString>> set;
        QString said;
    };
    const Case cases[] = {
        {"no display", {}, "no display found (DISPLAY and WAYLAND_DISPLAY are unset)"},
        {"no such display", {{"DISPLAY", ":97"}}, "the display :97 cannot be opened"},
        {"no such screen", {{"DISPLAY", x11 + ".7"}}, "the display " + x11 + ".7 cannot be opened (it has no screen 7)"},
        {"a dead Wayland socket", {{"WAYLAND_DISPLAY", "wayland-gone"}},
         "the Wayland display wayland-gone cannot be reached (" + runtime + "/wayland-gone: Connection refused)"},
        {"no Wayland socket", {{"WAYLAND_DISPLAY", "wayland-never"}},
         "the Wayland display wayland-never cannot be reached (" + runtime + "/wayland-never: No such file or directory)"},
        {"native Wayland asked for, on a dead socket beside a working X display",
         {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", QFile::decodeName(deadSocket)}, {"DISPLAY", x11}},
         "the Wayland display " + QFile::decodeName(deadSocket) + " cannot be reached (" + QFile::decodeName(deadSocket) +
             ": Connection refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        QProcessEnvironment with = environment;  // neither DISPLAY nor WAYLAND_DISPLAY
        with.remove("QT_QPA_PLATFORM");
        for (const auto& [name, value] : c.set)
            with.insert(name, value);
        QProcess meter;
        meter.setProcessEnvironment(with);
        meter.start(SONVALE_BINARY, QStringList{});
        ASSERT_TRUE(meter.waitForFinished(10000));
        EXPECT_EQ(meter.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(meter.exitCode(), 1);
        EXPECT_EQ(meter.readAllStandardError().toStdString(), (lead + c.said + "\n").toStdString());
    }

    // The display's one screen is found, and the meter runs on it.
    QProcessEnvironment onScreen = environment;
    onScreen.remove("QT_QPA_PLATFORM");
    onScreen.insert("DISPLAY", x11 + ".0");
    QProcess shown;
    shown.setProcessEnvironment(onScreen);
    shown.setProcessChannelMode(QProcess::ForwardedChannels);
    shown.start(SONVALE_BINARY, QStringList{});
    ASSERT_TRUE(shown.waitForStarted(5000));
    EXPECT_TRUE(waitFor([&] { return answers(); }, 10.0));
    shown.terminate();
    EXPECT_TRUE(shown.waitForFinished(10000));
    EXPECT_EQ(shown.exitCode(), 0);

    // The commands that ask a meter need none.
    launch();
    ASSERT_TRUE(waitFor([&] { return answers(); }, 10.0));
    EXPECT_EQ(run({"--reset"}).exitCode, 0);
    EXPECT_EQ(run({"--help"}).exitCode, 0);
}

// Another user took, in the shared temporary folder, every name a meter's folder could be
// expected to have: launches at once still leave exactly one meter, which answers.
TEST_F(SingleMeter, AnotherUsersFoldersInTheTemporaryFolderLeaveExactlyOneMeter)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user, as under CI";
    const QString shared = folder.path() + "/tmp";
    shareTheTemporaryFolder(shared);
    const QString name = shared + "/sonvale-" + QString::number(::getuid());
    QStringList taken{name};
    for (int n = 2; n <= 8; ++n)
        taken << name + "-" + QString::number(n);
    for (const QString& path : taken) {
        const QByteArray bytes = QFile::encodeName(path);
        ASSERT_EQ(::mkdir(bytes.constData(), 0700), 0);
        ASSERT_EQ(::chown(bytes.constData(), otherUser, otherUser), 0);
    }

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first launches, which make the folder" : "launches that find it noted");
        for (int i = 0; i < 4; ++i)
            launch();
        EXPECT_TRUE(waitFor([&] { return running() <= 1; }, 20.0)) << running() << " meters";
        ASSERT_EQ(running(), 1);
        EXPECT_TRUE(waitFor([&] { return answers(); }, 10.0));
        const QByteArray own = notedFolder();
        EXPECT_FALSE(taken.contains(QFile::decodeName(own))) << own.toStdString();
        struct stat info {};
        ASSERT_EQ(::lstat(own.constData(), &info), 0) << own.toStdString();
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(info.st_mode & 077, 0u);
        for (const auto& meter : meters)
            meter->terminate();
        for (const auto& meter : meters)
            meter->waitForFinished(10000);
        meters.clear();
    }
}

// A meter stopped (a debugger, a frozen desktop) takes requests it does not answer: the
// commands say it was asked and did not answer, and once it goes on it does what it was asked.
TEST_F(SingleMeter, AStoppedMeterIsToldAsAskedButNotAnswering)
{
    QProcess& meter = launch();
    ASSERT_TRUE(waitFor([&] { return answers(); }, 10.0));
    const QString reports = folder.path() + "/reports";
    QDir().mkpath(reports);
    const pid_t pid = static_cast<pid_t>(meter.processId());
    ::kill(pid, SIGSTOP);
    auto goOn = qScopeGuard([&] { ::kill(pid, SIGCONT); });

    QProcess save;
    save.setProcessEnvironment(environment);
    save.start(SONVALE_BINARY, {"--save-report", reports});
    const Ran status = run({"--status"});
    EXPECT_EQ(status.exitCode, 3);
    EXPECT_EQ(status.out.toStdString(), "");
    EXPECT_EQ(status.err.toStdString(), "sonvale: asked the meter for its readings, but it does not answer (it is stopped or busy)\n");
    ASSERT_TRUE(save.waitForFinished(40000));
    EXPECT_EQ(save.exitCode(), 3);
    EXPECT_EQ(save.readAllStandardError().toStdString(),
              ("sonvale: asked the meter to save the report into " + reports +
               ", but it does not answer (it is stopped or busy); it may still write it when it goes on\n")
                  .toStdString());
    EXPECT_EQ(QDir(reports).entryList(QDir::Files).size(), 0) << "nothing written while it is stopped";

    ::kill(pid, SIGCONT);
    EXPECT_TRUE(waitFor([&] { return QDir(reports).entryList(QDir::Files).size() == 4; }, 10.0))
        << "the report asked for, written once it goes on";
    EXPECT_TRUE(answers());
}

// An answer that cannot be written (standard output on a full device, as on a full disk) fails
// the command with the reason, however much of it was written.
TEST_F(SingleMeter, AnAnswerThatCannotBeWrittenFailsTheCommand)
{
    launch();
    ASSERT_TRUE(waitFor([&] { return answers(); }, 10.0));
    const QString reports = folder.path() + "/reports";
    QDir().mkpath(reports);
    for (const QStringList& command : {QStringList{"--status"}, QStringList{"--status", "--json"},
                                       QStringList{"--status", "--watch"}, QStringList{"--save-report", reports},
                                       QStringList{"--help"}, QStringList{"--version"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        QProcess asked;
        asked.setProcessEnvironment(environment);
        asked.setStandardOutputFile("/dev/full");
        asked.start(SONVALE_BINARY, command);
        ASSERT_TRUE(asked.waitForFinished(20000)) << "it goes on as if it had been read";
        EXPECT_EQ(asked.exitCode(), 1);
        EXPECT_EQ(asked.readAllStandardError().toStdString(), "sonvale: cannot write to standard output: No space left on device\n");
    }
}
