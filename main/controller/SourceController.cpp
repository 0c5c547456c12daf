#include "controller/SourceController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <algorithm>

#include "capture/ApplicationSource.h"
#include "capture/AudioSourceError.h"
#include "capture/InputDeviceSource.h"
#include "capture/SystemAudioSource.h"
#include "Views/ForeignText.h"
#include "Views/Translated.h"
#include "engine/MeterEngine.h"
#include "platform/eventloop/GuiQueue.h"

using namespace platform;

// In English, as the status, the reports and the tests name them; shown in the user's language.
const std::string SourceController::systemAudio = QT_TRANSLATE_NOOP("SourceController", "System audio (all apps)");
const std::string SourceController::noSource = QT_TRANSLATE_NOOP("SourceController", "No audio source");
const std::string SourceController::serverMissing = QT_TRANSLATE_NOOP("SourceController", "No sound server — retrying");

namespace {

constexpr double outputChangeDelay = 0.3;
// A recording the server ended is tried again after this, twice as long each time it ends
// again before it delivered, up to the last.
constexpr double firstRetry = 0.5;
constexpr double lastRetry = 8.0;

// The source controller's texts in the user's language (see Translated.h).
template <typename... Values>
std::string said(const char* text, const Values&... values)
{
    return translated("SourceController", text, values...);
}

std::string said(const std::string& text)
{
    return said(text.c_str());
}

// `what`: a device's or an application's name, as the server has it, or "system audio". A name
// cut short already ends in the ellipsis the line would add.
std::string waitingFor(const std::string& what)
{
    const std::string name = foreignText(what);
    const std::string ellipsis = "\u2026";
    return said(QT_TRANSLATE_NOOP("SourceController", "Waiting for %1"),
                name + (name.ends_with(ellipsis) ? "" : ellipsis));
}

}  // namespace

SourceController::SourceController(std::shared_ptr<MeterEngine> engine, std::shared_ptr<SoundServer> soundServer,
                                   std::function<double()> ticks, bool systemAudio)
    : meter(std::move(engine)), server(std::move(soundServer)), thread(server->captureThread("sonvale.meter", true)),
      silence(meter, thread), clock(std::move(ticks)),
      systemAudioCapture(systemAudio)
{
}

SourceController::~SourceController()
{
    for (const SoundServer::ListenerID id : listeners)
        server->unlisten(id);
}

// Whether the sound server answers (a missing device is another matter). While it is still
// being reached at launch it counts as answering: that is a wait, not an outage.
bool SourceController::serverAnswers() const
{
    return server->model().connection != ServerModel::Connection::unreachable;
}

// ---- Starting ---------------------------------------------------------------------------

void SourceController::startSource(const SourceChoice& choice)
{
    chosen = choice;
    release();
    meter->reset();
    rateNote.clear();
    begin(true);
}

// Starts the source chosen, into the measurement as it stands.
void SourceController::begin(bool showFailures)
{
    application_ = chosen.kind == SourceChoice::Kind::application ? chosen.id : std::string();
    showFailuresWhenReady = false;
    showFailuresOfStart = showFailures;
    if (chosen.kind != SourceChoice::Kind::unknown &&
        server->model().connection == ServerModel::Connection::connecting) {
        // Started again once the server answers, with what it lists then.
        name = chosen.kind == SourceChoice::Kind::system ? "system audio" : chosen.id;
        deviceUID = chosen.kind == SourceChoice::Kind::device ? chosen.id : std::string();
        state = State::waiting;
        receiving = false;
        showFailuresWhenReady = showFailures;
        showState(Condition::waiting);
        return;
    }
    switch (chosen.kind) {
    case SourceChoice::Kind::application:
        startApplication(chosen.id, showFailures);
        return;
    case SourceChoice::Kind::device:
        startDevice(chosen.id, showFailures);
        return;
    case SourceChoice::Kind::unknown:
        state = State::idle;  // starts nothing and says nothing
        return;
    case SourceChoice::Kind::system:
        startSystemAudio(showFailures);
        return;
    }
}

