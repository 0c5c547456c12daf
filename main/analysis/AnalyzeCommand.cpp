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
#include "analysis/AlbumMeasurement.h"
#include "analysis/AnalysisBatch.h"
#include "analysis/AnalysisPlot.h"
#include "analysis/AnalysisRecord.h"
#include "analysis/FileAnalysis.h"
#include "analysis/FileList.h"
#include "analysis/ProgressLine.h"
#include "analysis/RecordFile.h"
#include "controller/Settings.h"
#include "platform/files/CheckedOutput.h"
#include "platform/files/FileNames.h"
#include "platform/files/FileWriting.h"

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

// The presets' ids as the settings store them ("streaming, appleMusic, ..."), one list for the
// meter and the command; in lines of at most `width`, each after `indent` blanks.
QString presetList(int indent = 0, int width = 1000)
{
    QString all, line;
    for (const TargetPreset& preset : Settings::targetPresets()) {
        const QString id = QString::fromStdString(preset.id) + (&preset == &Settings::targetPresets().back() ? "" : ",");
        if (!line.isEmpty() && line.size() + 1 + id.size() > width) {
            all += line + '\n';
            line.clear();
        }
        line += line.isEmpty() ? QString(indent, ' ') + id : ' ' + id;
    }
    return all + line;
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
    // Counted: the German for "measured" and "could not be" follows the number.
    auto counted = [](const char* text, size_t n) {
        return QCoreApplication::translate("AnalyzeCommand", text, nullptr, static_cast<int>(n));
    };
    QStringList parts{
        counted(QT_TRANSLATE_N_NOOP("AnalyzeCommand", "%n measured"), count(FileOutcome::Kind::measured))};
    if (retried > 0)
        parts << counted(QT_TRANSLATE_N_NOOP("AnalyzeCommand", "%n retried after a recorded failure"), retried);
    if (count(FileOutcome::Kind::recorded) > 0)
        parts << counted(QT_TRANSLATE_N_NOOP("AnalyzeCommand", "%n already recorded"),
                         count(FileOutcome::Kind::recorded));
    if (count(FileOutcome::Kind::passedOver) > 0)
        parts << counted(QT_TRANSLATE_N_NOOP("AnalyzeCommand", "%n passed over as no audio files"),
                         count(FileOutcome::Kind::passedOver));
    if (count(FileOutcome::Kind::failed) > 0)
        parts << counted(QT_TRANSLATE_N_NOOP("AnalyzeCommand", "%n could not be measured"),
                         count(FileOutcome::Kind::failed));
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
            error = AnalyzeCommand::tr("could not write %1: %2")
                        .arg(QString::fromLocal8Bit(prefix + name), QString::fromStdString(why));
            return {};
        }
    }
    error = AnalyzeCommand::tr("could not write a plot of %1: every name for it is taken")
                .arg(QString::fromLocal8Bit(file));
    return {};
}

// With --resume, an album is whole in the records when its own record is there, of its files
// as they are now: it is written after its tracks', in the same write. Such albums are left out
// (their tracks counted as recorded); any other is measured again whole, as an album needs
// every track measured, and its records are written again.
std::vector<FileEntry> albumsToMeasure(const std::vector<FileEntry>& entries, bool byFolder,
                                       const QByteArray& workingFolder, const RecordFile& records, size_t& recorded)
{
    std::vector<bool> leftOut(entries.size(), false);
    for (const Album& album : albumsOf(entries, byFolder, workingFolder)) {
        std::vector<FileIdentity> files;
        for (size_t i : album.tracks)
            files.push_back(FileIdentity::of(entries[i].input, workingFolder));
        const FileIdentity identity = albumIdentity(album, files);
        if (identity.size < 0 || !records.has(identity))
            continue;
        for (size_t t = 0; t < album.tracks.size(); ++t) {
            leftOut[album.tracks[t]] = true;
            recorded += records.has(files[t]) ? 1 : 0;  // its files that are no audio have none
        }
    }
    std::vector<FileEntry> rest;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!leftOut[i])
            rest.push_back(entries[i]);
    return rest;
}

}  // namespace

