#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "history/MeasurementReport.h"

class LoudnessHistoryView;
struct DeliveryTarget;
class MeterEngine;

// The measurement's history on screen and in reports. Knows when the measurement began (a new
// one begins at every reset, which it tells by the engine's measurement number), brings the
// history view up to date while it is shown, and writes reports. Main thread only.
class HistoryController {
public:
    explicit HistoryController(std::shared_ptr<MeterEngine> meter);

    LoudnessHistoryView* view = nullptr;  // in the window, once it is built

    // One tick of the refresh loop: the view, when shown, against `target`.
    void tick(const DeliveryTarget& target, bool viewShown);

    QDateTime measurementStart() const { return start; }

    // Writes the measurement's report into `folder` (see MeasurementReport), with the alarms
    // raised during it, listing the paths written; returns what went wrong, empty when all four
    // files were written.
    QString saveReport(const QByteArray& folder, const DeliveryTarget& target, const std::string& source,
                       const std::vector<MeasurementReport::Alarm>& alarms, QByteArrayList& written);

private:
    void noteMeasurement();

    std::shared_ptr<MeterEngine> meter;
    int64_t measurement = -1;
    QDateTime start = QDateTime::currentDateTime();
};
