#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QString>

namespace platform {
class SingleInstance;
}

// What a launch was asked to do. Without arguments (or with Qt's own single-dash options,
// such as -platform) it starts the meter, or shows the one running. The double-dash options
// talk to the running meter, print its answer and leave, without starting one.
struct CommandLine {
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum class Kind { startMeter, help, version, status, reset, saveReport, addMeter, removeMeter, misused };
    Kind kind = Kind::startMeter;
    bool json = false;
    bool watch = false;
    bool hidden = false;  // for startMeter: the window stays hidden (strip and tray up), as at login
    QByteArray folder;  // for saveReport: absolute, the bytes the system names it by
    int meter = 0;      // for reset, saveReport and removeMeter: the meter's number, from 1; 0: none given
    QByteArray source;  // for addMeter: as the settings name it ("system", "device:NAME", "app:NAME")
    QString problem;  // for misused: what was wrong

    // `arguments` without the program's name, as the system gave them; a relative folder is
    // taken from `workingFolder`.
    static CommandLine parse(const QByteArrayList& arguments, const QByteArray& workingFolder);
    static QString usage();

    // Runs a command other than startMeter: prints to stdout, or a one-line message to stderr,
    // and returns the exit code: 0 done; 1 no meter, it failed, or the answer could not be
    // written to stdout; 2 misused; `unansweredCode` the meter was asked but did not answer in
    // time, so what was asked may still be done.
    int run(const platform::SingleInstance& instance) const;
    static constexpr int unansweredCode = 3;
};