QString AnalyzeCommand::usage()
{
    // The options themselves are the same in every language; the preset ids are put in.
    return tr("Usage: sonvale analyze [OPTION]... FILE...\n"
              "Measures audio and video files: integrated loudness, loudness range, true peak, sample peak,\n"
              "maximum momentary and short-term loudness, duration, sample rate, channels, and the gain\n"
              "that brings each to the target with its true peak at or under the ceiling.\n"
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
              "                        true peak at or under DBTP; the gain keeps the peak under it\n"
              "  --preset ID           judge against a preset, the target and ceiling it names (ID:\n"
              "%1)\n"
              "  --preset all          add how each file fares against every preset\n"
              "  --album               the files given (or, with --recursive, each folder's) as an\n"
              "                        album too: its loudness as one programme, and its gain\n"
              "  --stream N            measure each file's audio stream N, counted from 0 (default: its main\n"
              "                        one; the record's \"stream\" names the stream measured)\n"
              "  --dual-mono           a mono file counts as played on two loudspeakers (3 LU louder than\n"
              "                        its one channel alone, the default)\n"
              "  --dialogue            dialogue loudness too, from open speech detection (not the licensed\n"
              "                        vendor's algorithm): \"dialogue\" and \"dialoguePercent\", the share\n"
              "                        that is speech; no dialogue reading under 15 % speech\n"
              "  --plot DIR            a PNG of each file's loudness over time in DIR\n"
              "  --help, -h            this help\n")
        .arg(presetList(24, 90));
}

