#include "analysis/AnalysisRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <sys/stat.h>

#include <cmath>
#include <ctime>

#include "Views/DeliveryTarget.h"
#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"
#include "Views/ReadingsJson.h"
#include "platform/ui/FileNames.h"

namespace {

const QByteArrayList csvColumns = {"file",       "integrated", "range",    "truePeak", "samplePeak", "maxMomentary",
                                   "maxShortTerm", "duration", "sampleRate", "channels", "stream",     "layout",
                                   "dualMono",   "target",     "deviation", "pass",    "input",      "size",
                                   "modified",   "version",    "plot",     "warnings", "error"};
// The columns of records written before the layout and the stream were recorded: a run that
// resumes on them still knows their files.
const QByteArrayList earlierCsvColumns = [] {
    QByteArrayList columns = csvColumns;
    columns.removeOne("stream");
    columns.removeOne("layout");
    columns.removeOne("dualMono");
    return columns;
}();

// A reading as the record shows it: two decimals; none where it does not exist.
std::optional<double> shown(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return std::round(value * 100) / 100;
}

// A loudness as the record shows it: none where it is no reading, however the filters hold it.
std::optional<double> shownLoudness(double lufs)
{
    return hasReading(lufs) ? shown(lufs) : std::nullopt;
}

QByteArray csvNumber(std::optional<double> value)
{
    return value ? QByteArray::number(*value, 'f', 2) : QByteArray();
}

// A loudness or a peak in CSV, where none is minus infinity: "-inf" as the report's CSV writes it.
QByteArray csvLevel(std::optional<double> value)
{
    return value ? csvNumber(value) : QByteArray(noReadingCsv);
}

QByteArray csvText(const QByteArray& text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    return '"' + QByteArray(text).replace('"', "\"\"") + '"';
}

// The fields of one CSV row; none for a row whose quotes do not close.
std::optional<QByteArrayList> csvFields(const QByteArray& row)
{
    QByteArrayList fields{QByteArray()};
    bool quoted = false;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields << QByteArray();
        } else {
            fields.back() += c;
        }
    }
    if (quoted)
        return std::nullopt;
    return fields;
}

// "-20.0", "-∞", "-" as the text line shows a reading: loudness under the absolute gate has no
// value; a peak has one down to the last bit.
QString loudnessText(double value, int width)
{
    return QString::fromStdString(fmtLU(value, 1)).rightJustified(width);
}

QString peakText(double value, int width)
{
    return QString::fromStdString(fmtPeak(value, 1)).rightJustified(width);
}

QString rangeText(double value, int width)
{
    return QString::fromStdString(fmtRange(value, 1)).rightJustified(width);
}

// "3:25.4", "1:02:03.0"
QString durationText(double seconds)
{
    const auto tenths = static_cast<int64_t>(std::llround(seconds * 10));
    const int64_t h = tenths / 36000, m = tenths / 600 % 60, s = tenths / 10 % 60, t = tenths % 10;
    const QString rest = QString("%1.%2").arg(s, 2, 10, QChar('0')).arg(t);
    return h > 0 ? QString("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(rest) : QString("%1:%2").arg(m).arg(rest);
}

QString modifiedText(const struct timespec& time)
{
    struct tm parts {};
    if (!::gmtime_r(&time.tv_sec, &parts))
        return {};
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    return QString::fromLatin1(text, static_cast<qsizetype>(length)) +
           QString(".%1Z").arg(static_cast<qlonglong>(time.tv_nsec), 9, 10, QChar('0'));
}

}  // namespace

FileIdentity FileIdentity::of(const QByteArray& input, const QByteArray& workingFolder)
{
    FileIdentity identity{input, platform::absolutePath(input, workingFolder), -1, {}};
    struct stat status {};
    if (::stat(identity.path.constData(), &status) == 0) {
        identity.size = status.st_size;
        identity.modified = modifiedText(status.st_mtim);
    }
    return identity;
}

std::optional<double> AnalysisRecord::deviation() const
{
    const std::optional<double> integrated = shownLoudness(measurement.integrated);
    if (!measurement.measured() || !integrated)
        return std::nullopt;
    return shown(*integrated - target);
}

