#include "analysis/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

const QString otherLines = "it holds other lines than these records (its first line is not their header)";

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The record file at `path`, opened to read and append, made when it is not there; -1 with
// `why` where it is anything but a regular file of the running user's own with no other name.
// In a folder others can write to, a link, another name of a file or a file of theirs could be
// laid in its place to lead the records, and the cutting of a torn one, into a file of ours
// elsewhere (or theirs).
int openOwnFile(const QByteArray& path, QString& why)
{
    // A FIFO or a device is refused without waiting on it or making it our terminal.
    const int fd =
        ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        const bool isLink = error == ELOOP && ::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode);
        why = isLink ? "it is a symbolic link (records are never written through one)" : reason(error);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        why = reason(errno);
    else if (!S_ISREG(status.st_mode))
        why = "not a regular file";
    else if (status.st_uid != ::geteuid())
        why = "it belongs to another user";
    else if (status.st_nlink > 1)
        why = "it has other names (records are never written through a hard link)";
    else if (::fcntl(fd, F_SETFL, O_APPEND) != 0)  // O_NONBLOCK was for the opening alone
        why = reason(errno);
    if (!why.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The whole content of an open file, read from its start.
bool readAll(int fd, QByteArray& content)
{
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        content.append(buffer, n);
        at += n;
    }
}

// A record file's content divided: its whole records, each with the line it starts on, and
// where what follows them begins (what no end of line closes yet). A CSV record ends at an end
// of line outside quotes, so the newlines of a quoted name stay within it.
struct Division {
    struct Record {
        QByteArray text;
        int line;
    };
    std::vector<Record> records;
    qsizetype rest = 0;
    int restLine = 1;
};

Division divide(const QByteArray& content, bool csvQuoting)
{
    Division division;
    bool quoted = false;
    int line = 1;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '"' && csvQuoting)
            quoted = !quoted;
        if (c != '\n')
            continue;
        line += 1;
        if (quoted)
            continue;
        division.records.push_back({content.mid(division.rest, i - division.rest), division.restLine});
        division.rest = i + 1;
        division.restLine = line;
    }
    return division;
}

// The files the records are of; false, with `error` saying where, at the first line that is no
// record of this kind (a CSV file's first is the header, whose columns `columns` becomes).
bool readRecords(const std::vector<Division::Record>& records, RecordFile::Kind kind,
                 std::vector<RecordedFile>& recordedFiles, QByteArrayList& columns, QString& error)
{
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& [line, number] = records[i];
        if (kind == RecordFile::Kind::csv && i == 0) {
            const std::optional<QByteArrayList> header = AnalysisRecord::csvColumnsIn(line);
            if (!header) {
                error = otherLines;
                return false;
            }
            columns = *header;
            continue;
        }
        if (line.isEmpty())
            continue;
        const std::optional<RecordedFile> recorded = kind == RecordFile::Kind::csv
                                                         ? AnalysisRecord::recordedInCsv(line, columns)
                                                         : AnalysisRecord::recordedInJson(line);
        if (!recorded) {
            error = QString("line %1 is no record of this kind").arg(number);
            return false;
        }
        recordedFiles.push_back(*recorded);
    }
    return true;
}

// Whether what follows the whole records is the start of one the meter was writing when it was
// stopped (or, in a CSV file with nothing else, of the header).
bool isTornRecord(const QByteArray& rest, RecordFile::Kind kind, bool alone, const QByteArrayList& columns)
{
    if (kind == RecordFile::Kind::json)
        return AnalysisRecord::beginsJson(rest);
    return alone ? (columns.join(',') + '\n').startsWith(rest) : AnalysisRecord::beginsCsv(rest, columns.size());
}

}  // namespace

RecordFile::~RecordFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool RecordFile::open(const QByteArray& path, Kind kind, bool resume, QString& error, const QByteArrayList& header)
{
    name = path;
    columns = header;
    auto failed = [&](const QString& why) {
        error = "cannot write the records to " + QString::fromLocal8Bit(path) + ": " + why;
        return false;
    };
    QString why;
    fd = openOwnFile(path, why);
    if (fd < 0)
        return failed(why);
    QByteArray content;
    if (!readAll(fd, content))
        return failed(reason(errno));

    // All that is there is known to be these records, and a torn one at most, before anything
    // is written or cut. (Text is for people: only a torn last line is looked for.)
    const Division division = divide(content, kind == Kind::csv);
    std::vector<RecordedFile> recordedFiles;
    if (kind != Kind::text && !readRecords(division.records, kind, recordedFiles, columns, why))
        return failed(why);
    const QByteArray rest = content.mid(division.rest);
    const bool alone = division.records.empty();
    if (!rest.isEmpty() && kind != Kind::text && !isTornRecord(rest, kind, alone, columns))
        return failed(kind == Kind::csv && alone ? otherLines
                                                 : QString("line %1 is no record of this kind").arg(division.restLine));
    if (!rest.isEmpty() && !resume)
        return failed(kind == Kind::text ? "its last line is unfinished"
                                         : "its last record is unfinished (add --resume to take it away and go on)");
    if (!rest.isEmpty() && ::ftruncate(fd, division.rest) != 0)
        return failed(reason(errno));

    if (kind == Kind::csv && alone && !append(columns.join(',') + '\n', why))
        return failed(why);
    for (const auto& [identity, failed] : recordedFiles)
        recorded[{identity.path, identity.size, identity.modified}] |= !failed;
    return true;
}

bool RecordFile::has(const FileIdentity& identity) const
{
    const auto found = recorded.find({identity.path, identity.size, identity.modified});
    return found != recorded.end() && found->second;
}

bool RecordFile::failedBefore(const FileIdentity& identity) const
{
    const auto found = recorded.find({identity.path, identity.size, identity.modified});
    return found != recorded.end() && !found->second;
}

bool RecordFile::append(const QByteArray& record, QString& error)
{
    for (;;) {
        const ssize_t n = ::write(fd, record.constData(), static_cast<size_t>(record.size()));
        if (n == record.size())
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        const int why = n < 0 ? errno : ENOSPC;
        // A part written is taken back, so the file ends with whole records.
        if (n > 0) {
            struct stat status {};
            if (::fstat(fd, &status) == 0)
                (void)::ftruncate(fd, status.st_size - n);
        }
        error = "cannot write the records to " + QString::fromLocal8Bit(name) + ": " + reason(why);
        return false;
    }
}
