#include "history/MeasurementReport.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "Views/ColourScales.h"
#include "Views/DialogueText.h"
#include "Views/HistoryPicture.h"
#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"
#include "Views/ReadingsJson.h"
#include "Views/LoudnessHistoryView.h"
#include "engine/MeterEngine.h"
#include "history/ReportPage.h"
#include "platform/files/FileWriting.h"

namespace {

constexpr int64_t readAtOnce = 36000;  // an hour of hops per hold of the engine's lock
// How many stems are tried before a folder counts as full of reports of this second.
constexpr int maxStems = 1000;

// A loudness for the CSV: two decimals, "-inf" where it is no reading (what the filters hold
// as they decay after a passage, dither) as well as where there is none.
QByteArray loudnessCell(double lufs)
{
    return hasReading(lufs) ? QByteArray::number(lufs, 'f', 2) : QByteArray(noReadingCsv);
}

// A peak for the CSV: its value however low, "-inf" for none (no sample above zero).
QByteArray peakCell(double decibels)
{
    return std::isfinite(decibels) ? QByteArray::number(decibels, 'f', 2) : QByteArray(noReadingCsv);
}

// A path for messages: the bytes as the terminal would show them.
QString shown(const QByteArray& path)
{
    return QString::fromLocal8Bit(path);
}

}  // namespace

MeasurementReport MeasurementReport::take(MeterEngine& meter)
{
    MeasurementReport report;
    int64_t measurement = 0;
    const int64_t size = meter.historySize(&measurement);
    report.points.resize(static_cast<size_t>(size));
    std::vector<HistoryPoint> part(static_cast<size_t>(std::min(size, readAtOnce)));
    for (int64_t from = 0; from < size;) {
        int64_t now = 0;
        const int64_t read = meter.readHistory(from, part, &now);
        if (now != measurement || read == 0) {
            report.points.resize(static_cast<size_t>(from));
            break;
        }
        std::copy(part.begin(), part.begin() + read, report.points.begin() + from);
        from += read;
    }
    report.readings = meter.snapshot();
    report.maxima = meter.maxima();
    report.dialogue = meter.dialogue();
    report.measuredSeconds = meter.measuredSeconds();
    report.paused = meter.paused();
    report.dualMono = meter.dualMono();
    report.dropouts = meter.dropouts();
    const ChannelLayout layout = meter.layout();
    report.channels = static_cast<int>(layout.size());
    report.layout = layout.name();
    report.end = QDateTime::currentDateTime();
    return report;
}

QString MeasurementReport::baseName() const
{
    return "sonvale-" + start.toString("yyyy-MM-dd-HHmmss");
}

QByteArray MeasurementReport::csv() const
{
    QByteArray out = "time_s,momentary_lufs,short_term_lufs,integrated_lufs,true_peak_max_dbtp\n";
    out.reserve(static_cast<qsizetype>(points.size()) * 40 + out.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const HistoryPoint& p = points[i];
        // A hop's row is stamped with the time its hop ended.
        out += QByteArray::number(static_cast<double>(i + 1) / 10.0, 'f', 1) + ',' + loudnessCell(p.momentary) + ',' +
               loudnessCell(p.shortTerm) + ',' + loudnessCell(p.integrated) + ',' + peakCell(p.truePeakMax) + '\n';
    }
    return out;
}

std::optional<bool> MeasurementReport::passes() const
{
    const std::optional<DeliveryTarget::Verdict> judged = verdict();
    return judged ? std::optional(judged->pass) : std::nullopt;
}

// Judged on the readings as the summary writes them, to the hundredth.
std::optional<DeliveryTarget::Verdict> MeasurementReport::verdict() const
{
    using namespace ReadingsJson;
    const auto shown = [](const QJsonValue& value) { return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt; };
    return target.verdict(shown(loudness(readings.integrated, Precision::measured)),
                          shown(peak(readings.truePeakMax, Precision::measured)),
                          shown(loudness(maxima.shortTerm, Precision::measured)), shown(dialogueLoudness()));
}

QJsonValue MeasurementReport::dialogueLoudness() const
{
    using namespace ReadingsJson;
    return dialogue.loudness ? loudness(*dialogue.loudness, Precision::measured) : QJsonValue();
}

std::string MeasurementReport::timeText(const QDateTime& moment)
{
    // The offset as the summary writes it, after the date and time as people read them.
    const QString written = ReadingsJson::time(moment).toString();
    return (moment.toString("yyyy-MM-dd HH:mm:ss") + " " + written.right(6)).toStdString();
}

std::string MeasurementReport::measuredText() const
{
    return tr("%1 measured").arg(QString::fromStdString(LoudnessHistoryView::clockText(measuredSeconds))).toStdString();
}

std::string MeasurementReport::readingsLine() const
{
    const std::string range = readings.rangeKnown ? fixedDecimals(readings.lra, 1) + " LU" : "-";
    return "I " + fmtLU(readings.integrated, 1) + " LUFS   LRA " + range + "   TP " + fmtPeak(readings.truePeakMax, 1) +
           " dBTP   MAX M " + fmtLU(maxima.momentary, 1) + "   MAX S " + fmtLU(maxima.shortTerm, 1) +
           (dialogue.measured ? "   " + DialogueText::named(dialogue)
                              : std::string());
}

QByteArray MeasurementReport::pdf() const
{
    return reportPage(*this);
}

