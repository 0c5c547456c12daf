#include "analysis/RecordFile.h"

#include <QByteArrayList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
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

// A CSV file's records, a quoted field's newlines kept within its record.
QByteArrayList csvRecords(const QByteArray& content)
{
    QByteArrayList records;
    QByteArray record;
    bool quoted = false;
    for (const char c : content) {
        if (c == '"')
            quoted = !quoted;
        if (c == '\n' && !quoted) {
            records << record;
            record.clear();
        } else {
            record += c;
        }
    }
    return records;
}

}  // namespace

RecordFile::~RecordFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool RecordFile::open(const QByteArray& path, Kind kind, bool resume, QString& error)
{
    name = path;
    auto failed = [&](const QString& why) {
        error = "cannot write the records to " + QString::fromLocal8Bit(path) + ": " + why;
        return false;
    };
    fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return failed(reason(errno));
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return failed(reason(errno));
    if (!S_ISREG(status.st_mode))
        return failed("not a regular file");
    QByteArray content;
    if (!readAll(fd, content))
        return failed(reason(errno));
    // The end of a record a run was writing when it was killed: not a record.
    if (!content.isEmpty() && !content.endsWith('\n')) {
        if (!resume)
            return failed("its last line is unfinished (add --resume to take it away and go on)");
        content.truncate(content.lastIndexOf('\n') + 1);
        if (::ftruncate(fd, content.size()) != 0)
            return failed(reason(errno));
    }
    if (kind == Kind::csv && content.isEmpty()) {
        QString why;
        if (!append(AnalysisRecord::csvHeader(), why))
            return failed(why);
        return true;
    }
    if (kind == Kind::csv && !content.startsWith(AnalysisRecord::csvHeader()))
        return failed("it holds other lines than these records (its first line is not their header)");
    if (resume && !readRecords(content, kind, error))
        return failed(error);
    return true;
}

bool RecordFile::readRecords(const QByteArray& content, Kind kind, QString& error)
{
    const QByteArrayList lines = kind == Kind::csv ? csvRecords(content).mid(1) : content.split('\n');
    int number = kind == Kind::csv ? 1 : 0;
    for (const QByteArray& line : lines) {
        number += 1;
        if (line.isEmpty())
            continue;
        const std::optional<FileIdentity> identity =
            kind == Kind::csv ? AnalysisRecord::identityInCsv(line) : AnalysisRecord::identityInJson(line);
        if (!identity) {
            error = QString("line %1 is no record of this kind").arg(number);
            return false;
        }
        recorded.insert({identity->path, identity->size, identity->modified});
    }
    return true;
}

bool RecordFile::has(const FileIdentity& identity) const
{
    return recorded.count({identity.path, identity.size, identity.modified}) > 0;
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
