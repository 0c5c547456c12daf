#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "engine/LoudnessHistory.h"
#include "platform/desktop/Canvas.h"

// A loudness history as a picture to keep or hand on: 1600×500 pixels (800×250 points at twice
// the pixels per point, so its texts read as on screen), a title band over the history graph
// against `target` and its `tolerance`, its time axis at least `shortestSpan` seconds long. The
// title at the left is `name`, what was measured as it is called elsewhere (a device, an
// application, a file: shown as ForeignText shows such names, cut to the room `facts` leave),
// then `facts` (when, for how long); `readings` are at the right (under the title where both
// do not fit on one line). Each of `below` is a line of its own under them (a coloured PASS or
// FAIL and why, the target judged against, say), cut short at its end where it is too long.
QImage historyPicture(const std::string& name, const std::string& facts, const std::string& readings,
                      const std::vector<std::vector<platform::TextRun>>& below,
                      const std::vector<HistoryPoint>& points, double target, double tolerance, double shortestSpan);
