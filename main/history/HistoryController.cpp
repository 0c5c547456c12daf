#include "history/HistoryController.h"

#include <QCoreApplication>

#include "Views/LoudnessHistoryView.h"
#include "engine/MeterEngine.h"
#include "history/MeasurementReport.h"

HistoryController::HistoryController(std::shared_ptr<MeterEngine> engine) : meter(std::move(engine))
{
    noteMeasurement();
}

void HistoryController::noteMeasurement()
{
    int64_t now = 0;
    meter->historySize(&now);
    if (now != measurement) {
        measurement = now;
        start = QDateTime::currentDateTime();
    }
}

void HistoryController::tick(const DeliveryTarget& target, bool viewShown)
{
    noteMeasurement();
    if (view && viewShown)
        view->refresh(target.loudness, target.tolerance);
}

QString HistoryController::saveReport(const QByteArray& folder, const DeliveryTarget& target, const std::string& source,
                                      const std::vector<MeasurementReport::Alarm>& alarms, QByteArrayList& written)
{
    noteMeasurement();
    MeasurementReport report = MeasurementReport::take(*meter);
    report.target = target;
    report.source = source;
    report.alarms = alarms;
    report.start = start;
    report.version = QCoreApplication::applicationVersion();
    QString error;
    for (const QByteArray& path : report.save(folder, error))
        written << path;
    return error;
}
