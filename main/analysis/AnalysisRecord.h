#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include "analysis/FileAnalysis.h"

// Which file, and which version of it, a record is of: records from many runs and machines
// merge, and are checked against the files later, by these.
struct FileIdentity {
    QByteArray input;  // the path as given
    QByteArray path;   // absolute, as the system names it (any bytes)
    int64_t size = -1;  // bytes; −1 where the file cannot be looked at
    QString modified;   // "2026-12-17T15:51:43.123456789Z"; empty where unknown

    // Looks at the file (following links) now.
    static FileIdentity of(const QByteArray& input, const QByteArray& workingFolder);
    bool sameFile(const FileIdentity& other) const
    {
        return path == other.path && size == other.size && modified == other.modified;
    }
};

// A record read back: the file it is of, and whether it is a failure rather than a measurement.
struct RecordedFile {
    FileIdentity identity;
    bool failed = false;
};

// A file's line in what `sonvale analyze` prints: its readings, or why there are none, with
// the file's identity. Numbers have two decimals. A loudness that is no reading (LoudnessFloor.h)
// and the peak of digital silence are null in JSON, "-inf" in CSV and "-∞" in text; no range is
// null, an empty cell and "-".
struct AnalysisRecord {
    const FileIdentity& identity;
    const FileMeasurement& measurement;
    double target;                  // LUFS: the deviation is the integrated loudness's from it
    std::optional<double> ceiling;  // dBTP: with one, the record says whether the file passes
    QByteArray plot;                // the plot's path, when one was drawn
    QString version;                // of the meter

    // The integrated loudness less the target, and whether the file passes: on target within
    // 1 LU (the tolerance of a target that names none) and its true peak at or under the
    // ceiling, judged on the numbers the record shows.
    std::optional<double> deviation() const;
    std::optional<bool> passes() const;

    QByteArray json() const;  // one line
    QByteArray csv() const;   // one row
    static QByteArray csvHeader();
    // A line for people, then a line for each warning. (A failure is not printed in text.)
    QByteArray text(bool showDeviation) const;

    // The file a line of records is of, and whether it is a failure; none for a line that is no
    // record of this kind.
    static std::optional<RecordedFile> recordedInJson(const QByteArray& line);
    static std::optional<RecordedFile> recordedInCsv(const QByteArray& line);

    // Whether `fragment` could be the start of a line json() or csv() writes, cut off anywhere
    // before its end: what a run stopped while writing a record leaves, and nothing else.
    static bool beginsJson(const QByteArray& fragment);
    static bool beginsCsv(const QByteArray& fragment);
};
