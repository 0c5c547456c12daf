#include "analysis/AnalyzeCommand.h"

#include <QBuffer>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <numeric>
#include <vector>

#include "Views/NumberFormatting.h"
#include "analysis/AnalysisBatch.h"
#include "analysis/AnalysisPlot.h"
#include "analysis/AnalysisRecord.h"
#include "analysis/FileAnalysis.h"
#include "analysis/FileList.h"
#include "analysis/ProgressLine.h"
#include "analysis/RecordFile.h"
#include "platform/ui/CheckedOutput.h"
#include "platform/ui/FileNames.h"
#include "platform/ui/FileWriting.h"

namespace {

void print(std::FILE* to, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
}

std::optional<double> numberIn(const QByteArray& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// How many files became what, by FileOutcome::Kind.
using Tally = std::array<size_t, 4>;

// "12 measured, 2 retried after a recorded failure, 3 passed over as no audio files": said where
// not every file was measured, or some were tried again.
QByteArray tallyOf(const Tally& counts, size_t retried)
{
    auto count = [&](FileOutcome::Kind kind) { return counts[static_cast<size_t>(kind)]; };
    if (count(FileOutcome::Kind::measured) == std::accumulate(counts.begin(), counts.end(), size_t{0}) && retried == 0)
        return {};
    QStringList parts{QString("%1 measured").arg(count(FileOutcome::Kind::measured))};
    if (retried > 0)
        parts << QString("%1 retried after a recorded failure").arg(retried);
    if (count(FileOutcome::Kind::recorded) > 0)
        parts << QString("%1 already recorded").arg(count(FileOutcome::Kind::recorded));
    if (count(FileOutcome::Kind::passedOver) > 0)
        parts << QString("%1 passed over as no audio files").arg(count(FileOutcome::Kind::passedOver));
    if (count(FileOutcome::Kind::failed) > 0)
        parts << QString("%1 could not be measured").arg(count(FileOutcome::Kind::failed));
    return parts.join(", ").toUtf8();
}

// Where a file's plot goes: its name with .png, numbered when two files share a name; a new
// file, never one that is there.
QByteArray savePlot(const QByteArray& folder, const QByteArray& file, const QImage& image, QString& error)
{
    QByteArray base = file.mid(file.lastIndexOf('/') + 1);
    if (const qsizetype dot = base.lastIndexOf('.'); dot > 0)
        base.truncate(dot);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    platform::FileFolder dir(folder);
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    for (int n = 1; n < 10000; ++n) {
        const QByteArray name = n == 1 ? base + ".png" : base + '-' + QByteArray::number(n) + ".png";
        std::string why;
        switch (dir.create(name, png, why)) {
        case platform::FileFolder::Made::file:
            return prefix + name;
        case platform::FileFolder::Made::nameTaken:
            continue;
        case platform::FileFolder::Made::failed:
            error = "could not write " + QString::fromLocal8Bit(prefix + name) + ": " + QString::fromStdString(why);
            return {};
        }
    }
    error = "could not write a plot of " + QString::fromLocal8Bit(file) + ": every name for it is taken";
    return {};
}

}  // namespace

QString AnalyzeCommand::usage()
{
    return "Usage: sonvale analyze [OPTION]... FILE...\n"
           "Measures audio and video files: integrated loudness, loudness range, true peak, sample peak,\n"
           "maximum momentary and short-term loudness, duration, sample rate, channels.\n"
           "\n"
           "  --json                one JSON object per file and line\n"
           "  --csv                 a header, then one row per file\n"
           "  --jobs N              files measured at once (default: one per core)\n"
           "  --recursive           measure the files in the folders named, and in theirs\n"
           "  --files-from LIST     measure the files listed in LIST, one a line (- reads them from stdin);\n"
           "                        what is no audio or video is passed over, as with --recursive\n"
           "  --null                the list's paths are each ended by a NUL byte (find -print0)\n"
           "  --output FILE         append each record to FILE as soon as its file is measured\n"
           "  --resume              with --output: measure only the files FILE holds no measurement of\n"
           "  --target LUFS         the loudness aimed at (default: the meter's target, else -23)\n"
           "  --max-true-peak DBTP  add whether each file passes: within 1 LU of the target, its\n"
           "                        true peak at or under DBTP\n"
           "  --stream N            measure each file's audio stream N, counted from 0 (default: its main\n"
           "                        one; the record's \"stream\" names the stream measured)\n"
           "  --dual-mono           a mono file counts as played on two loudspeakers (3 LU louder than\n"
           "                        its one channel alone, the default)\n"
           "  --plot DIR            a PNG of each file's loudness over time in DIR\n"
           "  --help, -h            this help\n";
}

AnalyzeCommand AnalyzeCommand::parse(const QByteArrayList& arguments, const QByteArray& workingFolder)
{
    AnalyzeCommand command;
    command.workingFolder = workingFolder;
    auto misused = [&](const QString& why) {
        command.problem = why;
        return command;
    };
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QByteArray& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // "-h" is the help, as in most commands; a file of that name is "./-h", or after "--".
        if (optionsEnded || (!a.startsWith("--") && a != "-h")) {
            command.paths << a;
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--json" || a == "--csv") {
            if (command.format != Format::text)
                return misused("choose one of --json and --csv");
            command.format = a == "--json" ? Format::json : Format::csv;
        } else if (a == "--jobs") {
            bool ok = false;
            const int jobs = hasValue ? arguments[++i].toInt(&ok) : 0;
            if (!ok || jobs < 1 || jobs > 256)
                return misused("--jobs needs a number from 1 to 256");
            command.jobs = jobs;
        } else if (a == "--plot" || a == "--files-from" || a == "--output") {
            if (!hasValue || arguments[i + 1].isEmpty())
                return misused(QString::fromLatin1(a) + (a == "--plot" ? " needs a folder" : " needs a file"));
            (a == "--plot" ? command.plotFolder : a == "--output" ? command.output : command.filesFrom) = arguments[++i];
        } else if (a == "--stream") {
            bool ok = false;
            const int stream = hasValue ? arguments[++i].toInt(&ok) : -1;
            if (!ok || stream < 0 || stream > 1000)
                return misused("--stream needs a number from 0 to 1000");
            command.stream = stream;
        } else if (a == "--target") {
            command.target = hasValue ? numberIn(arguments[++i]) : std::nullopt;
            if (!command.target || *command.target < -70.0 || *command.target > 0.0)
                return misused("--target needs a loudness from -70 to 0 LUFS");
            command.targetGiven = true;
        } else if (a == "--max-true-peak") {
            command.ceiling = hasValue ? numberIn(arguments[++i]) : std::nullopt;
            if (!command.ceiling || *command.ceiling < -70.0 || *command.ceiling > 6.0)
                return misused("--max-true-peak needs a level from -70 to 6 dBTP");
        } else if (a == "--null") {
            command.nulSeparated = true;
        } else if (a == "--resume") {
            command.resume = true;
        } else if (a == "--recursive") {
            command.recursive = true;
        } else if (a == "--dual-mono") {
            command.dualMono = true;
        } else if (a == "--help" || a == "-h") {
            command.help = true;
            return command;
        } else {
            return misused("unknown option: " + QString::fromLocal8Bit(a));
        }
    }
    if (command.paths.isEmpty() && command.filesFrom.isEmpty())
        return misused("no file to measure");
    if (command.nulSeparated && command.filesFrom.isEmpty())
        return misused("--null is for the list of --files-from");
    if (command.resume && command.output.isEmpty())
        return misused("--resume goes with --output");
    if (command.resume && command.format == Format::text)
        return misused("--resume needs records it can read back: add --json or --csv");
    return command;
}