std::optional<bool> AnalysisRecord::passes() const
{
    if (!ceiling || !measurement.measured())
        return std::nullopt;
    const DeliveryTarget aim{"", target, DeliveryTarget::defaultTolerance, *ceiling};
    return aim.passes(shownLoudness(measurement.integrated), shown(measurement.truePeak));
}

QByteArray AnalysisRecord::json() const
{
    QJsonObject object{{"file", platform::nameAsText(identity.path)},
                       {"input", platform::nameAsText(identity.input)},
                       {"size", identity.size >= 0 ? QJsonValue(static_cast<qint64>(identity.size)) : QJsonValue()},
                       {"modified", identity.modified.isEmpty() ? QJsonValue() : QJsonValue(identity.modified)},
                       {"version", version}};
    const FileMeasurement& m = measurement;
    if (!m.measured()) {
        object["error"] = QString::fromStdString(m.error);
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }
    using namespace ReadingsJson;
    object["integrated"] = loudness(m.integrated, Precision::measured);
    object["range"] = range(std::isfinite(m.range) ? std::optional(m.range) : std::nullopt, Precision::measured);
    object["truePeak"] = peak(m.truePeak, Precision::measured);
    object["samplePeak"] = peak(m.samplePeak, Precision::measured);
    object["maxMomentary"] = loudness(m.maxMomentary, Precision::measured);
    object["maxShortTerm"] = loudness(m.maxShortTerm, Precision::measured);
    object["duration"] = std::round(m.duration * 1000) / 1000;
    object["sampleRate"] = m.sampleRate;
    object["channels"] = m.channels;
    object["stream"] = m.stream;
    object["layout"] = QString::fromStdString(m.layout);
    object["dualMono"] = m.dualMono;
    object["target"] = target;
    object["deviation"] = number(deviation().value_or(NAN), Precision::measured);
    if (const std::optional<bool> pass = passes())
        object["pass"] = *pass;
    QJsonArray warnings;
    for (const std::string& warning : m.warnings)
        warnings.append(QString::fromStdString(warning));
    object["warnings"] = warnings;
    if (!plot.isEmpty())
        object["plot"] = platform::nameAsText(plot);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray AnalysisRecord::csvHeader()
{
    return csvColumns.join(',') + '\n';
}

QByteArray AnalysisRecord::csv() const
{
    const FileMeasurement& m = measurement;
    const bool measured = m.measured();
    auto loudness = [&](double value) { return measured ? csvLevel(shownLoudness(value)) : QByteArray(); };
    auto peak = [&](double value) { return measured ? csvLevel(shown(value)) : QByteArray(); };
    auto range = [&](double value) { return measured ? csvNumber(shown(value)) : QByteArray(); };
    const std::optional<bool> pass = passes();
    QByteArrayList warnings;
    for (const std::string& warning : m.warnings)
        warnings << QByteArray::fromStdString(warning);
    const QByteArrayList cells = {
        csvText(identity.path),
        loudness(m.integrated),
        range(m.range),
        peak(m.truePeak),
        peak(m.samplePeak),
        loudness(m.maxMomentary),
        loudness(m.maxShortTerm),
        measured ? QByteArray::number(m.duration, 'f', 3) : QByteArray(),
        measured ? QByteArray::number(m.sampleRate, 'f', 0) : QByteArray(),
        measured ? QByteArray::number(m.channels) : QByteArray(),
        measured ? QByteArray::number(m.stream) : QByteArray(),
        measured ? csvText(QByteArray::fromStdString(m.layout)) : QByteArray(),
        measured ? QByteArray(m.dualMono ? "true" : "false") : QByteArray(),
        measured ? QByteArray::number(target, 'f', 2) : QByteArray(),
        csvNumber(deviation()),
        pass ? QByteArray(*pass ? "true" : "false") : QByteArray(),
        csvText(identity.input),
        identity.size >= 0 ? QByteArray::number(identity.size) : QByteArray(),
        identity.modified.toLatin1(),
        csvText(version.toUtf8()),
        csvText(plot),
        csvText(warnings.join("; ")),
        csvText(QByteArray::fromStdString(m.error)),
    };
    return cells.join(',') + '\n';
}

QByteArray AnalysisRecord::text(bool showDeviation) const
{
    const FileMeasurement& m = measurement;
    QString line = loudnessText(m.integrated, 6) + " LUFS  LRA" + rangeText(m.range, 5) + " LU  TP" +
                   peakText(m.truePeak, 6) + " dBTP  max M" + loudnessText(m.maxMomentary, 6) + "  max S" +
                   loudnessText(m.maxShortTerm, 6) + "  " + durationText(m.duration).rightJustified(9) + "  " +
                   QString::number(m.sampleRate, 'f', 0).rightJustified(6) + " Hz " +
                   QString::number(m.channels).rightJustified(2) + " ch  ";
    if (showDeviation) {
        const std::optional<double> off = deviation();
        line += (off ? QString::fromStdString(fmtRelative(*off, 0.0, 1)) : QString("-")).rightJustified(5) + " LU  ";
    }
    if (const std::optional<bool> pass = passes())
        line += *pass ? "pass  " : "FAIL  ";
    QByteArray out = line.toUtf8() + identity.input + '\n';
    for (const std::string& warning : m.warnings)
        out += "    warning: " + QByteArray::fromStdString(warning) + '\n';
    return out;
}

std::optional<RecordedFile> AnalysisRecord::recordedInJson(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !object["file"].isString())
        return std::nullopt;
    const FileIdentity identity{platform::nameFromText(object["input"].toString()),
                                platform::nameFromText(object["file"].toString()),
                                object["size"].isDouble() ? static_cast<int64_t>(object["size"].toInteger()) : -1,
                                object["modified"].toString()};
    return RecordedFile{identity, object.contains("error")};
}