void SourceController::startSystemAudio(bool showFailures)
{
    deviceUID.clear();
    name = "system audio";
    if (systemAudioCapture) {
        if (server->model().defaultSink.empty() && serverAnswers()) {
            // No default output for now (a server just started names it a moment later, one
            // whose last output went names the next): followed once there is one.
            failed({}, false, false);
            return;
        }
        auto system = std::make_unique<SystemAudioSource>(server, thread);
        try {
            system->start(meter);
        } catch (const AudioSourceError& error) {
            failed(failureMessage(error), error.serverMissing(), showFailures);
            return;
        }
        adopt(std::move(system));
        return;
    }
    failed(said(QT_TRANSLATE_NOOP("SourceController",
                                  "This sound server offers no capture of everything the computer plays.\n\n"
                                  "Choose the monitor of your output (\"Monitor of \u2026\") or another "
                                  "input device in Audio Source.")),
           !serverAnswers(), showFailures);
}

void SourceController::startDevice(const std::string& uid, bool showFailures)
{
    if (uid != deviceUID)
        name = uid;  // until the device is seen, its UID is all there is to name it by
    deviceUID = uid;
    const ServerModel model = server->model();
    if (const Source* device = model.source(uid)) {
        name = device->description;
        auto input = std::make_unique<InputDeviceSource>(server, thread, uid);
        try {
            input->start(meter);
        } catch (const AudioSourceError& error) {
            failed(failureMessage(error), error.serverMissing(), showFailures);
            return;
        }
        adopt(std::move(input));
        return;
    }
    failed(said(QT_TRANSLATE_NOOP("SourceController", "Audio device not found. Pick another one in Audio Source.")),
           !serverAnswers(), showFailures);
}

void SourceController::startApplication(const std::string& chosen, bool showFailures)
{
    deviceUID.clear();
    name = chosen;
    auto app = std::make_unique<ApplicationSource>(server, thread, chosen);
    try {
        app->start(meter);
    } catch (const AudioSourceError& error) {
        failed(failureMessage(error), error.serverMissing(), showFailures);
        return;
    }
    adopt(std::move(app));
}

void SourceController::adopt(std::unique_ptr<MeterAudioSource> started)
{
    source = std::move(started);
    source->onEnded = [controller = QPointer(this), running = source.get()](const AudioSourceError& error) {
        if (controller && controller->source.get() == running)
            controller->sourceEnded(error);
    };
    state = State::running;
    // A source with nothing to record is waited for from the start.
    receiving = !source->absent();
    sleeping = false;
    everDelivered = false;
    lastDelivered = source->framesDelivered();
    lastArrival = clock();
    silence.stop();
    if (deliveryInterval != MeterAudioSource::startingDelivery)
        source->setDeliveryInterval(deliveryInterval);
    showState(receiving ? Condition::measuring : Condition::waiting);
}

// What the panel says of a source that delivers: the device's or the application's name, or
// system audio.
std::string SourceController::runningLine() const
{
    return (deviceUID.empty() && application_.empty() ? said(systemAudio) : foreignText(name)) + rateNote;
}

// What the user is told when the source chosen fails, with the advice that fits it.
std::string SourceController::failureMessage(const AudioSourceError& error) const
{
    switch (chosen.kind) {
    case SourceChoice::Kind::application:
        return said(QT_TRANSLATE_NOOP("SourceController",
                                      "Could not meter %1: %2\n\nCheck that the sound server runs (\"pactl info\" "
                                      "answers in a terminal), or choose another source in Audio Source."),
                    foreignText(chosen.id), error.errorDescription());
    case SourceChoice::Kind::device:
        return said(QT_TRANSLATE_NOOP("SourceController",
                                      "Could not open %1: %2\n\nCheck that the device is still connected and that the "
                                      "sound server runs (\"pactl info\" answers in a terminal), or choose "
                                      "another source in Audio Source."),
                    foreignText(name), error.errorDescription());
    case SourceChoice::Kind::system:
    case SourceChoice::Kind::unknown: break;
    }
    return said(QT_TRANSLATE_NOOP("SourceController",
                                  "Could not capture system audio: %1\n\nCheck that a PulseAudio or PipeWire sound "
                                  "server is running (\"pactl info\" answers in a terminal) and that it has an "
                                  "output device, or choose an input device in Audio Source."),
                error.errorDescription());
}

