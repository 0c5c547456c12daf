#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "Views/DeliveryTarget.h"
#include "Views/Readings.h"
#include "alarms/Alarms.h"
#include "engine/DialogueReading.h"
#include "engine/LoudnessHistory.h"
#include "engine/LoudnessMaxima.h"
#include "engine/LoudnessSnapshot.h"

class MeterEngine;

// A measurement as a report keeps it: four files named after the measurement's start,
// "sonvale-YYYY-MM-DD-HHMMSS" with .csv (one row per hop), .json (the summary and the verdict
// against the target, its times with their offset from UTC), .png (a header with the source
// and its channel layout, the time, the readings, the preset and the verdict with why, over the
// history graph, 1600×500) and .pdf (one A4 page to hand to a client: the same facts, the
// alarms raised and the history graph, on a light page; see ReportPage.h).
struct MeasurementReport {
    Q_DECLARE_TR_FUNCTIONS(MeasurementReport)

public:
    // An alarm raised during the measurement: what, when its condition began and ended
    // (invalid while it lasts) and its worst value (in its unit: dBTP, LUFS, or seconds without
    // a source).
    struct Alarm {
        AlarmKind kind = AlarmKind::truePeak;
        QDateTime start;
        QDateTime end;
        double worst = 0.0;
    };

    // The graph spans a minute at least, as the window's history does.
    static constexpr double shortestSpan = 60.0;

    std::vector<HistoryPoint> points;
    LoudnessSnapshot readings{};
    LoudnessMaxima maxima{};
    DialogueReading dialogue;  // where dialogue loudness is measured
    double measuredSeconds = 0.0;
    bool paused = false;
    bool dualMono = false;  // a mono input counted on two loudspeakers
    int64_t dropouts = 0;   // how often the server lost audio in it
    int channels = 2;       // of the layout metered when it was taken
    std::string layout = "stereo";  // its name: "stereo", "5.1", "7.1.4", ...
    DeliveryTarget target;  // what the measurement is judged against
    std::string source;
    QDateTime start;  // when the measurement began
    QDateTime end;    // when the report was taken
    QString version;
    std::vector<Alarm> alarms;  // oldest first

    // Everything the engine holds of its measurement now. The history is read in parts, so
    // the audio thread never waits long for the lock; a reset while it is read leaves a report
    // of the new measurement's points only.
    static MeasurementReport take(MeterEngine& meter);

    QString baseName() const;
    QByteArray csv() const;
    QByteArray json() const;
    QImage picture() const;
    QByteArray pdf() const;
    // The verdict against the target, judged on the readings as the summary writes them; none
    // without an integrated loudness.
    std::optional<bool> passes() const;
    // The same, with why (DeliveryTarget::Verdict).
    std::optional<DeliveryTarget::Verdict> verdict() const;
    // The dialogue loudness as the summary writes it: null where there is no reading.
    QJsonValue dialogueLoudness() const;

    // The header's facts, as the picture and the page say them: a moment as the local time with
    // its offset ("2026-12-16 21:05:09 +01:00"), the time measured ("0:10 measured"), the
    // readings in a line ("I -20.0 LUFS   LRA 0.0 LU   TP -20.0 dBTP   MAX M …", and where it is
    // measured "   Dialogue (open speech detection) -27.3 LUFS  41 % speech").
    static std::string timeText(const QDateTime& moment);
    std::string measuredText() const;
    std::string readingsLine() const;

    // Writes the four files into `folder` (a path as the system has it, any bytes), all whole
    // or none at all. Each is a new file: a name already taken, by a file or a link, is never
    // written through or replaced; the report then takes the next free stem ("…-2"). Returns
    // the paths written; on failure, nothing is left and `error` says which file and why.
    std::vector<QByteArray> save(const QByteArray& folder, QString& error) const;
};
