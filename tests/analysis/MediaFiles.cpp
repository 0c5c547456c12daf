#include "MediaFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-v", "error", "-y"} + arguments);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

const QString stereoAtMinus20 = "volume=-1.94dB,pan=stereo|c0=c0|c1=c0";

QString tone(const QDir& folder, const QString& name, const QStringList& codec, int rate)
{
    const QString path = folder.filePath(name);
    const QString source = QString("sine=frequency=1000:sample_rate=%1:duration=10").arg(rate);
    EXPECT_TRUE(ffmpeg(QStringList{"-f", "lavfi", "-i", source, "-af", stereoAtMinus20} + codec + QStringList{path}))
        << name.toStdString();
    return path;
}

namespace {

void put16(QByteArray& out, uint16_t v)
{
    out.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8));
}

void put32(QByteArray& out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}

QByteArray wavHeader(uint16_t code, uint16_t bits, int rate, uint32_t dataBytes, uint16_t channels = 1)
{
    QByteArray out = "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, code);
    put16(out, channels);
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate) * bits / 8 * channels);
    put16(out, static_cast<uint16_t>(bits / 8 * channels));
    put16(out, bits);
    out += "data";
    put32(out, dataBytes);
    return out;
}

}  // namespace

QByteArray floatWav(const std::vector<float>& samples, int rate, int channels)
{
    QByteArray out = wavHeader(3, 32, rate, static_cast<uint32_t>(samples.size() * 4), static_cast<uint16_t>(channels));
    out.append(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size() * 4));
    return out;
}

QByteArray eightBitWav(const std::vector<float>& samples, int64_t statedFrames, int rate)
{
    QByteArray out = wavHeader(1, 8, rate, static_cast<uint32_t>(statedFrames));
    for (float x : samples)
        out.append(static_cast<char>(std::clamp<long>(std::lround(x * 128.0f) + 128, 0, 255)));
    return out;
}

bool writeFile(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && whole;
}

namespace {

// `sonvale COMMAND` with these arguments, its stdout on a pipe and its stderr on `errFd` (the
// child's end of a pipe or a terminal), both drained into `ran` as they fill: a long output
// never stalls the child. A terminal's reader sees EIO, not the end, once the child is gone.
// Run with fork and exec rather than QProcess: the arguments and the folder are bytes, not text.
Ran run(const QByteArray& command, const QByteArrayList& arguments, const QString& folder, bool asNobody, int errFd,
        int errRead)
{
    int outPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return {-1, {}, {}};
    const QByteArray binary = SONVALE_BINARY;
    std::vector<QByteArray> kept{binary, command};
    kept.insert(kept.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (QByteArray& a : kept)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray where = folder.toLocal8Bit();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errFd, 2);
        if (!where.isEmpty() && ::chdir(where.constData()) != 0)
            ::_exit(127);
        ::alarm(120);  // a run that hangs is killed, and fails the test
        constexpr uid_t nobody = 65534;
        if (asNobody && ::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errFd);
    Ran ran{-1, {}, {}};
    auto drain = [](int fd, QByteArray& into) {
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            into.append(buffer, n);
        return n > 0;
    };
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        fd_set readable;
        FD_ZERO(&readable);
        if (outOpen)
            FD_SET(outPipe[0], &readable);
        if (errOpen)
            FD_SET(errRead, &readable);
        if (::select(std::max(outPipe[0], errRead) + 1, &readable, nullptr, nullptr, nullptr) < 0)
            break;
        if (outOpen && FD_ISSET(outPipe[0], &readable))
            outOpen = drain(outPipe[0], ran.out);
        if (errOpen && FD_ISSET(errRead, &readable))
            errOpen = drain(errRead, ran.err);
    }
    ::close(outPipe[0]);
    ::close(errRead);
    int status = 0;
    ::waitpid(child, &status, 0);
    ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

}  // namespace

Ran analyze(const QByteArrayList& arguments, const QString& folder, bool asNobody)
{
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return {-1, {}, {}};
    return run("analyze", arguments, folder, asNobody, errPipe[1], errPipe[0]);
}

Ran tag(const QByteArrayList& arguments, const QString& folder)
{
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return {-1, {}, {}};
    return run("tag", arguments, folder, false, errPipe[1], errPipe[0]);
}

Ran analyzeOnTerminal(const QByteArrayList& arguments, int columns, const QString& folder)
{
    int terminal = -1, side = -1;
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    if (::openpty(&terminal, &side, nullptr, nullptr, &size) != 0)
        return {-1, {}, {}};
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    ::fcntl(side, F_SETFD, FD_CLOEXEC);
    return run("analyze", arguments, folder, false, side, terminal);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bytes(const QString& path)
{
    return path.toLocal8Bit();
}

QList<QJsonObject> objects(const QByteArray& lines)
{
    QList<QJsonObject> all;
    for (const QByteArray& line : lines.trimmed().split('\n'))
        if (!line.isEmpty())
            all << QJsonDocument::fromJson(line).object();
    return all;
}