// Nothing runs now; the next report of the server (the server answers, a device came, the
// output changed) tries again. A missing server is not an error to show: it is waited for.
void SourceController::failed(const std::string& message, bool serverDown, bool showFailures)
{
    state = State::waiting;
    receiving = false;
    if (serverDown) {
        showState(Condition::noServer);
    } else if (showFailures) {
        condition_ = Condition::noSource;
        emit errorOccurred(message);
    } else {
        showState(Condition::waiting);
    }
}

// The same source again, continuing the measurement, unless it now runs at a rate the
// meter cannot carry the measurement over to: then the meter started anew, and the panel says so.
void SourceController::resume()
{
    const double rate = meter->snapshot().sampleRate;
    release();
    meter->fillGap(0);  // the new recording's first silence may be the new output idling
    begin(false);
    noteNewRate(rate);
}

// The source that waits, started again: the user's own choice that waited for the server's
// first answer as it would have started then, anything else continuing the measurement.
void SourceController::retry()
{
    if (!showFailuresWhenReady) {
        resume();
        return;
    }
    release();
    begin(true);
}

// Says so when the source now runs at another rate than `before`: the meter started anew.
void SourceController::noteNewRate(double before)
{
    const double now = meter->snapshot().sampleRate;
    if (now != before) {
        rateNote = said(QT_TRANSLATE_NOOP("SourceController", " \u2014 new measurement at %1 kHz"),
                        QString::number(now / 1000.0).toStdString());
        if (state == State::running && receiving)
            showState(Condition::measuring);
    }
}

void SourceController::release()
{
    if (source)
        source->stop();
    source.reset();
}

void SourceController::stop()
{
    release();
    state = State::idle;
}

void SourceController::setDeliveryInterval(double seconds)
{
    if (seconds == deliveryInterval)
        return;
    deliveryInterval = seconds;
    if (source)
        source->setDeliveryInterval(seconds);
}

void SourceController::showState(Condition condition)
{
    condition_ = condition;
    switch (condition) {
    case Condition::measuring: emit sourceLineChanged(runningLine()); break;
    case Condition::waiting: emit sourceLineChanged(waitingFor(name)); break;
    case Condition::noServer: emit sourceLineChanged(said(serverMissing)); break;
    case Condition::noSource: emit sourceLineChanged(said(noSource)); break;
    }
}

std::string SourceController::sourceName() const
{
    return deviceUID.empty() && application_.empty() ? systemAudio : name;
}

const char* SourceController::stateName() const
{
    switch (condition_) {
    case Condition::measuring: return "measuring";
    case Condition::waiting: return "waiting";
    case Condition::noServer: return "no server";
    case Condition::noSource: return "no source";
    }
    return "measuring";
}

std::string SourceController::notice() const
{
    if (state == State::idle)
        return {};  // nothing chosen, or the meter stops
    switch (condition_) {
    case Condition::measuring: return {};
    case Condition::waiting: return waitingFor(name);
    case Condition::noServer: return said(QT_TRANSLATE_NOOP("SourceController", "No sound server"));
    case Condition::noSource: return said(noSource);
    }
    return {};
}

SourceOutage SourceController::outage() const
{
    if (state == State::idle)
        return SourceOutage::none;
    switch (condition_) {
    case Condition::measuring: return SourceOutage::none;
    case Condition::waiting:
        return state == State::running && !application_.empty() ? SourceOutage::stoppedPlaying : SourceOutage::noAudio;
    case Condition::noServer: return SourceOutage::noServer;
    case Condition::noSource: return SourceOutage::failed;
    }
    return SourceOutage::none;
}

std::string SourceController::sourceTitle() const
{
    return deviceUID.empty() && application_.empty() ? "System audio" : name;
}

// ---- Changes the layer reports ------------------------------------------------------------