std::optional<int> AnalyzeCommand::jobsGiven(const QByteArray& value)
{
    bool ok = false;
    const int jobs = value.toInt(&ok);
    if (!ok || jobs < 1 || jobs > 256)
        return std::nullopt;
    return jobs;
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
                return misused(tr("choose one of --json and --csv"));
            command.format = a == "--json" ? Format::json : Format::csv;
        } else if (a == "--jobs") {
            const std::optional<int> jobs = hasValue ? jobsGiven(arguments[++i]) : std::nullopt;
            if (!jobs)
                return misused(jobsMisused());
            command.jobs = *jobs;
        } else if (a == "--plot" || a == "--files-from" || a == "--output") {
            if (!hasValue || arguments[i + 1].isEmpty())
                return misused(
                    (a == "--plot" ? tr("%1 needs a folder") : tr("%1 needs a file")).arg(QString::fromLatin1(a)));
            (a == "--plot" ? command.plotFolder : a == "--output" ? command.output : command.filesFrom) = arguments[++i];
        } else if (a == "--stream") {
            bool ok = false;
            const int stream = hasValue ? arguments[++i].toInt(&ok) : -1;
            if (!ok || stream < 0 || stream > 1000)
                return misused(tr("--stream needs a number from 0 to 1000"));
            command.stream = stream;
        } else if (a == "--target") {
            command.target = hasValue ? numberIn(arguments[++i]) : std::nullopt;
            if (!command.target || *command.target < -70.0 || *command.target > 0.0)
                return misused(tr("--target needs a loudness from -70 to 0 LUFS"));
            command.targetGiven = true;
        } else if (a == "--max-true-peak") {
            command.ceiling = hasValue ? numberIn(arguments[++i]) : std::nullopt;
            if (!command.ceiling || *command.ceiling < -70.0 || *command.ceiling > 6.0)
                return misused(tr("--max-true-peak needs a level from -70 to 6 dBTP"));
        } else if (a == "--preset") {
            command.preset = hasValue ? arguments[++i] : QByteArray();
            if (command.preset != "all" && !Settings::presetNamed(command.preset.toStdString()))
                return misused(tr("--preset needs all or a preset's id: %1").arg(presetList()));
        } else if (a == "--album") {
            command.album = true;
        } else if (a == "--null") {
            command.nulSeparated = true;
        } else if (a == "--resume") {
            command.resume = true;
        } else if (a == "--recursive") {
            command.recursive = true;
        } else if (a == "--dual-mono") {
            command.dualMono = true;
        } else if (a == "--dialogue") {
            command.dialogue = true;
        } else if (a == "--help" || a == "-h") {
            command.help = true;
            return command;
        } else {
            return misused(tr("unknown option: %1").arg(QString::fromLocal8Bit(a)));
        }
    }
    if (command.paths.isEmpty() && command.filesFrom.isEmpty())
        return misused(tr("no file to measure"));
    // A preset is the target: its loudness and tolerance, and its ceiling unless one is given.
    if (const TargetPreset* named = Settings::presetNamed(command.preset.toStdString())) {
        if (command.targetGiven)
            return misused(tr("--target and --preset %1 both name the target: choose one")
                               .arg(QString::fromLatin1(command.preset)));
        command.target = named->loudness;
        command.ceiling = command.ceiling.value_or(named->ceiling);
        // A dialogue-gated preset is judged on the dialogue loudness: it is measured.
        command.dialogue = command.dialogue || named->dialogueGated;
    }
    if (command.nulSeparated && command.filesFrom.isEmpty())
        return misused(tr("--null is for the list of --files-from"));
    if (command.resume && command.output.isEmpty())
        return misused(tr("--resume goes with --output"));
    if (command.resume && command.format == Format::text)
        return misused(tr("--resume needs records it can read back: add --json or --csv"));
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
        return fail(
            1, tr("cannot write to standard output: %1").arg(QString::fromLocal8Bit(standardOutput.problem().c_str())));
    };
    if (help)
        return standardOutput.print(usage().toUtf8()) && standardOutput.finish() ? 0 : writeFailed();
    if (!problem.isEmpty())
        return fail(2, problem);
    struct stat folder {};
    if (!plotFolder.isEmpty() && (::stat(plotFolder.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode)))
        return fail(2, tr("no such folder for the plots: %1").arg(QString::fromLocal8Bit(plotFolder)));

    QByteArrayList listed;
    QString error;
    if (!filesFrom.isEmpty() && !readFileList(filesFrom, nulSeparated, listed, error))
        return fail(1, error);
    RecordFile records;
    const RecordFile::Kind kind = format == Format::json  ? RecordFile::Kind::json
                                  : format == Format::csv ? RecordFile::Kind::csv
                                                          : RecordFile::Kind::text;
    const QByteArrayList columns = AnalysisRecord::csvColumns(preset == "all", dialogue);
    if (!output.isEmpty() && !records.open(output, kind, resume, error, columns))
        return fail(1, error);
    // Rows appended to a file go in its own columns, which may be an earlier version's.
    const QByteArrayList& rowColumns = output.isEmpty() ? columns : records.csvColumns();

    Tally counts{};
    std::vector<FileEntry> entries = listFiles(paths, recursive);
    for (FileEntry& entry : listFiles(listed, recursive, true))
        entries.push_back(std::move(entry));
    if (album && resume)
        entries = albumsToMeasure(entries, recursive, workingFolder, records,
                                  counts[static_cast<size_t>(FileOutcome::Kind::recorded)]);
    const std::vector<Album> albums = album ? albumsOf(entries, recursive, workingFolder) : std::vector<Album>{};
    std::vector<FileIdentity> albumIdentities;
    for (const Album& a : albums) {
        std::vector<FileIdentity> files;
        for (size_t i : a.tracks)
            files.push_back(FileIdentity::of(entries[i].input, workingFolder));
        albumIdentities.push_back(albumIdentity(a, files));
    }
    AlbumGathering gathering(albums, entries.size());

    const size_t count = entries.size();
    const int workers =
        static_cast<int>(std::min<size_t>(count, jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount())));
    const double aim = target.value_or(-23.0);
    RecordDelivery delivery;
    if (const TargetPreset* named = Settings::presetNamed(preset.toStdString())) {
        delivery.preset = named->id;
        delivery.tolerance = Settings::deliveryTargetOf(*named).tolerance;
        delivery.maxShortTerm = named->maxShortTerm;
        delivery.dialogueGated = named->dialogueGated;
    }
    delivery.gainCeiling = fallbackCeiling;
    delivery.allPresets = preset == "all";
    const bool showDelivery = targetGiven || ceiling || !preset.isEmpty();
    auto lineOf = [&](const AnalysisRecord& record) {
        return format == Format::json  ? record.json()
               : format == Format::csv ? record.csv(rowColumns)
                                       : record.text(showDelivery);
    };

    if (format == Format::csv && output.isEmpty() && !standardOutput.print(columns.join(',') + '\n'))
        return writeFailed();
    const bool showProgress = ::isatty(::fileno(err)) == 1;
    // An album's tracks are known apart by their place: with albums, outcomes are taken in order,
    // and an album measured again is measured whole, its tracks' records there or not.
    const RecordFile* passedBy = resume && !album ? &records : nullptr;
    const std::optional<RemainingTime> remaining =
        showProgress ? std::optional<RemainingTime>(std::in_place, entries, workingFolder, passedBy) : std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    std::vector<FileMeasurement> measured;  // kept for the programme of them all
    size_t retried = 0;
    bool allMeasured = true;
    AnalysisBatch batch(entries, workingFolder, passedBy, workers, FileAnalysisOptions{dualMono, stream, dialogue});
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
    // Records go out whole: one append to the file of records (an album's all at once, so that
    // a run stopped leaves its albums whole), or on standard output. 0 where that went well.
    auto write = [&](const QByteArray& lines) {
        if (!output.isEmpty()) {
            if (!records.append(lines, error)) {
                batch.stop();
                return fail(1, error);
            }
        } else if (!standardOutput.print(lines)) {
            batch.stop();  // nothing more is measured for a reader that gets none of it
            return writeFailed();
        }
        return 0;
    };
    auto failed = [&](const QByteArray& what, const std::string& why) {
        allMeasured = false;
        print(err, "sonvale analyze: " + what + ": " + QByteArray::fromStdString(why) + "\n");
    };
    // An album, once each of its tracks is measured: the tracks' records with the album's gain,
    // then the album's.
    auto albumLines = [&](const AlbumGathering::Complete& complete) {
        std::vector<const FileMeasurement*> tracks;
        for (const auto& track : complete.tracks)
            tracks.push_back(&track->measurement);
        FileMeasurement together = measureAlbum(tracks);
        together.file = complete.album->path.toStdString();
        RecordDelivery asAlbum = delivery;
        asAlbum.albumTracks = static_cast<int>(tracks.size());
        const AnalysisRecord albumRecord{albumIdentities[static_cast<size_t>(complete.album - albums.data())],
                                         together, aim, ceiling, {}, version, asAlbum};
        RecordDelivery asTrack = delivery;
        asTrack.inAlbum = true;
        if (const std::optional<DeliveryGain> gain = albumRecord.gain())
            asTrack.albumGain = gain->dB;
        QByteArray lines;
        for (const auto& track : complete.tracks)
            if (track->measurement.measured() || format != Format::text)
                lines += lineOf({track->identity, track->measurement, aim, ceiling, track->plot, version, asTrack});
        if (!together.measured())
            failed("album " + complete.album->input, together.error);
        if (together.measured() || format != Format::text)
            lines += lineOf(albumRecord);
        return lines;
    };
    // With a file of records, each goes there as soon as it is made; on standard output, in order.
    for (size_t taken = 0; std::unique_ptr<FileOutcome> outcome = batch.take(!output.isEmpty() && !album, progress);
         ++taken) {
        if (showProgress)
            print(err, "\r\033[K");
        counts[static_cast<size_t>(outcome->kind)] += 1;
        // The batch tells a file tried again where it passes by the ones recorded; an album
        // measured again has its tracks measured whatever their records, those that were
        // failures among them tried again.
        retried += (passedBy ? outcome->retried : resume && records.failedBefore(outcome->identity)) ? 1 : 0;
        const bool track = gathering.isTrack(taken);
        if (outcome->kind == FileOutcome::Kind::passedOver && track)
            if (const auto complete = gathering.add(taken, nullptr))
                if (const int code = write(albumLines(*complete)))
                    return code;
        if (outcome->kind == FileOutcome::Kind::recorded || outcome->kind == FileOutcome::Kind::passedOver)
            continue;
        FileMeasurement& m = outcome->measurement;
        if (!m.measured())
            failed(outcome->identity.input, m.error);
        if (m.measured() && !plotFolder.isEmpty()) {
            const QImage plot = analysisPlot(m, QString::fromLocal8Bit(outcome->identity.input), aim);
            outcome->plot = savePlot(platform::absolutePath(plotFolder, workingFolder), outcome->identity.input, plot, error);
            if (outcome->plot.isEmpty()) {
                allMeasured = false;
                print(err, "sonvale analyze: " + error.toLocal8Bit() + "\n");
            }
        }
        m.history.clear();
        if (track) {
            if (const auto complete = gathering.add(taken, std::move(outcome)))
                if (const int code = write(albumLines(*complete)))
                    return code;
            continue;
        }
        if (!m.measured() && format == Format::text)
            continue;
        if (const int code = write(lineOf({outcome->identity, m, aim, ceiling, outcome->plot, version, delivery})))
            return code;
        if (m.measured() && format == Format::text && output.isEmpty())
            measured.push_back(std::move(m));
    }

    if (measured.size() > 1 && !album &&
        !standardOutput.print(
            QString::fromStdString(fmtLU(integratedOfAll(measured), 1)).rightJustified(6).toUtf8() + " LUFS  " +
            tr("all %n files as one programme", nullptr, static_cast<int>(measured.size())).toUtf8() + "\n"))
        return writeFailed();
    if (!standardOutput.finish())
        return writeFailed();
    if (const QByteArray tally = tallyOf(counts, retried); !tally.isEmpty())
        print(err, "sonvale analyze: " + tally + "\n");
    return allMeasured ? 0 : 1;
}
