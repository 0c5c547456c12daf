#include "analysis/AnalyzeCommand.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Views/NumberFormatting.h"
#include "analysis/FileAnalysis.h"
#include "history/MeasurementReport.h"

namespace {

void print(std::FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
}

QString reading(double value, int width)
{
    return QString::fromStdString(fmtLU(value, 1)).rightJustified(width);
}

// "3:25.4", "1:02:03.0"
QString duration(double seconds)
{
    const auto tenths = static_cast<int64_t>(std::llround(seconds * 10));
    const int64_t h = tenths / 36000, m = tenths / 600 % 60, s = tenths / 10 % 60, t = tenths % 10;
    const QString rest = QString("%1.%2").arg(s, 2, 10, QChar('0')).arg(t);
    return h > 0 ? QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(rest) : QString("%1:%2").arg(m).arg(rest);
}

QJsonValue number(double value)
{
    return std::isfinite(value) ? QJsonValue(std::round(value * 100) / 100) : QJsonValue(QJsonValue::Null);
}

QString csvCell(double value)
{
    return std::isfinite(value) ? QString::number(std::round(value * 100) / 100, 'f', 2) : QString();
}

QString csvText(const QString& text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n'))
        return text;
    return '"' + QString(text).replace('"', "\"\"") + '"';
}

QString line(const FileMeasurement& f, AnalyzeCommand::Format format)
{
    switch (format) {
    case AnalyzeCommand::Format::json: {
        const QJsonObject object{{"file", QString::fromStdString(f.file)},
                                 {"integrated", number(f.integrated)},
                                 {"range", number(f.range)},
                                 {"truePeak", number(f.truePeak)},
                                 {"samplePeak", number(f.samplePeak)},
                                 {"maxMomentary", number(f.maxMomentary)},
                                 {"maxShortTerm", number(f.maxShortTerm)},
                                 {"duration", std::round(f.duration * 1000) / 1000},
                                 {"sampleRate", f.sampleRate},
                                 {"channels", f.channels}};
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + '\n';
    }
    case AnalyzeCommand::Format::csv:
        return QStringList{csvText(QString::fromStdString(f.file)), csvCell(f.integrated), csvCell(f.range),
                           csvCell(f.truePeak), csvCell(f.samplePeak), csvCell(f.maxMomentary),
                           csvCell(f.maxShortTerm), QString::number(f.duration, 'f', 3),
                           QString::number(f.sampleRate, 'f', 0), QString::number(f.channels)}
                   .join(',') +
               '\n';
    case AnalyzeCommand::Format::text:
        break;
    }
    return reading(f.integrated, 6) + " LUFS  LRA" + reading(f.range, 5) + " LU  TP" + reading(f.truePeak, 6) +
           " dBTP  max M" + reading(f.maxMomentary, 6) + "  max S" + reading(f.maxShortTerm, 6) + "  " +
           duration(f.duration).rightJustified(9) + "  " + QString::number(f.sampleRate, 'f', 0).rightJustified(6) +
           " Hz " + QString::number(f.channels).rightJustified(2) + " ch  " + QString::fromStdString(f.file) + '\n';
}

// The files named, folders walked when asked to; a folder not walked is a failure of its own.
std::vector<std::pair<QString, QString>> expand(const QStringList& paths, bool recursive)
{
    std::vector<std::pair<QString, QString>> files;  // path, or path and why it is not a file
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            files.push_back({path, {}});
            continue;
        }
        if (!recursive) {
            files.push_back({path, "it is a folder (add --recursive to measure the files in it)"});
            continue;
        }
        QStringList inside;
        QDirIterator walk(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (walk.hasNext())
            inside << walk.next();
        inside.sort();
        for (const QString& file : inside)
            files.push_back({file, {}});
    }
    return files;
}

// Where a file's plot goes: its name with .png, numbered when two files share a name.
QString plotPath(const QString& folder, const QString& file, std::vector<QString>& taken)
{
    const QString base = QFileInfo(file).completeBaseName();
    QString name = base + ".png";
    for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
        name = QString("%1-%2.png").arg(base).arg(n);
    taken.push_back(name);
    return QDir(folder).filePath(name);
}

}  // namespace

QString AnalyzeCommand::usage()
{
    return "Usage: sonvale analyze [--json | --csv] [--jobs N] [--plot DIR] [--recursive] FILE...\n"
           "Measures audio and video files: integrated loudness, loudness range, true peak, sample peak,\n"
           "maximum momentary and short-term loudness, duration, sample rate, channels.\n"
           "\n"
           "  --json        one JSON object per file and line\n"
           "  --csv         a header, then one row per file\n"
           "  --jobs N      files measured at once (default: one per core)\n"
           "  --plot DIR    a PNG of each file's loudness over time in DIR\n"
           "  --recursive   measure the files in the folders named, and in theirs\n";
}

