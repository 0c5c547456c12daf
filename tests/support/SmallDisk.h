#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A real filesystem of its own, small enough to fill: a tmpfs mounted over a temporary folder
// for the test's life. Mounting needs root (as under CI); elsewhere `mounted()` is false and
// `why()` says so, for the test to skip with.
class SmallDisk {
public:
    explicit SmallDisk(const char* size = "64k");
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return isMounted; }
    const QString& why() const { return problem; }
    QString path() const { return folder.path(); }

    // Fills what is left with one file ("filler"), leaving `keep` bytes free at most.
    void fill(qint64 keep = 0);
    // Frees the filler again.
    void makeRoom();

private:
    QTemporaryDir folder;
    bool isMounted = false;
    QString problem;
};
