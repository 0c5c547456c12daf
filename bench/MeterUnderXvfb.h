#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include <string>

// The built meter, run as a user runs it: under a private Xvfb display with a tray along its
// top, on the given sound server, with settings of its own. For the benchmarks that measure
// the running process.
class MeterUnderXvfb {
public:
    // `settings`: the settings file's JSON text to start with; empty for none.
    explicit MeterUnderXvfb(const std::string& server, const std::string& settings = {});
    ~MeterUnderXvfb();  // ends the meter, then the tray and the display
    MeterUnderXvfb(const MeterUnderXvfb&) = delete;
    MeterUnderXvfb& operator=(const MeterUnderXvfb&) = delete;

    // Starts `program` (the meter unless told otherwise) and gives it 3 s to settle. False,
    // having said why on stderr, when the display or the program did not start.
    bool start(const QString& program = SONVALE_BINARY, const QStringList& arguments = {});
    // Closes the window as a user would: focuses it and presses Ctrl+W (the meter keeps running).
    void closeWindow();
    // The X display the meter runs on, once started.
    QString display() const { return environment.value("DISPLAY"); }

    QProcess meter;

private:
    QTemporaryDir folder;
    QProcess xvfb;
    QProcess tray;
    QProcessEnvironment environment;
};

// User and system CPU seconds of a thread so far, from its /proc stat file.
double cpuSeconds(const std::string& statPath);
// CPU seconds of all of a process's threads so far, to the nanosecond.
double cpuSeconds(qint64 pid);
// Context switches of all the process's threads so far: how often they woke.
long long wakeUps(qint64 pid);
// Context switches of the process's main thread so far.
long long mainThreadWakeUps(qint64 pid);