int AnalyzeCommand::run(std::FILE* out, std::FILE* err) const
{
    platform::CheckedOutput standardOutput(out);
    auto fail = [&](int code, const QString& why) {
        print(err, "sonvale analyze: " + why.toLocal8Bit() + (code == 2 ? "\n\n" + usage().toUtf8() : "\n"));
        return code;
    };
    auto writeFailed = [&] {
        return fail(1, "cannot write to standard output: " + QString::fromLocal8Bit(standardOutput.problem().c_str()));
    };
    if (help)
        return standardOutput.print(usage().toUtf8()) && standardOutput.finish() ? 0 : writeFailed();
    if (!problem.isEmpty())
        return fail(2, problem);
    struct stat folder {};
    if (!plotFolder.isEmpty() && (::stat(plotFolder.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode)))
        return fail(2, "no such folder for the plots: " + QString::fromLocal8Bit(plotFolder));

    QByteArrayList listed;
    QString error;
    if (!filesFrom.isEmpty() && !readFileList(filesFrom, nulSeparated, listed, error))
        return fail(1, error);
    RecordFile records;
    const RecordFile::Kind kind = format == Format::json  ? RecordFile::Kind::json
                                  : format == Format::csv ? RecordFile::Kind::csv
                                                          : RecordFile::Kind::text;
    if (!output.isEmpty() && !records.open(output, kind, resume, error))
        return fail(1, error);

    std::vector<FileEntry> entries = listFiles(paths, recursive);
    for (FileEntry& entry : listFiles(listed, recursive, true))
        entries.push_back(std::move(entry));
    const size_t count = entries.size();
    const int workers =
        static_cast<int>(std::min<size_t>(count, jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount())));
    const double aim = target.value_or(-23.0);

    if (format == Format::csv && output.isEmpty() && !standardOutput.print(AnalysisRecord::csvHeader()))
        return writeFailed();
    const bool showProgress = ::isatty(::fileno(err)) == 1;
    const std::optional<RemainingTime> remaining =
        showProgress ? std::optional<RemainingTime>(std::in_place, entries, workingFolder, resume ? &records : nullptr)
                     : std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    std::vector<FileMeasurement> measured;  // kept for the programme of them all
    Tally counts{};
    size_t retried = 0;
    bool allMeasured = true;
    AnalysisBatch batch(entries, workingFolder, resume ? &records : nullptr, workers,
                        FileAnalysisOptions{dualMono, stream});
    auto progress = [&](size_t next) {
        if (!showProgress || next >= count)
            return;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const RunProgress now{next,
                              count,
                              entries[next].input,
                              batch.share(next),
                              elapsed > 0 ? batch.measuredSeconds() / elapsed : 0.0,
                              counts[static_cast<size_t>(FileOutcome::Kind::failed)],
                              remaining->after(elapsed, batch.done(remaining->weights()))};
        print(err, progressLine(now, terminalColumns(::fileno(err))));
        std::fflush(err);
    };
    // With a file of records, each goes there as soon as it is made; on standard output, in order.
    while (std::unique_ptr<FileOutcome> outcome = batch.take(!output.isEmpty(), progress)) {
        if (showProgress)
            print(err, "\r\033[K");
        counts[static_cast<size_t>(outcome->kind)] += 1;
        retried += outcome->retried ? 1 : 0;
        if (outcome->kind == FileOutcome::Kind::recorded || outcome->kind == FileOutcome::Kind::passedOver)
            continue;
        FileMeasurement& m = outcome->measurement;
        AnalysisRecord record{outcome->identity, m, aim, ceiling, {}, version};
        if (!m.measured()) {
            allMeasured = false;
            print(err, "sonvale analyze: " + outcome->identity.input + ": " + QByteArray::fromStdString(m.error) + "\n");
            if (format == Format::text)
                continue;
        }
        if (m.measured() && !plotFolder.isEmpty()) {
            const QImage plot = analysisPlot(m, QString::fromLocal8Bit(outcome->identity.input), aim);
            record.plot = savePlot(platform::absolutePath(plotFolder, workingFolder), outcome->identity.input, plot, error);
            if (record.plot.isEmpty()) {
                allMeasured = false;
                print(err, "sonvale analyze: " + error.toLocal8Bit() + "\n");
            }
        }
        const QByteArray line = format == Format::json  ? record.json()
                                : format == Format::csv ? record.csv()
                                                        : record.text(targetGiven || ceiling);
        if (!output.isEmpty()) {
            if (!records.append(line, error)) {
                batch.stop();
                return fail(1, error);
            }
        } else if (!standardOutput.print(line)) {
            batch.stop();  // nothing more is measured for a reader that gets none of it
            return writeFailed();
        }
        m.history.clear();
        if (m.measured() && format == Format::text && output.isEmpty())
            measured.push_back(std::move(m));
    }

    if (measured.size() > 1 &&
        !standardOutput.print(QString::fromStdString(fmtLU(integratedOfAll(measured), 1)).rightJustified(6).toUtf8() +
                              " LUFS  all " + QByteArray::number(static_cast<qulonglong>(measured.size())) +
                              " files as one programme\n"))
        return writeFailed();
    if (!standardOutput.finish())
        return writeFailed();
    if (const QByteArray tally = tallyOf(counts, retried); !tally.isEmpty())
        print(err, "sonvale analyze: " + tally + "\n");
    return allMeasured ? 0 : 1;
}
