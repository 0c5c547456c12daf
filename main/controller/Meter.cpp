#include "controller/Meter.h"

#include <span>

#include "Views/DialogueText.h"
#include "Views/MeterPanelView.h"
#include "alarms/AlarmController.h"
#include "controller/SourceController.h"
#include "engine/MeterEngine.h"
#include "history/HistoryController.h"
#include "platform/audio/OpenSpeechDetector.h"

namespace {

// What the displays show of the engine's measurement, shown against `target` (its loudness,
// tolerance and true-peak ceiling) in the unit chosen, with why nothing is measured where that
// is so; the alarms are marked on them afterwards.
Readings readingsOf(MeterEngine& meter, const DeliveryTarget& target, bool relative, std::string notice)
{
    Readings readings;
    readings.snap = meter.snapshot();
    readings.maxima = meter.maxima();
    readings.target = target.loudness;
    readings.tolerance = target.tolerance;
    readings.ceiling = target.ceiling;
    readings.paused = meter.paused();
    readings.measuredSeconds = meter.measuredSeconds();
    readings.dialogue = meter.dialogue();
    readings.rangeStable = readings.measuredSeconds >= Readings::stableRangeSeconds;
    readings.relative = relative;
    readings.notice = std::move(notice);
    return readings;
}

}  // namespace

Meter::Meter(const Services& services, bool dualMono)
    : engine(std::make_shared<MeterEngine>()),
      sources(std::make_unique<SourceController>(engine, services.soundServer, services.clock,
                                                 services.systemAudioCapture)),
      history(std::make_unique<HistoryController>(engine)),
      alarms(std::make_unique<AlarmController>(services.notifications, services.clock))
{
    engine->setDualMono(dualMono);
}

Meter::~Meter() = default;

void Meter::start(const SourceChoice& choice)
{
    sources->startSource(choice);
}

const SourceChoice& Meter::choice() const
{
    return sources->choice();
}

void Meter::reset()
{
    engine->reset();
    peaks.reset();
    alarms->reset();
}

void Meter::togglePause()
{
    engine->setPaused(!engine->paused());
}

bool Meter::paused() const
{
    return engine->paused();
}

void Meter::followDualMono(bool dual)
{
    if (dual == engine->dualMono())
        return;
    engine->setDualMono(dual);
    reset();
}

void Meter::followDialogue(bool on)
{
    if (on == engine->dialogue().measured)
        return;
    engine->measureDialogue(on ? platform::OpenSpeechDetector::make() : nullptr);
    if (on)
        reset();
}

Readings Meter::tick(double now, double elapsed, bool relative, const AlarmSettings& alarmSettings)
{
    sources->tick(now);
    peaks.update(engine->takeChannelPeaks(), elapsed);
    Readings readings = readingsOf(*engine, target, relative, sources->notice());
    readings.outage = sources->outage();
    readings.source = sources->sourceTitle();
    readings.truePeak = engine->takeTruePeak();
    alarms->refresh(readings, now, alarmSettings);
    return readings;
}

bool Meter::showNow(const Readings& readings)
{
    // A flash going on or off is drawn at whatever pace the refresh has: twice a second needs
    // no more than the resting pace, so it keeps nothing awake; the true peak of the moment is
    // shown only through the alarms.
    shownReadings.flashLit = readings.flashLit;
    shownReadings.truePeak = readings.truePeak;
    const bool changed = !(readings == shownReadings) || !(peaks == shownPeaks);
    shownReadings = readings;
    shownPeaks = peaks;
    return changed;
}

void Meter::showOnPanel(const Readings& readings)
{
    if (!panel)
        return;
    // The bars stand for the channels metered, by their labels.
    const ChannelLayout layout = engine->layout();
    if (layout.channels() != shownChannels) {
        shownChannels = layout.channels();
        std::vector<std::string> labels;
        for (size_t c = 0; c < layout.size(); ++c)
            labels.push_back(layout.label(c));
        panel->setChannels(std::move(labels));
    }
    panel->setReadings(readings, std::span<const double>(peaks.levels.data(), peaks.count),
                       std::span<const double>(peaks.markers.data(), peaks.count));
    // The panel has no room for another line: dialogue loudness is told where it is pointed at.
    const QString tip = readings.dialogue.measured ? QString::fromStdString(DialogueText::line(readings.dialogue) +
                                                                            "\n" + DialogueText::name())
                                                   : QString();
    if (panel->toolTip() != tip)
        panel->setToolTip(tip);
}

std::string Meter::sourceName() const
{
    return sources->sourceName();
}

std::string Meter::stateName() const
{
    return engine->paused() ? std::string("paused") : std::string(sources->stateName());
}

void Meter::tickHistory(bool viewShown)
{
    history->tick(target, viewShown);
}

QString Meter::saveReport(const QByteArray& folder, QByteArrayList& written)
{
    return history->saveReport(folder, target, sources->sourceName(), alarms->episodes(), written);
}
