#include "analysis/ProgressLine.h"

#include <QString>

#include <locale.h>
#include <sys/ioctl.h>
#include <wchar.h>

#include <algorithm>
#include <cmath>

#include "Views/ForeignText.h"
#include "analysis/AnalysisRecord.h"
#include "analysis/RecordFile.h"

namespace {

// The columns a text takes on a terminal, as the C library tells each character's. It is told
// in a UTF-8 locale of its own, whatever the process's is: the names are shown as UTF-8.
int columnsOf(const QString& text)
{
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    const locale_t before = utf8 ? ::uselocale(utf8) : locale_t(nullptr);
    int columns = 0;
    for (const char32_t c : text.toUcs4()) {
        const int width = ::wcwidth(static_cast<wchar_t>(c));
        columns += width < 0 ? 1 : width;  // one the library does not know still shows as something
    }
    if (utf8)
        ::uselocale(before);
    return columns;
}

// The name on one line, cut short to `room` columns at most. It is cut to as many characters
// first, then shorter while it is still wider (wide letters take two columns each).
QString fitted(const QByteArray& name, int room)
{
    const std::string whole = QString::fromUtf8(name).toStdString();
    for (int longest = room; longest > 0;) {
        const QString shown = QString::fromStdString(foreignText(whole, longest));
        const int over = columnsOf(shown) - room;
        if (over <= 0)
            return shown;
        longest -= std::max(1, over / 2);
    }
    return {};
}

// "4:10", "1:02:03": whole seconds, rounded up, so that no time is left only at the end.
QString clockText(double seconds)
{
    const auto whole = static_cast<int64_t>(std::ceil(std::max(0.0, seconds)));
    const int64_t h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    return h > 0 ? QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'))
                 : QString("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
}

// "  45%  120x real time  2 failed  4:10 left"; `compact`: "  45%  120x  2 failed  4:10 left".
QString tailOf(const RunProgress& progress, bool compact)
{
    QString tail = QString("  %1%  %2x").arg(std::lround(progress.share * 100)).arg(std::lround(progress.speed));
    if (!compact)
        tail += " real time";
    if (progress.failures > 0)
        tail += QString("  %1 failed").arg(progress.failures);
    if (progress.remaining)
        tail += "  " + clockText(*progress.remaining) + " left";
    return tail;
}

// A name too short to tell the file by is left out.
constexpr int shortestName = 8;

}  // namespace

QByteArray progressLine(const RunProgress& progress, int columns)
{
    const QString head = QString("[%1/%2] ").arg(progress.current).arg(progress.count);
    const QByteArray file = progress.file.mid(progress.file.lastIndexOf('/') + 1);
    // The last column is left free: a terminal wraps a line that fills it at the next character.
    const int width = std::max(columns - 1, 1);
    // On a narrow terminal, the name keeps its room before the words about the speed do.
    QString line;
    for (const bool compact : {false, true}) {
        const QString tail = tailOf(progress, compact);
        const int room = width - columnsOf(head) - columnsOf(tail);
        if (room >= shortestName) {
            line = head + fitted(file, room) + tail;
            break;
        }
        line = (head + tail).left(width);  // only digits and words of ours: one column each
    }
    return "\r\033[K" + line.toUtf8();
}

int terminalColumns(int fd)
{
    struct winsize size {};
    return ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

RemainingTime::RemainingTime(const std::vector<FileEntry>& entries, const QByteArray& workingFolder,
                             const RecordFile* recorded)
{
    sizes.reserve(entries.size());
    for (const FileEntry& entry : entries) {
        const FileIdentity identity = FileIdentity::of(entry.input, workingFolder);
        const bool passedBy = identity.size < 0 || (recorded && recorded->has(identity));
        sizes.push_back(passedBy ? 0.0 : static_cast<double>(identity.size));
        total += sizes.back();
    }
}

std::optional<double> RemainingTime::after(double elapsed, double done) const
{
    if (done <= 0.0 || elapsed <= 0.0)
        return std::nullopt;
    return elapsed * std::max(0.0, total - done) / done;
}