void SourceController::listenForChanges()
{
    const auto on = [this](SoundServer::Change change, void (SourceController::*handle)()) {
        listeners.push_back(server->listen(change, [controller = QPointer(this), handle] {
            if (controller)
                (controller->*handle)();
        }));
    };
    on(SoundServer::Change::connection, &SourceController::connectionChanged);
    on(SoundServer::Change::devices, &SourceController::devicesChanged);
    // A moment later: the server may list the new output's sinks and default in more than one
    // report.
    listeners.push_back(server->listen(SoundServer::Change::defaultSink, [controller = QPointer(this)] {
        if (!controller || controller->chosen.kind != SourceChoice::Kind::system)
            return;
        // What plays moves to the new output, now or in a moment: the old one's monitor then
        // carries its silence until the recording follows, and that silence is no part of the
        // programme. What still sounds there until then is.
        if (auto* system = dynamic_cast<SystemAudioSource*>(controller->source.get()))
            system->defaultOutputIs(controller->server->model().defaultSink);
        GuiQueue::asyncAfter(outputChangeDelay, [controller] {
            if (controller)
                controller->outputChanged();
        });
    }));
}

// The server answers again (or for the first time): what waited starts; lost, what runs stops
// and the panel says so.
void SourceController::connectionChanged()
{
    switch (server->model().connection) {
    case ServerModel::Connection::ready:
        if (state == State::waiting)
            retry();
        return;
    case ServerModel::Connection::unreachable:
        if (state == State::idle)
            return;
        release();
        failed({}, true, false);
        return;
    case ServerModel::Connection::connecting: return;
    }
}

// A new default output (speakers to headphones, or the same one back after a server
// restart): the recording moves to it and the measurement goes on.
void SourceController::outputChanged()
{
    const auto* system = dynamic_cast<const SystemAudioSource*>(source.get());
    if (state == State::running && system && system->output() == server->model().defaultSink)
        return;  // already there
    retry();
}

void SourceController::devicesChanged()
{
    if (state == State::waiting) {
        if (serverAnswers())
            retry();
        return;
    }
    // The output or device recorded has other channels now: recorded anew, in them, and the
    // measurement goes on.
    if (state == State::running && source && source->channelsChanged(server->model())) {
        resume();
        return;
    }
    if (state != State::running || deviceUID.empty())
        return;  // system audio follows the output through outputChanged
    if (!server->model().source(deviceUID)) {
        release();
        failed({}, false, false);
    }
}

// The server ended the recording, or refused it: waited for like a device that went, or shown
// when the user's own choice never delivered.
void SourceController::sourceEnded(const AudioSourceError& error)
{
    const bool show = showFailuresOfStart && !everDelivered;
    retryDelay = everDelivered ? firstRetry : std::min(retryDelay * 2.0, lastRetry);
    release();
    failed(failureMessage(error), error.serverMissing() || !serverAnswers(), show);
    // The server may tell nothing more: its connection never broke (only the recording's did),
    // or it broke and came back before the end was heard of.
    GuiQueue::asyncAfter(retryDelay, [controller = QPointer(this)] {
        if (controller && controller->state == State::waiting &&
            controller->server->model().connection == ServerModel::Connection::ready)
            controller->retry();
    });
}

// ---- The refresh tick ---------------------------------------------------------------------

void SourceController::tick(double now)
{
    if (source) {
        const int64_t delivered = source->framesDelivered();
        if (delivered != lastDelivered) {
            lastDelivered = delivered;
            lastArrival = now;
            everDelivered = true;
            if (!receiving) {
                receiving = true;
                silence.stop();
                showState(Condition::measuring);
            }
        } else if (receiving && (source->absent() || now - lastArrival > (everDelivered ? audioGap : firstAudioWait))) {
            receiving = false;
            sleeping = source->idle();
            showState(sleeping ? Condition::measuring : Condition::waiting);
        } else if (!receiving && source->idle() != sleeping) {
            sleeping = !sleeping;  // fell asleep after audio stopped, or a sleeping output was lost
            showState(sleeping ? Condition::measuring : Condition::waiting);
        }
    }
    if (state != State::idle && !receiving)
        silence.feedUntil(now, source.get(), inOutage());
}

// Nothing arriving from a live source is an outage, not silence in the programme: the silence
// fed is a gap, which the measurement leaves out until sound comes again. An application that
// plays nothing and an output asleep are silence, and measured as such.
bool SourceController::inOutage() const
{
    const bool applicationQuiet = state == State::running && !application_.empty();
    return state != State::idle && !receiving && !sleeping && !applicationQuiet;
}
