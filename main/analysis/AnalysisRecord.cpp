#include "analysis/AnalysisRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <map>

#include "Views/DeliveryTarget.h"
#include "Views/LoudnessFloor.h"
#include "Views/NumberFormatting.h"
#include "Views/ReadingsJson.h"
#include "controller/Settings.h"
#include "platform/files/FileNames.h"

namespace {

// The columns of the records written before delivery's (the gain, presets, albums); before
// those, before the stream was recorded; and before that, before the layout was. A run that
// resumes on a file of them still knows its files, and goes on in its columns.
const QByteArrayList columnsBeforeDelivery = {
    "file",     "integrated", "range",    "truePeak", "samplePeak", "maxMomentary", "maxShortTerm", "duration",
    "sampleRate", "channels", "stream",   "layout",   "dualMono",   "target",       "deviation",    "pass",
    "input",    "size",       "modified", "version",  "plot",       "warnings",     "error"};
const QByteArrayList columnsBeforeStream = [] {
    QByteArrayList columns = columnsBeforeDelivery;
    columns.removeOne("stream");
    return columns;
}();
const QByteArrayList columnsBeforeLayout = [] {
    QByteArrayList columns = columnsBeforeStream;
    columns.removeOne("layout");
    columns.removeOne("dualMono");
    return columns;
}();
const QByteArrayList deliveryColumns = {"ceiling", "tolerance", "preset", "gain",     "limitedBy",
                                        "note",    "album",     "tracks", "albumGain"};
const QByteArrayList dialogueColumns = {"dialogue", "dialoguePercent"};

// Each preset's verdict, as `--preset all` adds it: "streaming.deviation", "streaming.pass"...
QByteArrayList presetColumns()
{
    QByteArrayList columns;
    for (const TargetPreset& preset : Settings::targetPresets())
        for (const char* what : {".deviation", ".pass", ".gain"})
            columns << QByteArray::fromStdString(preset.id) + what;
    return columns;
}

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

// "gain  +6.0 dB", with "(peak)" after a gain the true-peak ceiling holds back; as wide either way.
QString gainText(const std::optional<DeliveryGain>& gain)
{
    const QString value = gain ? QString::fromStdString(fmtRelative(gain->dB, 0.0, 1)) : QString("-");
    const bool byPeak = gain && gain->limitedBy == DeliveryGain::Limit::truePeak;
    return "gain " + value.rightJustified(5) + " dB" + (byPeak ? " (peak)  " : "         ");
}

QString deviationText(std::optional<double> off)
{
    return (off ? QString::fromStdString(fmtRelative(*off, 0.0, 1)) : QString("-")).rightJustified(5) + " LU  ";
}

QByteArray limitText(const std::optional<DeliveryGain>& gain)
{
    if (!gain)
        return {};
    return gain->limitedBy == DeliveryGain::Limit::target ? "target" : "truePeak";
}

QJsonValue gainJson(const std::optional<DeliveryGain>& gain)
{
    return gain ? QJsonValue(gain->dB) : QJsonValue();
}

QJsonValue limitJson(const std::optional<DeliveryGain>& gain)
{
    return gain ? QJsonValue(QString::fromLatin1(limitText(gain))) : QJsonValue();
}

std::string tracksText(int n)
{
    return n == 1 ? "1 track" : std::to_string(n) + " tracks";
}

// A preset's figures and how the readings fare against them, for `presets`.
QJsonObject presetJson(const DeliveryTarget& preset, const ShownReadings& shown)
{
    const DeliveryVerdict verdict = judgeDelivery(preset, shown);
    QJsonObject object{{"target", preset.loudness},
                       {"ceiling", preset.ceiling},
                       {"tolerance", preset.tolerance},
                       {"deviation", verdict.deviation ? QJsonValue(*verdict.deviation) : QJsonValue()},
                       {"pass", verdict.pass ? QJsonValue(*verdict.pass) : QJsonValue()},
                       {"gain", gainJson(verdict.gain)},
                       {"limitedBy", limitJson(verdict.gain)}};
    if (preset.maxShortTerm)
        object["maxShortTermLimit"] = *preset.maxShortTerm;
    if (verdict.headroomNote)
        object["note"] = spotifyHeadroomNote;
    return object;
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

ShownReadings AnalysisRecord::shownReadings() const
{
    const FileMeasurement& m = measurement;
    return {shownLoudness(m.integrated), shown(m.truePeak), shownLoudness(m.maxShortTerm),
            m.dialogue ? shownLoudness(*m.dialogue) : std::nullopt};
}

DeliveryTarget AnalysisRecord::aim() const
{
    return {delivery.preset,          target, delivery.tolerance, ceiling.value_or(delivery.gainCeiling),
            delivery.maxShortTerm,    {},     delivery.dialogueGated};
}

std::optional<double> AnalysisRecord::deviation() const
{
    return measurement.measured() ? judgeDelivery(aim(), shownReadings()).deviation : std::nullopt;
}

std::optional<bool> AnalysisRecord::passes() const
{
    if (!ceiling || !measurement.measured())
        return std::nullopt;
    return judgeDelivery(aim(), shownReadings()).pass;
}

std::optional<DeliveryGain> AnalysisRecord::gain() const
{
    return measurement.measured() ? judgeDelivery(aim(), shownReadings()).gain : std::nullopt;
}

QByteArrayList AnalysisRecord::warnings() const
{
    QByteArrayList said;
    for (const std::string& warning : measurement.warnings)
        said << QByteArray::fromStdString(warning);
    if (measurement.measured() && !gain())
        said << noGainWarning;
    return said;
}

QByteArray AnalysisRecord::json() const
{
    QJsonObject object{{"file", platform::nameAsText(identity.path)},
                       {"input", platform::nameAsText(identity.input)},
                       {"size", identity.size >= 0 ? QJsonValue(static_cast<qint64>(identity.size)) : QJsonValue()},
                       {"modified", identity.modified.isEmpty() ? QJsonValue() : QJsonValue(identity.modified)},
                       {"version", version}};
    if (isAlbum()) {
        object["album"] = true;
        object["tracks"] = *delivery.albumTracks;
    }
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
    if (!isAlbum()) {  // an album's tracks may each have their own
        object["sampleRate"] = m.sampleRate;
        object["channels"] = m.channels;
        object["stream"] = m.stream;
        object["layout"] = QString::fromStdString(m.layout);
        object["dualMono"] = m.dualMono;
    }
    if (m.dialogueMeasured) {
        object["dialogue"] = m.dialogue ? loudness(*m.dialogue, Precision::measured) : QJsonValue();
        object["dialoguePercent"] = std::round(m.dialoguePercent * 10) / 10;
    }
    const DeliveryTarget own = aim();
    const DeliveryVerdict verdict = judgeDelivery(own, shownReadings());
    object["target"] = target;
    object["tolerance"] = own.tolerance;
    object["ceiling"] = own.ceiling;
    if (!delivery.preset.empty())
        object["preset"] = QString::fromStdString(delivery.preset);
    if (own.maxShortTerm)
        object["maxShortTermLimit"] = *own.maxShortTerm;
    object["deviation"] = number(verdict.deviation.value_or(NAN), Precision::measured);
    if (const std::optional<bool> pass = passes())
        object["pass"] = *pass;
    object["gain"] = gainJson(verdict.gain);
    object["limitedBy"] = limitJson(verdict.gain);
    if (verdict.headroomNote)
        object["note"] = spotifyHeadroomNote;
    if (delivery.inAlbum)
        object["albumGain"] = delivery.albumGain ? QJsonValue(*delivery.albumGain) : QJsonValue();
    if (delivery.allPresets) {
        QJsonObject presets;
        for (const TargetPreset& preset : Settings::targetPresets())
            presets[QString::fromStdString(preset.id)] = presetJson(Settings::deliveryTargetOf(preset), shownReadings());
        object["presets"] = presets;
    }
    QJsonArray said;
    for (const QByteArray& warning : warnings())
        said.append(QString::fromUtf8(warning));
    object["warnings"] = said;
    if (!plot.isEmpty())
        object["plot"] = platform::nameAsText(plot);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArrayList AnalysisRecord::csvColumns(bool allPresets, bool dialogue)
{
    return columnsBeforeDelivery + deliveryColumns + (dialogue ? dialogueColumns : QByteArrayList()) +
           (allPresets ? presetColumns() : QByteArrayList());
}

std::optional<QByteArrayList> AnalysisRecord::csvColumnsIn(const QByteArray& header)
{
    for (const QByteArrayList& columns :
         {csvColumns(false), csvColumns(true), csvColumns(false, true), csvColumns(true, true), columnsBeforeDelivery,
          columnsBeforeStream, columnsBeforeLayout})
        if (header == columns.join(','))
            return columns;
    return std::nullopt;
}

QByteArray AnalysisRecord::csv(const QByteArrayList& columns) const
{
    const FileMeasurement& m = measurement;
    const bool measured = m.measured();
    const bool file = measured && !isAlbum();  // an album has no rate, channels, stream nor layout of its own
    auto loudness = [&](double value) { return measured ? csvLevel(shownLoudness(value)) : QByteArray(); };
    auto peak = [&](double value) { return measured ? csvLevel(shown(value)) : QByteArray(); };
    auto range = [&](double value) { return measured ? csvNumber(shown(value)) : QByteArray(); };
    auto truth = [](std::optional<bool> value) { return value ? QByteArray(*value ? "true" : "false") : QByteArray(); };
    const DeliveryTarget own = aim();
    const DeliveryVerdict verdict = judgeDelivery(own, shownReadings());
    std::map<QByteArray, QByteArray> cells = {
        {"file", csvText(identity.path)},
        {"integrated", loudness(m.integrated)},
        {"range", range(m.range)},
        {"truePeak", peak(m.truePeak)},
        {"samplePeak", peak(m.samplePeak)},
        {"maxMomentary", loudness(m.maxMomentary)},
        {"maxShortTerm", loudness(m.maxShortTerm)},
        {"duration", measured ? QByteArray::number(m.duration, 'f', 3) : QByteArray()},
        {"sampleRate", file ? QByteArray::number(m.sampleRate, 'f', 0) : QByteArray()},
        {"channels", file ? QByteArray::number(m.channels) : QByteArray()},
        {"stream", file ? QByteArray::number(m.stream) : QByteArray()},
        {"layout", file ? csvText(QByteArray::fromStdString(m.layout)) : QByteArray()},
        {"dualMono", file ? truth(m.dualMono) : QByteArray()},
        {"target", measured ? QByteArray::number(target, 'f', 2) : QByteArray()},
        {"deviation", measured ? csvNumber(verdict.deviation) : QByteArray()},
        {"pass", truth(passes())},
        {"input", csvText(identity.input)},
        {"size", identity.size >= 0 ? QByteArray::number(identity.size) : QByteArray()},
        {"modified", identity.modified.toLatin1()},
        {"version", csvText(version.toUtf8())},
        {"plot", csvText(plot)},
        {"warnings", csvText(warnings().join("; "))},
        {"error", csvText(QByteArray::fromStdString(m.error))},
        {"ceiling", measured ? QByteArray::number(own.ceiling, 'f', 2) : QByteArray()},
        {"tolerance", measured ? QByteArray::number(own.tolerance, 'f', 2) : QByteArray()},
        {"preset", csvText(QByteArray::fromStdString(delivery.preset))},
        {"gain", csvNumber(measured && verdict.gain ? std::optional(verdict.gain->dB) : std::nullopt)},
        {"limitedBy", measured ? limitText(verdict.gain) : QByteArray()},
        {"note", verdict.headroomNote && measured ? QByteArray(spotifyHeadroomNote) : QByteArray()},
        {"album", truth(isAlbum())},
        {"tracks", isAlbum() ? QByteArray::number(*delivery.albumTracks) : QByteArray()},
        {"albumGain", delivery.inAlbum ? csvNumber(delivery.albumGain) : QByteArray()},
        {"dialogue", measured && m.dialogue ? csvLevel(shownLoudness(*m.dialogue)) : QByteArray()},
        {"dialoguePercent", measured && m.dialogueMeasured ? QByteArray::number(m.dialoguePercent, 'f', 1) : QByteArray()},
    };
    if (delivery.allPresets && measured)
        for (const TargetPreset& preset : Settings::targetPresets()) {
            const DeliveryVerdict fared = judgeDelivery(Settings::deliveryTargetOf(preset), shownReadings());
            const QByteArray id = QByteArray::fromStdString(preset.id);
            cells[id + ".deviation"] = csvNumber(fared.deviation);
            cells[id + ".pass"] = truth(fared.pass);
            cells[id + ".gain"] = csvNumber(fared.gain ? std::optional(fared.gain->dB) : std::nullopt);
        }
    QByteArrayList row;
    for (const QByteArray& column : columns)
        row << cells[column];
    return row.join(',') + '\n';
}

QByteArray AnalysisRecord::text(bool showDelivery) const
{
    const FileMeasurement& m = measurement;
    QString line = loudnessText(m.integrated, 6) + " LUFS  LRA" + rangeText(m.range, 5) + " LU  TP" +
                   peakText(m.truePeak, 6) + " dBTP  max M" + loudnessText(m.maxMomentary, 6) + "  max S" +
                   loudnessText(m.maxShortTerm, 6) + "  " + durationText(m.duration).rightJustified(9) + "  ";
    // As wide as a file's rate and channels, so that the columns after them line up.
    line += isAlbum() ? QString::fromStdString(tracksText(*delivery.albumTracks)).rightJustified(15) + "  "
                      : QString::number(m.sampleRate, 'f', 0).rightJustified(6) + " Hz " +
                            QString::number(m.channels).rightJustified(2) + " ch  ";
    const DeliveryVerdict verdict = judgeDelivery(aim(), shownReadings());
    if (showDelivery)
        line += gainText(verdict.gain) + deviationText(verdict.deviation);
    if (const std::optional<bool> pass = passes())
        line += *pass ? "pass  " : "FAIL  ";
    // An album is named by its folder, which the slash marks as one.
    QByteArray out = line.toUtf8() + (isAlbum() ? "album " + identity.input + (identity.input.endsWith('/') ? "" : "/")
                                                : identity.input) +
                     '\n';
    for (const QByteArray& warning : warnings())
        if (showDelivery || warning != noGainWarning)
            out += "    warning: " + warning + '\n';
    if (verdict.headroomNote)
        out += "    note: " + QByteArray(spotifyHeadroomNote) + '\n';
    if (m.measured() && m.dialogueMeasured)
        out += "    dialogue (open speech detection): " +
               (m.dialogue ? loudnessText(*m.dialogue, 0).trimmed().toUtf8() + " LUFS, " : QByteArray("none, ")) +
               QByteArray::number(m.dialoguePercent, 'f', 1) + " % speech" + (m.dialogue ? "" : " (under 15 %)") + '\n';
    if (delivery.allPresets)
        for (const TargetPreset& preset : Settings::targetPresets()) {
            const DeliveryVerdict fared = judgeDelivery(Settings::deliveryTargetOf(preset), shownReadings());
            QString row = "    " + QString::fromStdString(preset.id).leftJustified(11) +
                          QString::fromStdString(fmtTarget(preset.loudness)).rightJustified(4) + " LUFS  " +
                          QString::fromStdString(fixedDecimals(preset.ceiling, 1)).rightJustified(4) + " dBTP  " +
                          gainText(fared.gain) + deviationText(fared.deviation) +
                          (fared.pass ? (*fared.pass ? "pass  " : "FAIL  ") : "");
            if (fared.headroomNote)
                row += spotifyHeadroomNote;
            out += row.trimmed().prepend("    ").toUtf8() + '\n';
        }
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

std::optional<RecordedFile> AnalysisRecord::recordedInCsv(const QByteArray& line, const QByteArrayList& columns)
{
    const std::optional<QByteArrayList> fields = csvFields(line);
    if (!fields || fields->size() != columns.size())
        return std::nullopt;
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

bool AnalysisRecord::beginsCsv(const QByteArray& fragment, qsizetype columns)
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
    return fields <= columns;
}