std::optional<RecordedFile> AnalysisRecord::recordedInCsv(const QByteArray& line)
{
    const std::optional<QByteArrayList> fields = csvFields(line);
    if (!fields || (fields->size() != csvColumns.size() && fields->size() != earlierCsvColumns.size()))
        return std::nullopt;
    const QByteArrayList& columns = fields->size() == csvColumns.size() ? csvColumns : earlierCsvColumns;
    auto field = [&](const char* name) { return fields->at(columns.indexOf(name)); };
    bool sized = false;
    const int64_t size = field("size").toLongLong(&sized);
    const FileIdentity identity{field("input"), field("file"), sized ? size : -1,
                                QString::fromLatin1(field("modified"))};
    return RecordedFile{identity, !field("error").isEmpty()};
}

bool AnalysisRecord::beginsJson(const QByteArray& fragment)
{
    // A compact object: every control character inside a string escaped, and outside strings
    // only punctuation, numbers, true, false and null.
    static const QByteArray outsideStrings = "{}[]:,-+.0123456789eEtruefalsn";
    if (!fragment.startsWith("{\"") && fragment != "{")
        return false;
    bool inString = false;
    for (qsizetype i = 0; i < fragment.size(); ++i) {
        const char c = fragment[i];
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
        if (inString && c == '\\')
            ++i;
        else if (c == '"')
            inString = !inString;
        else if (!inString && !outsideStrings.contains(c))
            return false;
    }
    return true;
}

bool AnalysisRecord::beginsCsv(const QByteArray& fragment)
{
    // The first field is the file's absolute path; a field is quoted from its start or not at
    // all; the row has no more fields than the header.
    if (!fragment.startsWith('/') && !fragment.startsWith("\"/") && fragment != "\"")
        return false;
    qsizetype fields = 1;
    bool quoted = false, fieldStart = true, quoteClosed = false;
    for (qsizetype i = 0; i < fragment.size(); ++i) {
        const char c = fragment[i];
        if (quoted) {
            if (c == '"' && fragment.mid(i + 1, 1) == "\"") {
                ++i;
            } else if (c == '"') {
                quoted = false;
                quoteClosed = true;
            }
            continue;
        }
        if (c == ',') {
            fields += 1;
            fieldStart = true;
            quoteClosed = false;
        } else if (c == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (c == '"' || c == '\n' || c == '\r' || quoteClosed) {
            return false;
        } else {
            fieldStart = false;
        }
    }
    return fields <= csvColumns.size();
}
