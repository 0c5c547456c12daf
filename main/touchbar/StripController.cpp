#include "touchbar/StripController.h"

#include "Views/Readings.h"
#include "Views/TouchBarLoudnessView.h"
#include "Views/WaveformView.h"
#include "touchbar/TouchBarManager.h"

bool StripController::shown() const
{
    for (const auto& view : strip.waveViews)
        if (view->isVisible())
            return true;
    for (const auto& view : strip.loudViews)
        if (view->isVisible())
            return true;
    return false;
}

bool StripController::refresh(double now, double slack, const Readings& readings, const std::vector<double>& others)
{
    if (now - refreshedAt < frameInterval - slack)
        return false;
    refreshedAt = now;
    bool changed = false;
    for (const auto& view : strip.waveViews) {
        if (!view->isVisible())
            continue;  // not on screen
        view->seconds = strip.seconds;
        changed = view->refresh() || changed;
    }
    for (const auto& view : strip.loudViews)
        if (view->isVisible()) {
            view->setReadings(readings);
            view->setOthers(others);
        }
    return changed;
}