AnalyzeCommand AnalyzeCommand::parse(const QStringList& arguments)
{
    AnalyzeCommand command;
    auto misused = [&](const QString& why) {
        command.problem = why;
        return command;
    };
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (optionsEnded || !a.startsWith("--")) {
            command.paths << a;
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--json" || a == "--csv") {
            if (command.format != Format::text)
                return misused("choose one of --json and --csv");
            command.format = a == "--json" ? Format::json : Format::csv;
        } else if (a == "--jobs") {
            bool ok = false;
            const int jobs = i + 1 < arguments.size() ? arguments[++i].toInt(&ok) : 0;
            if (!ok || jobs < 1 || jobs > 256)
                return misused("--jobs needs a number from 1 to 256");
            command.jobs = jobs;
        } else if (a == "--plot") {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return misused("--plot needs a folder");
            command.plotFolder = arguments[++i];
        } else if (a == "--help") {
            command.help = true;
            return command;
        } else if (a == "--recursive") {
            command.recursive = true;
        } else {
            return misused("unknown option: " + a);
        }
    }
    if (command.paths.isEmpty())
        return misused("no file to measure");
    return command;
}

int AnalyzeCommand::run(std::FILE* out, std::FILE* err) const
{
    if (help) {
        print(out, usage());
        return 0;
    }
    if (!problem.isEmpty()) {
        print(err, "sonvale analyze: " + problem + "\n\n" + usage());
        return 2;
    }
    if (!plotFolder.isEmpty() && !QFileInfo(plotFolder).isDir()) {
        print(err, "sonvale analyze: no such folder for the plots: " + plotFolder + "\n");
        return 2;
    }
    const std::vector<std::pair<QString, QString>> files = expand(paths, recursive);
    const size_t count = files.size();
    const int workers = static_cast<int>(std::min<size_t>(count, jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount())));

    // Workers take the next file in turn; results are printed in the order given.
    std::vector<std::optional<FileMeasurement>> results(count);
    std::vector<std::atomic<double>> shares(count);
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable done;
    auto work = [&] {
        for (size_t i = next++; i < count; i = next++) {
            const auto& [path, notAFile] = files[i];
            FileMeasurement result;
            if (notAFile.isEmpty()) {
                result = analyzeFile(path.toStdString(), [&, i](double share) { shares[i] = share; });
            } else {
                result.file = path.toStdString();
                result.error = notAFile.toStdString();
            }
            std::lock_guard guard(mutex);
            results[i] = std::move(result);
            done.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back(work);

    const bool showProgress = ::isatty(::fileno(err)) == 1;
    const auto start = std::chrono::steady_clock::now();
    double measuredSeconds = 0;
    std::vector<FileMeasurement> measured;
    std::vector<QString> plots;
    bool allMeasured = true;
    if (format == Format::csv)
        print(out, "file,integrated,range,truePeak,samplePeak,maxMomentary,maxShortTerm,duration,sampleRate,channels\n");
    for (size_t i = 0; i < count; ++i) {
        std::unique_lock lock(mutex);
        while (!results[i]) {
            if (showProgress) {
                const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                print(err, QString("\r\033[K[%1/%2] %3  %4%  %5x real time")
                               .arg(i)
                               .arg(count)
                               .arg(QFileInfo(files[i].first).fileName())
                               .arg(std::lround(shares[i] * 100))
                               .arg(elapsed > 0 ? std::lround(measuredSeconds / elapsed) : 0));
                std::fflush(err);
            }
            done.wait_for(lock, std::chrono::milliseconds(200));
        }
        FileMeasurement result = std::move(*results[i]);
        lock.unlock();
        if (showProgress)
            print(err, "\r\033[K");
        if (!result.measured()) {
            allMeasured = false;
            print(err, "sonvale analyze: " + QString::fromStdString(result.file) + ": " +
                           QString::fromStdString(result.error) + "\n");
            continue;
        }
        measuredSeconds += result.duration;
        print(out, line(result, format));
        std::fflush(out);
        if (!plotFolder.isEmpty()) {
            MeasurementReport plot;
            plot.points = std::move(result.history);
            plot.target = target;
            const QString path = plotPath(plotFolder, QString::fromStdString(result.file), plots);
            if (!plot.picture().save(path, "PNG")) {
                allMeasured = false;
                print(err, "sonvale analyze: could not write " + path + "\n");
            }
        }
        result.history.clear();
        measured.push_back(std::move(result));
    }
    for (std::thread& t : threads)
        t.join();

    if (format == Format::text && measured.size() > 1)
        print(out, reading(integratedOfAll(measured), 6) + " LUFS  all " + QString::number(measured.size()) +
                       " files as one programme\n");
    return allMeasured ? 0 : 1;
}
