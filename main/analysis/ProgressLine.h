#pragma once

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/FileList.h"

class RecordFile;

// The line `sonvale analyze` keeps on a terminal while it measures, redrawn in place: the
// file measured now, how far the run has come, the failures so far and the time left.

// How far a run has come.
struct RunProgress {
    size_t current = 0;  // the first file not yet done, from 0
    size_t count = 0;    // of how many
    QByteArray file;     // its path, as given (any bytes)
    double share = 0.0;  // of it measured, 0..1
    double speed = 0.0;  // the audio measured so far, × real time
    size_t failures = 0;              // files that could not be measured so far
    std::optional<double> remaining;  // seconds left, once there is enough to tell
};

// "[3/12] take 4.flac  45%  120x real time  2 failed  4:10 left", starting where the line starts
// and erasing what was there. It stays on one line of a terminal `columns` wide, as a redrawn
// line must (one that wraps leaves its first part behind at every update): the file's name is
// shown on one line, its control characters as spaces (a newline, an escape), and cut short
// with an ellipsis to the room the rest leaves, counted in the terminal's columns (two for a
// wide letter, none for an accent).
QByteArray progressLine(const RunProgress& progress, int columns);

// How many columns wide the terminal at `fd` is; 80 where it tells none.
int terminalColumns(int fd);

// The time a run has left, from what it has done so far, reckoned in the bytes of its files: a
// file twice as long takes about twice as long, while one count of files would weigh a song
// like a concert. Files a record file already holds a measurement of (which a run resuming
// passes by at once) weigh nothing.
class RemainingTime {
public:
    RemainingTime(const std::vector<FileEntry>& entries, const QByteArray& workingFolder, const RecordFile* recorded);

    // What each file weighs, by entry.
    const std::vector<double>& weights() const { return sizes; }
    // Seconds left after `elapsed` seconds, in which `done` of the weights was done; none
    // before anything is.
    std::optional<double> after(double elapsed, double done) const;

private:
    std::vector<double> sizes;
    double total = 0.0;
};
