#include "controller/SourceController.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "capture/ApplicationSource.h"
#include "capture/AudioSourceError.h"
#include "capture/CA.h"
#include "capture/InputDeviceSource.h"
#include "capture/SystemTapSource.h"
#include "engine/MeterEngine.h"
#include "platform/audio/AudioHardware.h"
#include "platform/ui/MainQueue.h"

using namespace platform;

const std::string SourceController::systemAudio = "System audio (all apps)";
const std::string SourceController::noSource = "No audio source";
const std::string SourceController::serverMissing = "No sound server — retrying";

namespace {

constexpr double outputChangeDelay = 0.3;
constexpr double longestSilence = 0.5;  // the most silence fed at once: two ticks of the slowest refresh

const std::string tapAdvice =
    "\n\nCheck that a PulseAudio or PipeWire sound server is running (\"pactl info\" answers in a terminal) and "
    "that it has an output device, or choose an input device in Audio Source.";
const std::string applicationAdvice =
    "\n\nCheck that the sound server runs (\"pactl info\" answers in a terminal), or choose another source in "
    "Audio Source.";
const std::string deviceAdvice =
    "\n\nCheck that the device is still connected and that the sound server runs (\"pactl info\" answers in a "
    "terminal), or choose another source in Audio Source.";


// Whether the sound server answers at all (a missing device is another matter).
bool serverAnswers()
{
    uint32_t size = 0;
    return AudioHardware::shared().getPropertyDataSize(kAudioObjectSystemObject,
                                                       CA::global(kAudioHardwarePropertyDevices),
                                                       size) != kAudioHardwareNotRunningError;
}

bool isServerMissing(const std::exception& error)
{
    const auto* sourceError = dynamic_cast<const AudioSourceError*>(&error);
    return sourceError && sourceError->isOSStatus() && sourceError->status() == kAudioHardwareNotRunningError;
}

std::string waitingFor(const std::string& what)
{
    return "Waiting for " + what + "\u2026";
}

}  // namespace

SourceController::SourceController(std::shared_ptr<MeterEngine> engine, std::function<double()> ticks,
                                   bool systemAudio)
    : meter(std::move(engine)), clock(std::move(ticks)), systemAudioCapture(systemAudio),
      self(std::make_shared<SourceController*>(this))
{
}

SourceController::~SourceController() = default;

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
        auto tap = std::make_unique<SystemTapSource>();
        try {
            tap->start(meter);
        } catch (const std::exception& error) {
            failed(std::string("Could not capture system audio: ") + error.what() + tapAdvice,
                   isServerMissing(error), showFailures);
            return;
        }
        adopt(std::move(tap));
        return;
    }
    // Without a capture of everything, a loopback device stands in for it.
    for (const CA::InputDevice& device : CA::inputDevices()) {
        const QString deviceName = QString::fromStdString(device.name);
        if (deviceName.contains("blackhole", Qt::CaseInsensitive) ||
            deviceName.contains("loopback", Qt::CaseInsensitive)) {
            startDevice(device.uid, showFailures);
            return;
        }
    }
    failed("This sound server offers no capture of everything the computer plays.\n\nChoose the monitor of your "
           "output (\"Monitor of \u2026\") or another input device in Audio Source.",
           !serverAnswers(), showFailures);
}

void SourceController::startDevice(const std::string& uid, bool showFailures)
{
    if (uid != deviceUID)
        name = uid;  // until the device is seen, its UID is all there is to name it by
    deviceUID = uid;
    for (const CA::InputDevice& device : CA::inputDevices()) {
        if (device.uid != uid)
            continue;
        name = device.name;
        auto input = std::make_unique<InputDeviceSource>(device.id);
        try {
            input->start(meter);
        } catch (const std::exception& error) {
            failed("Could not open " + device.name + ": " + error.what() + deviceAdvice, isServerMissing(error),
                   showFailures);
            return;
        }
        adopt(std::move(input));
        return;
    }
    failed("Audio device not found. Pick another one in Audio Source.", !serverAnswers(), showFailures);
}

void SourceController::startApplication(const std::string& chosen, bool showFailures)
{
    deviceUID.clear();
    name = chosen;
    auto app = std::make_unique<ApplicationSource>(chosen);
    try {
        app->start(meter);
    } catch (const std::exception& error) {
        failed("Could not meter " + chosen + ": " + error.what() + applicationAdvice, isServerMissing(error),
               showFailures);
        return;
    }
    adopt(std::move(app));
}

