#include "controller/RemoteControl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "Views/NumberFormatting.h"
#include "Views/ReadingsJson.h"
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

QByteArray RemoteControl::saveReportRequest(const QByteArray& folder)
{
    return "save-report " + folder.toPercentEncoding("/");
}

std::string RemoteControl::statusLine(const LoudnessSnapshot& s, double target, bool paused,
                                      const std::vector<std::string>& alarms)
{
    std::string line = "I " + fmtLU(s.integrated, 1) + " LUFS  S " + fmtLU(s.shortTerm, 1) + "  M " +
                       fmtLU(s.momentary, 1) + "  LRA " + fixedDecimals(s.lra, 1) + " LU  TP " +
                       fmtPeak(s.truePeakMax, 1) + " dBTP  target " + fmtTarget(target) + (paused ? "  paused" : "");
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
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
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
    const std::vector<std::string> raised = alarms ? alarms() : std::vector<std::string>();
    if (command == "status" && argument.isEmpty())
        return ok(QByteArray::fromStdString(statusLine(meter->snapshot(), target(), meter->paused(), raised)) + "\n");
    if (command == "status-json" && argument.isEmpty())
        return ok(statusJson(meter->snapshot(), meter->maxima(), target(), ceiling(), source(), state(),
                             meter->measuredSeconds(), meter->paused(), meter->dualMono(), meter->dropouts(), raised,
                             alarmsRaised ? alarmsRaised() : QJsonObject(), meter->layout()) +
                  "\n");
    if (command == "reset" && argument.isEmpty()) {
        reset();
        return ok();
    }
    if (command == "save-report") {
        // A folder is named by an absolute path: the meter's working folder is nobody's business.
        const QByteArray folder = QByteArray::fromPercentEncoding(argument);
        if (!folder.startsWith('/') || folder.contains('\0'))
            return error("save-report needs the absolute path of a folder");
        QByteArrayList written;
        const QString failure = saveReport(folder, written);
        return failure.isEmpty() ? ok(written.join('\n') + "\n") : error(failure);
    }
    return error("unknown request");
}
