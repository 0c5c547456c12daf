#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "Views/DeliveryTarget.h"
#include "Views/Readings.h"
#include "alarms/Alarms.h"
#include "capture/SourceChoice.h"
#include "controller/PeakHolds.h"
#include "controller/Services.h"
#include "engine/ChannelLayout.h"

class AlarmController;
class HistoryController;
class MeterEngine;
class MeterPanelView;
class SourceController;

// One meter: a source measured on an engine of its own, with its own pause, reset, history,
// alarms and peak holds. The application runs one or several side by side; each is judged
// against the target it is given at every tick. Main thread only.
class Meter {
public:
    Meter(const Services& services, bool dualMono);
    ~Meter();
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;

    // Stops whatever runs and measures `choice` anew.
    void start(const SourceChoice& choice);
    const SourceChoice& choice() const;
    // Starts a new measurement: readings, peak holds and alarms.
    void reset();
    void togglePause();
    bool paused() const;
    // A mono input counted as played on two loudspeakers, or as its one channel: changing it
    // starts a new measurement.
    void followDualMono(bool dual);
    // Dialogue loudness measured or not, from open speech detection: turned on, it starts a
    // new measurement, so that it covers the programme the integrated loudness covers.
    void followDialogue(bool on);

    // One tick of the refresh loop: the source's watchdog, the peak holds, then the readings
    // against its target with the alarms marked on them. `elapsed`: since the last tick.
    Readings tick(double now, double elapsed, bool relative, const AlarmSettings& alarmSettings);
    // Whether `readings` (and the peak holds) differ from those last shown; they are shown now.
    bool showNow(const Readings& readings);

    // What is metered, by name, and how it goes, in a word for scripts (RemoteControl).
    std::string sourceName() const;
    std::string stateName() const;
    // Writes the measurement's report against its target into `folder`, naming its source
    // (see HistoryController::saveReport).
    QString saveReport(const QByteArray& folder, QByteArrayList& written);
    // Brings its history up to date, and the history view too while `viewShown` and the view
    // is its (see HistoryController::tick).
    void tickHistory(bool viewShown);

    const std::shared_ptr<MeterEngine> engine;
    const std::unique_ptr<SourceController> sources;  // the source and its life cycle
    const std::unique_ptr<HistoryController> history;
    const std::unique_ptr<AlarmController> alarms;
    PeakHolds peaks;  // the panel's peak bars
    DeliveryTarget target;  // its own, as last read from the settings
    MeterPanelView* panel = nullptr;  // its own in the window, once the window is built

    // Shows the readings on its panel, with the bars labelled for the channels metered.
    void showOnPanel(const Readings& readings);

private:
    Readings shownReadings;  // as the last tick showed them
    PeakHolds shownPeaks;
    std::vector<Loudspeaker> shownChannels;  // those the panel's bars stand for
};
