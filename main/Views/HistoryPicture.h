#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "engine/LoudnessHistory.h"

// A loudness history as a picture to keep or hand on: 1600×500 pixels (800×250 points at twice
// the pixels per point, so its texts read as on screen), a title band with `title` at the left
// and `readings` at the right (under the title where both do not fit on one line), over the
// history graph against `target` and its `tolerance`, its time axis at least `shortestSpan`
// seconds long.
QImage historyPicture(const std::string& title, const std::string& readings, const std::vector<HistoryPoint>& points,
                      double target, double tolerance, double shortestSpan);
