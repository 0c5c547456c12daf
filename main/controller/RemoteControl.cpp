#include "controller/RemoteControl.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

#include "Views/NumberFormatting.h"
#include "Views/ReadingsJson.h"
#include "capture/SourceChoice.h"
#include "engine/MeterEngine.h"

namespace {

QByteArray ok(const QByteArray& text = {})
{
    return "ok\n" + text;
}

QByteArray error(const QString& why)
{
    return "error\n" + why.toUtf8() + "\n";
}

}  // namespace

RemoteControl::RemoteControl(std::shared_ptr<MeterEngine> engine) : meter(std::move(engine)) {}

QByteArray RemoteControl::saveReportRequest(const QByteArray& folder, int meter)
{
    return "save-report " + folder.toPercentEncoding("/") + (meter > 0 ? " " + QByteArray::number(meter) : QByteArray());
}

QByteArray RemoteControl::addMeterRequest(const QByteArray& source)
{
    return "add-meter " + source.toPercentEncoding(":");
}

std::vector<RemoteControl::Link> RemoteControl::links() const
{
    if (meters)
        return meters();
    return {Link{meter, target, ceiling, source, state, alarms, alarmsRaised, reset, saveReport}};
}

std::optional<size_t> RemoteControl::meterNamed(const QByteArray& number, size_t count)
{
    bool isNumber = false;
    const int n = number.toInt(&isNumber);
    // Digits only: "+2", " 2" or "2 " are no meter's number.
    const bool digits = !number.isEmpty() && std::all_of(number.begin(), number.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!isNumber || !digits || n < 1 || static_cast<size_t>(n) > count)
        return std::nullopt;
    return static_cast<size_t>(n - 1);
}

QJsonObject RemoteControl::statusOf(const Link& link)
{
    MeterEngine& engine = *link.engine;
    QJsonObject status =
        statusObject(engine.snapshot(), engine.maxima(), link.target(), link.ceiling(), link.source(), link.state(),
                     engine.measuredSeconds(), engine.paused(), engine.dualMono(), engine.dropouts(),
                     link.alarms ? link.alarms() : std::vector<std::string>(),
                     link.alarmsRaised ? link.alarmsRaised() : QJsonObject(), engine.layout());
    addDialogue(status, engine.dialogue());
    return status;
}

