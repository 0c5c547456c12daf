#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <tuple>

#include "analysis/AnalysisRecord.h"

// The file `sonvale analyze --output` appends records to as each file is measured. Each record
// is one whole line written with one call: records of several runs at once do not interleave,
// and a run killed at any moment leaves whole records (and at most the start of one it was
// writing, which the next resume takes away). With `resume`, the records there name the files
// that need no measuring again: those measured. A failure recorded is no measurement, and its
// file is measured again, its new record appended after the old; so where a file has records
// of both, its measurement counts, wherever it stands. It is only ever a regular file of the
// running user's own, opened by its own name, never through a link.
class RecordFile {
public:
    enum class Kind { text, json, csv };

    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens `path` to append to, made when it is not there; a CSV file gets the header of
    // `columns` first. False, with `error` saying why and the file untouched, where it cannot
    // be: a link, a file of another user's or with other names, a file holding anything but
    // records of this kind (JSON or CSV under a header this meter writes or wrote; text is not
    // read back), or one ending in the start of a record without `resume`. With `resume`, that
    // torn record, and nothing else, is cut away.
    bool open(const QByteArray& path, Kind kind, bool resume, QString& error,
              const QByteArrayList& columns = AnalysisRecord::csvColumns(false));

    // The columns of a CSV file's header, the one there (of an earlier version, or of other
    // options) or the one written: the rows appended go in them, so the file stays one table.
    const QByteArrayList& csvColumns() const { return columns; }

    // Whether a measurement of this file, as it is now, is there already (with `resume`); and
    // whether failures are, and nothing else, so that measuring it again is trying again.
    bool has(const FileIdentity& identity) const;
    bool failedBefore(const FileIdentity& identity) const;

    // False, with `error` saying why, where the record could not be written whole.
    bool append(const QByteArray& record, QString& error);

private:
    int fd = -1;
    QByteArray name;
    QByteArrayList columns;
    // Whether each file (path, size, modified) has a measurement among its records.
    std::map<std::tuple<QByteArray, int64_t, QString>, bool> recorded;
};
