#include "analysis/AnalysisPlot.h"

#include <algorithm>
#include <cmath>

#include "Views/DeliveryTarget.h"
#include "Views/HistoryPicture.h"
#include "Views/NumberFormatting.h"

QImage analysisPlot(const FileMeasurement& measured, const QString& name, double target)
{
    const std::string range = std::isnan(measured.range) ? "-" : fixedDecimals(measured.range, 1) + " LU";
    const std::string readings = "I " + fmtLU(measured.integrated, 1) + " LUFS   LRA " + range + "   TP " +
                                 fmtPeak(measured.truePeak, 1) + " dBTP   target " + fmtTarget(target) + " LUFS";
    // A file is judged within the tolerance a target names none of (AnalysisRecord::passes).
    return historyPicture(name.toStdString(), {}, readings, {}, measured.history, target,
                          DeliveryTarget::defaultTolerance, std::max(1.0, measured.duration));
}
