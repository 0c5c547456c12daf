#include "analysis/TagCommand.h"

#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/AlbumMeasurement.h"
#include "analysis/AnalyzeCommand.h"
#include "analysis/AnalysisBatch.h"
#include "analysis/FileList.h"
#include "analysis/LoudnessTags.h"
#include "platform/media/TagWriter.h"
#include "platform/files/FileNames.h"

namespace {

void print(std::FILE* to, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
}

// A name on its one line: a newline or other control byte in it is shown escaped.
QByteArray shown(const QByteArray& name)
{
    QByteArray line;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte == 0x7f ? QByteArray("\\x") + QByteArray::number(byte, 16).rightJustified(2, '0')
                                            : QByteArray(1, c);
    }
    return line;
}

// "REPLAYGAIN_TRACK_GAIN=+2.00 dB, REPLAYGAIN_TRACK_PEAK=0.100000"
QByteArray listed(const TagPlan& plan)
{
    QByteArrayList tags;
    for (const LoudnessTag& tag : plan.set)
        tags << QByteArray::fromStdString(tag.key + '=' + tag.value);
    return tags.join(", ");
}

std::optional<TagReadings> readingsOf(const FileMeasurement& measurement)
{
    if (!measurement.measured())
        return std::nullopt;
    return TagReadings{measurement.integrated, measurement.truePeak};
}

}  // namespace

QString TagCommand::usage()
{
    return tr("Usage: sonvale tag [OPTION]... FILE...\n"
              "Measures audio files (a folder: the files in it and in its folders; what is no audio is\n"
              "passed over) and writes their loudness into their tags: ReplayGain 2.0 (the gain to\n"
              "-18 LUFS, the true peak as a linear amplitude) in FLAC, Ogg Vorbis, MP3, M4A and WavPack\n"
              "files, R128_TRACK_GAIN (to -23 LUFS, in 1/256 dB) in Opus files. Tags of the same names are\n"
              "replaced, others kept; the audio is not touched. Each file is tagged in a copy beside it\n"
              "that takes its place when complete.\n"
              "\n"
              "  --album               the files given (or found) are one album: each gets the album's gain\n"
              "                        (and peak) too\n"
              "  --dry-run             print the tags each file would get; write nothing\n"
              "  --keep-time           keep each file's modification time\n"
              "  --jobs N              files measured at once (default: one per core)\n"
              "  --help, -h            this help\n");
}

TagCommand TagCommand::parse(const QByteArrayList& arguments, const QByteArray& workingFolder)
{
    TagCommand command;
    command.workingFolder = workingFolder;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QByteArray& a = arguments[i];
        if (optionsEnded || (!a.startsWith("--") && a != "-h")) {
            command.paths << a;
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--album") {
            command.album = true;
        } else if (a == "--dry-run") {
            command.dryRun = true;
        } else if (a == "--keep-time") {
            command.keepTime = true;
        } else if (a == "--jobs") {
            const std::optional<int> jobs =
                i + 1 < arguments.size() ? AnalyzeCommand::jobsGiven(arguments[++i]) : std::nullopt;
            if (!jobs) {
                command.problem = AnalyzeCommand::jobsMisused();
                return command;
            }
            command.jobs = *jobs;
        } else if (a == "--help" || a == "-h") {
            command.help = true;
            return command;
        } else {
            command.problem = tr("unknown option: %1").arg(QString::fromLocal8Bit(a));
            return command;
        }
    }
    if (command.paths.isEmpty() && !command.help)
        command.problem = tr("no file to tag");
    return command;
}

int TagCommand::run(std::FILE* out, std::FILE* err) const
{
    if (help) {
        print(out, usage().toUtf8());
        return 0;
    }
    if (!problem.isEmpty()) {
        print(err, "sonvale tag: " + problem.toLocal8Bit() + "\n\n" + usage().toUtf8());
        return 2;
    }
    // A folder is its files and its folders' (an album's discs), as with analyze --recursive.
    const std::vector<FileEntry> entries = listFiles(paths, true);
    // What each file is before it is measured: a file that is not the same after it is not
    // the file the tags were measured from.
    std::vector<platform::FileState> before;
    std::vector<std::string> absolute;
    for (const FileEntry& entry : entries) {
        absolute.push_back(platform::absolutePath(entry.input, workingFolder).toStdString());
        before.push_back(platform::FileState::of(absolute.back()));
    }
    const int workers = static_cast<int>(
        std::min<size_t>(std::max<size_t>(entries.size(), 1), jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount())));
    std::vector<std::unique_ptr<FileOutcome>> outcomes;
    {
        AnalysisBatch batch(entries, workingFolder, nullptr, workers);
        while (std::unique_ptr<FileOutcome> outcome = batch.take(false, {}))
            outcomes.push_back(std::move(outcome));
    }
    // A folder's cover.jpg is passed over, as analyze passes it over: no track, no failure.
    auto noTrack = [&](size_t i) { return outcomes[i]->kind == FileOutcome::Kind::passedOver; };

    // An album's tags need every track measured: one that failed leaves the others without.
    std::optional<TagReadings> albumReadings;
    std::string albumProblem;
    if (album) {
        std::vector<const FileMeasurement*> tracks;
        for (size_t i = 0; i < outcomes.size(); ++i)
            if (!noTrack(i))
                tracks.push_back(&outcomes[i]->measurement);
        const FileMeasurement whole = measureAlbum(tracks);
        albumReadings = readingsOf(whole);
        if (!albumReadings)
            albumProblem =
                tr("its album could not be measured: %1").arg(QString::fromStdString(whole.error)).toStdString();
    }

    int exitCode = 0;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const FileMeasurement& measurement = outcomes[i]->measurement;
        const QByteArray name = shown(entries[i].input);
        auto failed = [&](const std::string& why) {
            print(err,
                  "sonvale tag: " +
                      tr("%1: not tagged: %2")
                          .arg(QString::fromLocal8Bit(name), QString::fromStdString(why))
                          .toLocal8Bit() +
                      '\n');
            exitCode = 1;
        };
        if (noTrack(i))
            continue;
        if (!entries[i].problem.isEmpty()) {
            failed(entries[i].problem.toStdString());
            continue;
        }
        if (!measurement.measured()) {
            failed(tr("it could not be measured: %1").arg(QString::fromStdString(measurement.error)).toStdString());
            continue;
        }
        if (album && !albumReadings) {
            failed(albumProblem);
            continue;
        }
        const platform::TagFormat format = platform::tagFormatOf(absolute[i]);
        if (format == platform::TagFormat::none) {
            failed(tr("its format takes no loudness tags here (FLAC, Ogg Vorbis, Opus, MP3, M4A and WavPack do)")
                       .toStdString());
            continue;
        }
        const TagConvention convention =
            format == platform::TagFormat::opus ? TagConvention::r128 : TagConvention::replayGain;
        std::string why;
        const std::optional<TagPlan> plan = loudnessTags(convention, *readingsOf(measurement), albumReadings, why);
        if (!plan) {
            failed(why);
            continue;
        }
        if (dryRun) {
            print(out, "would tag " + name + ": " + listed(*plan) + '\n');
            continue;
        }
        platform::TagChange change{{}, plan->remove};
        for (const LoudnessTag& tag : plan->set)
            change.set.emplace_back(tag.key, tag.value);
        if (const std::optional<std::string> problem = platform::writeTags(absolute[i], before[i], change, keepTime)) {
            failed(*problem);
            continue;
        }
        print(out, "tagged " + name + ": " + listed(*plan) + '\n');
    }
    std::fflush(out);
    return exitCode;
}
