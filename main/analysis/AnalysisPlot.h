#pragma once

#include <QImage>
#include <QString>

#include "analysis/FileAnalysis.h"

// A measured file's loudness over time as a picture of 1600×500 pixels: a title line with the
// file's name, its integrated loudness, range and true peak and the target, over the history
// graph, its time axis as long as the file (at least a second).
QImage analysisPlot(const FileMeasurement& measured, const QString& name, double target);
