#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Views/Readings.h"
#include "capture/MeterAudioSource.h"
#include "capture/SilenceFeed.h"
#include "capture/SourceChoice.h"
#include "platform/audio/SoundServer.h"

class AudioSourceError;
class MeterEngine;

// Keeps the audio source chosen running, for the life of the process.
//
// It starts the source (system audio: the default output's monitor; one input device; one
// application, see ApplicationSource), follows the default output for system audio, and
// watches that audio keeps arriving. An application that plays nothing is
// waited for like a device that is not there, at once; its streams coming and going are the
// application source's to follow, and the measurement goes on across them.
// When it stops arriving (the server stalls, dies or is not there yet; the device is
// unplugged), the panel says so (but not for an output that the server put to sleep because
// nothing plays: that is silence, and the panel goes on naming it), the meter is fed digital
// silence so that momentary and short-term loudness, the bars and the waveform fall as they
// would in silence, while the measurement is held (an outage is no part of the programme:
// integrated loudness, range, maxima, history and measured time stand still), and the same
// source is started again, without a reset, when the layer reports that the server answers
// again, that devices came or that the default output changed: the measurement goes on
// across the gap. While the server is still being reached at launch, the source is waited
// for, and a failure found once it answers is shown as one found at once would be. An application that
// plays nothing, and an output asleep, are real silence: it is measured.
//
// A recording the server ends is waited for as a device that went, and tried again a moment
// later, less often while it keeps ending before it delivers.
//
// Following the default output is no new measurement either: only a reset, a source the
// user picks, or a sample rate the meter cannot carry over (said on the panel) starts one. Nor
// is an output or device recorded that now has other channels (the same output set up anew in
// 5.1): it is recorded again in them, and the measurement goes on.
//
// Every source records on the controller's one capture thread, "sonvale.meter", and the
// silence is fed there too: the meter is fed from that thread alone.
//
// Main thread only. The server's listeners and the delayed restarts refer to the controller
// without owning it.
class SourceController : public QObject {
    Q_OBJECT

public:
    // What the panel's source line says besides a device's own name.
    static const std::string systemAudio;    // "System audio (all apps)"
    static const std::string noSource;       // "No audio source", after an alert
    static const std::string serverMissing;  // "No sound server — retrying"

    // How long without audio before the panel says none is arriving: at first a stream may
    // take a moment to deliver its first block.
    static constexpr double firstAudioWait = 2.5;
    static constexpr double audioGap = 0.5;

    // `clock`: the clock of the ticks (seconds, monotonic). `systemAudioCapture`: whether
    // everything the computer plays can be captured; without it system audio starts nothing.
    SourceController(std::shared_ptr<MeterEngine> meter, std::shared_ptr<platform::SoundServer> server,
                     std::function<double()> clock, bool systemAudioCapture);
    ~SourceController() override;
    SourceController(const SourceController&) = delete;
    SourceController& operator=(const SourceController&) = delete;

    // Stops whatever runs, starts a new measurement and starts `choice`. A failure is shown,
    // except a sound server that is not running: that is waited for.
    void startSource(const SourceChoice& choice);
    const SourceChoice& choice() const { return chosen; }
    // Registers for the server's connection, default-output and device changes; once, at launch.
    void listenForChanges();
    // Every refresh tick: notices audio that stopped or came back, and feeds silence while
    // none arrives.
    void tick(double now);
    // At termination.
    void stop();
    // How often sources hand audio to the meter (MeterAudioSource::setDeliveryInterval), for
    // the running one and every one started from now on.
    void setDeliveryInterval(double seconds);

    // What is metered, by name: "System audio (all apps)", the device's, the application's.
    std::string sourceName() const;
    // How it goes, in a word for scripts: "measuring" (silence included), "waiting" (for audio,
    // the device or the application), "no server", "no source" (a failure was shown).
    const char* stateName() const;
    // What the displays say in the readings' place while nothing is measured: "No sound
    // server", "Waiting for …", "No audio source"; empty while measuring.
    std::string notice() const;

    // Why nothing is measured now, for the alarms; none while measuring (silence included)
    // and while nothing is chosen. An application chosen that plays nothing has stopped
    // playing: it may only be between tracks.
    SourceOutage outage() const;
    // What is metered as the alarms name it: "System audio", the device's or the application's
    // name as the server has it.
    std::string sourceTitle() const;

    // The application metered, or empty: the window's title and the tray's tooltip name it.
    const std::string& application() const { return application_; }

    std::unique_ptr<MeterAudioSource> source;  // the running source, or none

signals:
    // What the panel's source line should say changed.
    void sourceLineChanged(const std::string& line);
    // A failure the user must see (an alert; the panel then says noSource).
    void errorOccurred(const std::string& message);

private:
    enum class State { idle, running, waiting };

    void begin(bool showFailures);
    void startSystemAudio(bool showFailures);
    void startDevice(const std::string& uid, bool showFailures);
    void startApplication(const std::string& application, bool showFailures);
    void adopt(std::unique_ptr<MeterAudioSource> started);
    std::string runningLine() const;
    std::string failureMessage(const AudioSourceError& error) const;
    void failed(const std::string& message, bool serverDown, bool showFailures);
    void resume();
    void retry();
    void noteNewRate(double before);
    void connectionChanged();
    void outputChanged();
    void devicesChanged();
    void sourceEnded(const AudioSourceError& error);
    bool serverAnswers() const;
    void release();
    enum class Condition { measuring, waiting, noServer, noSource };
    // Says on the panel's source line how the source goes.
    void showState(Condition condition);
    bool inOutage() const;

    std::shared_ptr<MeterEngine> meter;
    std::shared_ptr<platform::SoundServer> server;
    std::shared_ptr<platform::CaptureThread> thread;
    SilenceFeed silence;
    std::function<double()> clock;
    bool systemAudioCapture;
    SourceChoice chosen;

    State state = State::idle;
    Condition condition_ = Condition::waiting;
    std::string name;      // what the running or awaited source is called on the panel
    std::string deviceUID; // the awaited device, for a device chosen
    std::string application_;  // for an application chosen
    bool showFailuresWhenReady = false;  // of a start that waits for the server's first answer
    bool showFailuresOfStart = false;    // of the running source's start, until it delivers
    double retryDelay = 0.25;            // before a recording the server ended is tried again
    bool receiving = false;
    bool sleeping = false;  // no audio arrives because the output sleeps with nothing to play
    bool everDelivered = false;
    int64_t lastDelivered = 0;
    double lastArrival = 0.0;
    double deliveryInterval = MeterAudioSource::startingDelivery;
    std::string rateNote;        // said after the source's name when a new rate began a new measurement

    std::vector<platform::SoundServer::ListenerID> listeners;
};
