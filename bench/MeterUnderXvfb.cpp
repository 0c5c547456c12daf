/*
 * Runs a program on a throwaway X display and reads CPU time and context switches from /proc. The
 * constructor prepares one environment, start() adds the display number to it, and the tray, the
 * program and closeWindow()'s xdotool all run under it, so start() has to come before
 * closeWindow(). The free functions share no state with the class: they return running totals, so
 * a caller measures an interval by subtracting two readings.
 */
#include "MeterUnderXvfb.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

MeterUnderXvfb::MeterUnderXvfb(const std::string& server, const std::string& settings)
{
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("PULSE_SERVER", QString::fromStdString(server));
    environment.insert("XDG_CONFIG_HOME", folder.path());
    if (!settings.empty()) {
        // QFile does not create missing folders, so the path has to exist before the open.
        QDir(folder.path()).mkpath("Quenfold/Sonvale");
        QFile file(folder.path() + "/Quenfold/Sonvale/settings.json");
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::fromStdString(settings));
    }
}

MeterUnderXvfb::~MeterUnderXvfb()
{
    if (meter.state() != QProcess::NotRunning) {
        meter.terminate();
        meter.waitForFinished(5000);
    }
    tray.terminate();
    tray.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

bool MeterUnderXvfb::start(const QString& program, const QStringList& arguments)
{
    // With -displayfd 1, Xvfb picks a free display number itself and writes it to stdout once it
    // is ready, so the first output both names the display and ends the wait.
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!xvfb.waitForReadyRead(10000)) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return false;
    }
    // "99" and a newline become ":99".
    environment.insert("DISPLAY", ":" + QString::fromUtf8(xvfb.readLine()).trimmed());
    // A freedesktop tray, so the meter's icon is drawn as on a desktop.
    tray.setProcessEnvironment(environment);
    tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                          "--SetDockType", "true"});
    tray.waitForStarted(5000);
    meter.setProcessEnvironment(environment);
    meter.start(program, arguments);
    if (!meter.waitForStarted(5000)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(program));
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // launched and metering
    return true;
}

void MeterUnderXvfb::closeWindow()
{
    QProcess close;
    close.setProcessEnvironment(environment);
    // The anchors keep out windows whose title merely contains the name; --sync holds the key
    // press until the focus has arrived.
    close.start("xdotool", {"search", "--onlyvisible", "--name", "^Sonvale$", "windowfocus", "--sync", "key", "ctrl+w"});
    close.waitForFinished(5000);
    std::this_thread::sleep_for(std::chrono::seconds(1));
}

double cpuSeconds(const std::string& statPath)
{
    std::ifstream stat(statPath);
    std::string line;
    std::getline(stat, line);
    if (line.empty())
        return 0.0;
    // The command name stands in parentheses and may itself hold spaces or ')', so counting starts
    // after the last one, at field 3.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    // 150 user and 50 system ticks at 100 ticks a second give 2.0 s.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double cpuSeconds(qint64 pid)
{
    // The scheduler's nanosecond count of each thread: the stat file's clock ticks are too
    // coarse for a process that should use a fraction of a percent.
    const QString tasks = QString("/proc/%1/task").arg(pid);
    double total = 0.0;
    // Covers the threads alive at this moment; one that ends before its file is opened adds
    // nothing.
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + "/" + tid + "/schedstat");
        if (schedstat.open(QIODevice::ReadOnly))
            total += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

namespace {

long long switchesOf(const QString& statusPath)
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    long long total = 0;
    // Counts of 150 and 7 add up to 157.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return total;
}

}  // namespace

long long wakeUps(qint64 pid)
{
    const QString tasks = QString("/proc/%1/task").arg(pid);
    long long total = 0;
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        total += switchesOf(tasks + "/" + tid + "/status");
    return total;
}

long long mainThreadWakeUps(qint64 pid)
{
    // On Linux the main thread's id equals the process id.
    return switchesOf(QString("/proc/%1/task/%1/status").arg(pid));
}