void SourceController::adopt(std::unique_ptr<MeterAudioSource> started)
{
    source = std::move(started);
    state = State::running;
    // A source with nothing to record is waited for from the start.
    receiving = !source->absent();
    sleeping = false;
    everDelivered = false;
    lastDelivered = source->framesDelivered();
    lastArrival = clock();
    silenceClock = -1.0;
    if (deliveryInterval != MeterAudioSource::startingDelivery)
        source->setDeliveryInterval(deliveryInterval);
    showState(receiving ? Condition::measuring : Condition::waiting);
}

// What the panel says of a source that delivers: the device's or the application's name, or
// system audio.
std::string SourceController::runningLine() const
{
    return sourceName() + rateNote;
}

// Nothing runs now; the next report of the layer (the server answers, a device came, the
// output changed) tries again. A missing server is not an error to show: it is waited for.
void SourceController::failed(const std::string& message, bool serverDown, bool showFailures)
{
    state = State::waiting;
    receiving = false;
    if (serverDown) {
        showState(Condition::noServer);
    } else if (showFailures && showError) {
        condition_ = Condition::noSource;
        showError(message);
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
    begin(false);
    const double now = meter->snapshot().sampleRate;
    if (now != rate) {
        rateNote = " \u2014 new measurement at " + QString::number(now / 1000.0).toStdString() + " kHz";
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
    holdWhileNothingArrives();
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
    if (!showSourceLine)
        return;
    switch (condition) {
    case Condition::measuring: showSourceLine(runningLine()); break;
    case Condition::waiting: showSourceLine(waitingFor(name)); break;
    case Condition::noServer: showSourceLine(serverMissing); break;
    case Condition::noSource: showSourceLine(noSource); break;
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

// ---- Changes the layer reports ------------------------------------------------------------

void SourceController::listenForChanges()
{
    // Every change schedules its own restart; the tap is bound to the output it started on.
    AudioHardware::shared().addPropertyListener(
        kAudioObjectSystemObject, CA::global(kAudioHardwarePropertyDefaultOutputDevice),
        [weak = weakSelf()] {
            const auto controller = weak.lock();
            if (!controller || (*controller)->chosen.kind != SourceChoice::Kind::system)
                return;
            MainQueue::asyncAfter(outputChangeDelay, [weak] {
                if (const auto alive = weak.lock())
                    (*alive)->outputChanged();
            });
        },
        outputListener);
    AudioHardware::shared().addPropertyListener(
        kAudioObjectSystemObject, CA::global(kAudioHardwarePropertyDevices),
        [weak = weakSelf()] {
            if (const auto controller = weak.lock())
                (*controller)->devicesChanged();
        },
        devicesListener);
}

// A new default output (speakers to headphones, or the same one back after a server
// restart): the tap moves to it and the measurement goes on.
void SourceController::outputChanged()
{
    resume();
}

void SourceController::devicesChanged()
{
    if (state == State::waiting) {
        resume();
        return;
    }
    if (state != State::running)
        return;
    if (!serverAnswers()) {
        release();
        failed({}, true, false);
        return;
    }
    if (deviceUID.empty())
        return;  // the tap follows the output through outputChanged
    const auto devices = CA::inputDevices();
    const bool present = std::any_of(devices.begin(), devices.end(), [&](const auto& d) { return d.uid == deviceUID; });
    if (!present) {
        release();
        failed({}, false, false);
    }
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
                silenceClock = -1.0;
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
    holdWhileNothingArrives();
    if (state != State::idle && !receiving)
        feedSilence(now);
}

// Nothing arriving from a live source is an outage, not silence in the programme: the
// measurement is held until audio comes again. An application that plays nothing and an output
// asleep are silence, and measured as such.
void SourceController::holdWhileNothingArrives()
{
    const bool applicationQuiet = state == State::running && !application_.empty();
    const bool hold = state != State::idle && !receiving && !sleeping && !applicationQuiet;
    if (hold == holding)
        return;
    holding = hold;
    meter->holdMeasurement(hold);
}

// Digital silence for the time that passed, so the live readings fall as they would.
void SourceController::feedSilence(double now)
{
    if (silenceClock < 0.0)
        silenceClock = now;  // silence from now on
    else if (now - silenceClock > longestSilence)
        silenceClock = now - longestSilence;  // a main thread that stalled does not flood the meter
    const double rate = meter->snapshot().sampleRate;
    const auto frames = static_cast<int64_t>(std::floor((now - silenceClock) * rate));
    if (frames <= 0)
        return;
    silenceClock += static_cast<double>(frames) / rate;  // whole frames only: no time is lost between ticks
    if (static_cast<int64_t>(zeros.size()) < frames)
        zeros.assign(static_cast<size_t>(frames), 0.0f);
    meter->process(zeros.data(), zeros.data(), 1, frames);
}