QByteArray RemoteControl::statusLines(const std::vector<Link>& all) const
{
    QByteArray lines;
    for (size_t i = 0; i < all.size(); ++i) {
        const Link& link = all[i];
        const std::string line = statusLine(link.engine->snapshot(), link.target(), link.engine->measuredSeconds(),
                                            link.state(), link.alarms ? link.alarms() : std::vector<std::string>());
        if (all.size() > 1) {
            // A device names itself as it likes: a line break in its name must not end the line.
            QByteArray name = QByteArray::fromStdString(link.source());
            std::replace_if(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
            lines += "meter " + QByteArray::number(static_cast<qint64>(i + 1)) + ", " + name + ": ";
        }
        lines += QByteArray::fromStdString(line) + "\n";
    }
    return lines;
}

std::string RemoteControl::statusLine(const LoudnessSnapshot& s, double target, double measuredSeconds,
                                      const std::string& state, const std::vector<std::string>& alarms)
{
    // A range of 0.0 would read as a programme of one level: before there is one, a dash.
    const std::string range = s.rangeKnown ? fixedDecimals(s.lra, 1) : std::string("\u2013");
    std::string line = "I " + fmtLU(s.integrated, 1) + " LUFS  S " + fmtLU(s.shortTerm, 1) + "  M " +
                       fmtLU(s.momentary, 1) + "  LRA " + range + " LU  TP " + fmtPeak(s.truePeakMax, 1) +
                       " dBTP  target " + fmtTarget(target) + "  " + fmtDuration(measuredSeconds);
    if (!state.empty() && state != "measuring")
        line += "  " + state;
    if (!alarms.empty()) {
        line += "  ALARM";
        for (const std::string& alarm : alarms)
            line += " " + alarm;
    }
    return line;
}

QByteArray RemoteControl::statusJson(const LoudnessSnapshot& s, const LoudnessMaxima& maxima, double target,
                                     double ceiling, const std::string& source, const std::string& state,
                                     double measuredSeconds, bool paused, bool dualMono, int64_t dropouts,
                                     const std::vector<std::string>& alarms,
                                     const QJsonObject& alarmsRaised, const ChannelLayout& layout)
{
    return QJsonDocument(statusObject(s, maxima, target, ceiling, source, state, measuredSeconds, paused, dualMono,
                                      dropouts, alarms, alarmsRaised, layout))
        .toJson(QJsonDocument::Compact);
}

QJsonObject RemoteControl::statusObject(const LoudnessSnapshot& s, const LoudnessMaxima& maxima, double target,
                                        double ceiling, const std::string& source, const std::string& state,
                                        double measuredSeconds, bool paused, bool dualMono, int64_t dropouts,
                                        const std::vector<std::string>& alarms, const QJsonObject& alarmsRaised,
                                        const ChannelLayout& layout)
{
    using namespace ReadingsJson;
    QJsonArray raised;
    for (const std::string& alarm : alarms)
        raised.append(QString::fromStdString(alarm));
    const QJsonObject status{
        {"integrated", loudness(s.integrated, Precision::live)},
        {"shortTerm", loudness(s.shortTerm, Precision::live)},
        {"momentary", loudness(s.momentary, Precision::live)},
        {"range", range(s.rangeKnown ? std::optional(s.lra) : std::nullopt, Precision::live)},
        {"truePeak", peak(s.truePeakMax, Precision::live)},
        {"target", target},
        {"ceiling", ceiling},
        {"maxMomentary", loudness(maxima.momentary, Precision::live)},
        {"maxShortTerm", loudness(maxima.shortTerm, Precision::live)},
        {"source", QString::fromStdString(source)},
        {"state", QString::fromStdString(state)},
        {"duration", std::round(measuredSeconds * 10) / 10},
        {"paused", paused},
        {"dualMono", dualMono},
        {"dropouts", static_cast<qint64>(dropouts)},
        {"alarms", raised},
        {"alarmsRaised", alarmsRaised},
        {"channels", static_cast<qint64>(layout.size())},
        {"layout", QString::fromStdString(layout.name())},
    };
    return status;
}

void RemoteControl::addDialogue(QJsonObject& status, const DialogueReading& dialogue)
{
    using namespace ReadingsJson;
    status.insert("dialogue", dialogue.loudness ? loudness(*dialogue.loudness, Precision::live) : QJsonValue());
    status.insert("dialoguePercent", dialogue.measured ? number(dialogue.speechPercent, Precision::live) : QJsonValue());
}

QByteArray RemoteControl::answer(const QByteArray& request)
{
    const qsizetype space = request.indexOf(' ');
    const QByteArray command = space < 0 ? request : request.left(space);
    const QByteArray argument = space < 0 ? QByteArray() : request.mid(space + 1);
    if (command == "reopen" && argument.isEmpty()) {
        reopen();
        return ok();
    }
    const std::vector<Link> all = links();
    if (command == "status" && argument.isEmpty())
        return ok(statusLines(all));
    if (command == "status-json" && argument.isEmpty()) {
        // The first meter's at the top, as scripts read it from before there were several.
        QJsonObject status = statusOf(all.front());
        QJsonArray each;
        for (const Link& link : all)
            each.append(statusOf(link));
        status.insert("meters", each);
        return ok(QJsonDocument(status).toJson(QJsonDocument::Compact) + "\n");
    }
    if (command == "reset") {
        if (argument.isEmpty()) {
            reset();  // every meter
            return ok();
        }
        const std::optional<size_t> which = meterNamed(argument, all.size());
        if (!which)
            return error(QCoreApplication::translate("RemoteControl", "reset takes the number of a meter, from 1 to %1")
                             .arg(all.size()));
        all[*which].reset();
        return ok();
    }
    if (command == "save-report") {
        // A folder is named by an absolute path: the meter's working folder is nobody's business.
        const qsizetype gap = argument.indexOf(' ');
        const QByteArray folder = QByteArray::fromPercentEncoding(gap < 0 ? argument : argument.left(gap));
        if (!folder.startsWith('/') || folder.contains('\0'))
            return error(
                QCoreApplication::translate("RemoteControl", "save-report needs the absolute path of a folder"));
        const std::optional<size_t> which = gap < 0 ? std::optional<size_t>(0) : meterNamed(argument.mid(gap + 1), all.size());
        if (!which)
            return error(
                QCoreApplication::translate("RemoteControl", "save-report takes the number of a meter, from 1 to %1")
                    .arg(all.size()));
        QByteArrayList written;
        const QString failure = all[*which].saveReport(folder, written);
        return failure.isEmpty() ? ok(written.join('\n') + "\n") : error(failure);
    }
    if (command == "add-meter" && addMeter) {
        const QByteArray setting = QByteArray::fromPercentEncoding(argument);
        const SourceChoice choice = SourceChoice::parse(setting.toStdString());
        if (setting.contains('\0') || choice.kind == SourceChoice::Kind::unknown)
            return error(QCoreApplication::translate("RemoteControl",
                                                     "add-meter needs a source: system, device:NAME or app:NAME"));
        const QString failure = addMeter(setting.toStdString());
        return failure.isEmpty() ? ok() : error(failure);
    }
    if (command == "remove-meter" && removeMeter) {
        const std::optional<size_t> which = meterNamed(argument, all.size());
        if (!which || *which == 0)
            return error(all.size() > 1 ? QCoreApplication::translate(
                                              "RemoteControl", "remove-meter takes the number of a meter, from 2 to %1")
                                              .arg(all.size())
                                        : QCoreApplication::translate(
                                              "RemoteControl", "there is no meter to remove: the first one stays"));
        const QString failure = removeMeter(*which);
        return failure.isEmpty() ? ok() : error(failure);
    }
    return error(QCoreApplication::translate("RemoteControl", "unknown request"));
}