QByteArray MeasurementReport::json() const
{
    using namespace ReadingsJson;
    const std::optional<bool> verdict = passes();
    QJsonObject summary{
        {"integrated", loudness(readings.integrated, Precision::measured)},
        {"range", range(readings.rangeKnown ? std::optional(readings.lra) : std::nullopt, Precision::measured)},
        {"truePeak", peak(readings.truePeakMax, Precision::measured)},
        {"maxMomentary", loudness(maxima.momentary, Precision::measured)},
        {"maxShortTerm", loudness(maxima.shortTerm, Precision::measured)},
        // Null while dialogue loudness is not measured, and under 15 % speech.
        {"dialogue", dialogueLoudness()},
        {"dialoguePercent", dialogue.measured ? number(dialogue.speechPercent, Precision::live) : QJsonValue()},
        {"target", target.loudness},
        {"preset", QString::fromStdString(target.preset)},
        {"tolerance", target.tolerance},
        {"ceiling", target.ceiling},
        {"pass", verdict ? QJsonValue(*verdict) : QJsonValue()},
        {"source", QString::fromStdString(source)},
        {"start", time(start)},
        {"end", time(end)},
        {"duration", measuredSeconds},
        {"paused", paused},
        {"dualMono", dualMono},
        {"dropouts", static_cast<qint64>(dropouts)},
        {"sampleRate", readings.sampleRate},
        {"channels", channels},
        {"layout", QString::fromStdString(layout)},
        {"version", version},
    };
    QJsonArray raised;
    for (const Alarm& alarm : alarms)
        raised.append(QJsonObject{
            {"kind", alarmName(alarm.kind)},
            {"start", time(alarm.start)},
            {"end", time(alarm.end)},
            {"worst", number(alarm.worst, Precision::measured)},
            {"unit", alarmUnit(alarm.kind)},
        });
    summary.insert("alarms", raised);
    return QJsonDocument(summary).toJson(QJsonDocument::Indented);
}

// A header a client can read (what was measured, when, for how long; the readings; PASS or FAIL
// in colour, why, and the target judged against), over the history graph.
QImage MeasurementReport::picture() const
{
    using platform::FontSpec, platform::FontWeight, platform::Rgba;
    const std::string facts = " (" + layout + ")   " + timeText(start) + "   " + measuredText();
    const std::optional<DeliveryTarget::Verdict> judged = verdict();
    const FontSpec text{10, FontWeight::regular, true};
    std::vector<platform::TextRun> line;
    if (judged) {
        line.push_back({(judged->pass ? tr("PASS") : tr("FAIL")).toStdString(),
                        {10, FontWeight::bold, true},
                        verdictColor(judged->pass)});
        std::string why;
        for (const std::string& reason : judged->reasons)
            why += (why.empty() ? "   " : "; ") + reason;
        line.push_back({why, text, Rgba::grey(0.92)});
    } else {
        line.push_back({tr("No verdict: no integrated loudness").toStdString(), text, Rgba::grey(0.92)});
    }
    const std::vector<platform::TextRun> aim{
        {tr("Judged against %1").arg(QString::fromStdString(target.text())).toStdString(), text, Rgba::grey(1.0, 0.6)}};
    return historyPicture(source, facts, readingsLine(), {line, aim}, points, target.loudness, target.tolerance,
                          shortestSpan);
}

std::vector<QByteArray> MeasurementReport::save(const QByteArray& folder, QString& error) const
{
    platform::FileFolder dir(folder);
    if (!dir.error().empty()) {
        error = tr("Could not write the report into %1: %2").arg(shown(folder), QString::fromStdString(dir.error()));
        return {};
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture().save(&buffer, "PNG");
    }
    const std::pair<const char*, QByteArray> files[] = {
        {".csv", csv()}, {".json", json()}, {".png", png}, {".pdf", pdf()}};
    const QByteArray base = baseName().toUtf8();
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    using Made = platform::FileFolder::Made;
    // All four files under `stem`, or none: what was made is taken back when a name is taken
    // or a write fails (`name` then says which).
    auto saveUnder = [&](const QByteArray& stem, QByteArray& name, std::string& reason) {
        std::vector<QByteArray> made;
        for (const auto& [extension, bytes] : files) {
            name = stem + extension;
            const Made result = dir.create(name, bytes, reason);
            if (result != Made::file) {
                for (const QByteArray& done : made)
                    dir.remove(done);
                return result;
            }
            made.push_back(name);
        }
        return Made::file;
    };
    // The four files share one stem: the first under which none of their names is taken. A
    // name someone else holds (their file, their link) is passed over, never written through.
    for (int attempt = 1; attempt <= maxStems; ++attempt) {
        const QByteArray stem = attempt == 1 ? base : base + '-' + QByteArray::number(attempt);
        QByteArray name;
        std::string reason;
        switch (saveUnder(stem, name, reason)) {
        case Made::nameTaken:
            continue;
        case Made::failed:
            error = tr("Could not write %1: %2").arg(shown(prefix + name), QString::fromStdString(reason));
            return {};
        case Made::file:
            break;
        }
        std::vector<QByteArray> written;
        for (const auto& file : files)
            written.push_back(prefix + stem + file.first);
        return written;
    }
    error = tr("Could not write the report into %1: every name for it is taken").arg(shown(folder));
    return {};
}
