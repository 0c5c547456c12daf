#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <string>

// The built meter, run as a user runs it: under a private Xvfb display, on the given sound
// server, with settings of its own. For the benchmarks that measure the running process.
class MeterUnderXvfb {
public:
    explicit MeterUnderXvfb(const std::string& server);
    ~MeterUnderXvfb();  // ends the meter, then the display
    MeterUnderXvfb(const MeterUnderXvfb&) = delete;
    MeterUnderXvfb& operator=(const MeterUnderXvfb&) = delete;

    // False, having said why on stderr, when the display or the meter did not start.
    bool start();
    // Closes the window as a user would: focuses it and presses Ctrl+W (the meter keeps running).
    void closeWindow();

    QProcess meter;

private:
    QTemporaryDir folder;
    QProcess xvfb;
    QProcessEnvironment environment;
};

// User and system CPU seconds of a process or thread so far, from its /proc stat file.
double cpuSeconds(const std::string& statPath);
double cpuSeconds(qint64 pid);
