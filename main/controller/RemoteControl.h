#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ChannelLayout.h"
#include "engine/DialogueReading.h"
#include "engine/LoudnessMaxima.h"
#include "engine/LoudnessSnapshot.h"

class MeterEngine;

// The commands a running meter answers for a later launch (`sonvale --status` and friends):
// one request line in, one answer out. An answer is "ok" or "error" on its first line, then
// what to print. Requests come from the user's own processes only (the socket is theirs), but
// are still taken as untrusted text: anything not understood is an error, never an action.
class RemoteControl {
public:
    explicit RemoteControl(std::shared_ptr<MeterEngine> meter);

    // What the commands reach beyond the engine.
    std::function<double()> target;
    std::function<double()> ceiling;      // the target's true-peak ceiling, dBTP
    std::function<std::string()> source;  // what is metered, by name
    std::function<std::string()> state;   // "measuring", "waiting", "no server", "no source", "paused"
    std::function<std::vector<std::string>()> alarms;  // the names of those raised now
    std::function<QJsonObject()> alarmsRaised;         // each kind's last, as a local time
    std::function<void()> reset;
    std::function<void()> reopen;
    // Saves a report into the folder (a path as the system has it), telling the paths written;
    // returns what went wrong, or nothing.
    std::function<QString(const QByteArray& folder, QByteArrayList& written)> saveReport;

    // Each meter as the commands reach it, when several run side by side.
    struct Link {
        std::shared_ptr<MeterEngine> engine;
        std::function<double()> target;
        std::function<double()> ceiling;
        std::function<std::string()> source;
        std::function<std::string()> state;
        std::function<std::vector<std::string>()> alarms;
        std::function<QJsonObject()> alarmsRaised;
        std::function<void()> reset;
        std::function<QString(const QByteArray& folder, QByteArrayList& written)> saveReport;
    };
    // Every meter, the first included; unset, the first alone, as the members above reach it.
    std::function<std::vector<Link>()> meters;
    // Adds a meter of the source named as the settings name it ("system", "device:NAME",
    // "app:NAME"), or removes meter `index` (counted from 0); each returns what went wrong.
    std::function<QString(const std::string& source)> addMeter;
    std::function<QString(size_t index)> removeMeter;

    // The request that saves a report into `folder` (of meter `meter`, counted from 1; 0: the
    // first): the path travels percent-encoded, so a newline or any other byte in it arrives
    // as it was.
    static QByteArray saveReportRequest(const QByteArray& folder, int meter = 0);
    // The request that adds a meter of `source`, percent-encoded as a folder is.
    static QByteArray addMeterRequest(const QByteArray& source);

    QByteArray answer(const QByteArray& request);

    // "I -14.0 LUFS  S -13.8  M -12.9  LRA 4.1 LU  TP -1.2 dBTP  target -14  0:12:34" ("LRA – LU"
    // before there is a range; the time is the programme measured, h:mm:ss), then the state
    // in the JSON's word unless it is "measuring" ("  paused", "  waiting", "  no server") and
    // "  ALARM truePeak" while alarms are raised.
    static std::string statusLine(const LoudnessSnapshot& readings, double target, double measuredSeconds,
                                  const std::string& state, const std::vector<std::string>& alarms = {});
    // The same readings as one JSON object (numbers to a tenth, null for none), with the
    // maxima, the target's ceiling, the source, how it goes, the seconds of programme measured
    // ("duration"), whether the measurement is paused and a mono input counted twice, how often
    // the server lost audio in it ("dropouts"), the alarms raised ("alarms", by name), when
    // each kind was last raised ("alarmsRaised"), and the channels metered: how many
    // ("channels") and their layout by name ("layout": "stereo", "5.1", ...).
    static QJsonObject statusObject(const LoudnessSnapshot& readings, const LoudnessMaxima& maxima, double target,
                                    double ceiling, const std::string& source, const std::string& state,
                                    double measuredSeconds, bool paused, bool dualMono, int64_t dropouts,
                                    const std::vector<std::string>& alarms, const QJsonObject& alarmsRaised,
                                    const ChannelLayout& layout);
    // Dialogue loudness from open speech detection into a status object: "dialogue" (null
    // while it is not measured, and under 15 % speech) and "dialoguePercent", the share of the
    // programme that is speech (null while it is not measured).
    static void addDialogue(QJsonObject& status, const DialogueReading& dialogue);
    static QByteArray statusJson(const LoudnessSnapshot& readings, const LoudnessMaxima& maxima, double target,
                                 double ceiling, const std::string& source, const std::string& state,
                                 double measuredSeconds, bool paused, bool dualMono = false, int64_t dropouts = 0,
                                 const std::vector<std::string>& alarms = {},
                                 const QJsonObject& alarmsRaised = {},
                                 const ChannelLayout& layout = ChannelLayout::usual(2));

private:
    std::vector<Link> links() const;
    static QJsonObject statusOf(const Link& link);
    // "meter N, SOURCE: " before each line when several meters answer.
    QByteArray statusLines(const std::vector<Link>& all) const;
    // The meter a request's argument names, counted from 1, as an index; none for what is no
    // meter's number.
    static std::optional<size_t> meterNamed(const QByteArray& number, size_t count);

    std::shared_ptr<MeterEngine> meter;
};
