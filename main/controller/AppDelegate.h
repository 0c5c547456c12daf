#pragma once

#include <QObject>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controller/MeterMenu.h"
#include "controller/PeakHolds.h"
#include "controller/RemoteControl.h"
#include "controller/Services.h"
#include "controller/Settings.h"

class AlarmController;
class AnalysisController;
class AudioSourceList;
class ContentView;
class HistoryController;
class LoudnessHistoryView;
class SourceController;
class Meter;
class MeterEngine;
class MeterPanelView;
class DisplayRefresh;
class StripWindow;
class WaveformView;
namespace platform {
class SettingsStore;
class TrayIcon;
class Window;
}  // namespace platform

// The application controller: makes the engine, the window and its views, the menus, the
// strip, the refresh loop, the source and the commands, and wires them to one another; runs
// start-up, each refresh tick and shut-down. What each does is its own unit's. Main thread only.
class AppDelegate {
public:
    explicit AppDelegate(Services services);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    bool startsHidden = false;  // launched with its window hidden: at login, the strip and tray suffice

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // The reset shared by the menu, the panel and the strip's button.
    void resetMeter();
    // The user has seen the alarms raised: they stop flashing.
    void acknowledgeAlarms();
    // Pauses the measurement, or continues it; not a setting: every launch measures.
    void togglePause();
    // Back to the full refresh rate after a rest, for a change that is not sound.
    void wakeRefresh();
    // One tick of the refresh loop: the source's watchdog, the peak holds, then every display
    // that is on screen, each repainting only what changed.
    void refresh();
    void startSource();
    void showError(const std::string& message);
    void listenForOutputChanges();
    // Stores the source chosen for the first meter and starts it.
    void pickSource(const SourceChoice& choice);
    // Another meter, measuring `choice` alongside the others; kept in the settings.
    void addMeter(const SourceChoice& choice);
    // Removes meter `index` (counted from 0); the first stays. Returns whether one went.
    bool removeMeter(size_t index);
    // Starts a new measurement on meter `index` (counted from 0).
    void resetMeter(size_t index);
    // The waveform and the history show meter `index`; asked again, the first.
    void showInWaveform(size_t index);
    // A request from a later launch (see RemoteControl), and its answer.
    QByteArray answerRequest(const QByteArray& request);

    void buildWindow();
    void buildMainMenu();
    void buildTray();

    // Menu actions.
    // The target of meter `meter` (counted from 0).
    void pickTarget(const TargetPreset& preset, size_t meter = 0);
    // Asks for a target of one's own for meter `meter`, over the window.
    void chooseCustomTarget(size_t meter = 0);
    void pickSeconds(double seconds);
    void toggleOnTop();
    void toggleStrip();
    void toggleRelativeToTarget();
    void toggleWideLoudnessScale();
    void toggleHistory();
    // Writes or removes the entry that starts the meter at login; a failure is an alert.
    void toggleStartAtLogin();
    void toggleDualMono();
    void followDualMono();
    // Asks for a folder and writes the report of meter `meter`'s measurement there.
    void chooseReportFolder(size_t meter = 0);
    // Writes the report of meter `meter` into `folder` and says where the files went, offering
    // to open the folder; a failure is an alert.
    void saveReportInto(const QByteArray& folder, size_t meter = 0);
    // Asks for files and measures them in the background, in a window of their own.
    void chooseFilesToAnalyze();
    void showWindow();
    void hideApplication();
    void orderFrontAboutPanel();
    void terminate();

    const Services services;  // what it is given of the system
    std::unique_ptr<AudioSourceList> sourceList;  // what the Audio Source menu lists
    std::unique_ptr<MeterMenu> menus;

    // The meters, the first always there: it is the one the strip, the tray and the window's
    // waveform show, and the one the Audio Source menu chooses for.
    std::vector<std::unique_ptr<Meter>> meters;
    static constexpr size_t mostMeters = 8;
    // The first meter's parts, by the names the rest of the controller knows them by.
    std::shared_ptr<MeterEngine> meter;
    SourceController* sources = nullptr;
    HistoryController* history = nullptr;
    AlarmController* alarms = nullptr;
    PeakHolds& peaks;
    platform::SettingsStore& defaults;
    Settings settings;
    std::unique_ptr<platform::Window> window;
    WaveformView* wave = nullptr;        // in the window
    LoudnessHistoryView* historyView = nullptr;  // in the window, in the waveform's place
    MeterPanelView* panel = nullptr;     // in the window
    ContentView* content = nullptr;      // the window's content: those three
    std::unique_ptr<StripWindow> strip;
    std::unique_ptr<platform::TrayIcon> tray;
    std::unique_ptr<DisplayRefresh> refreshLoop;   // the refresh's pace, resting in silence
    std::unique_ptr<RemoteControl> remote;       // what later launches may ask
    // Files measured in the background. Its window is a child of `window`: declared after it, so
    // it goes first.
    std::unique_ptr<AnalysisController> analysis;
    double lastTick;

private:
    bool shownRelative = false;    // and the unit
    AlarmSettings shownAlarms;     // and the alarms
    double settingsReadAt = -1.0;  // media time of that read; < 0: read at the next tick
    double deliveryInterval = 0.0;  // as the refresh last asked of the sources; 0: not yet
    // What the commands reach of meter `index`, for the one request at hand.
    RemoteControl::Link linkTo(size_t index);
    void showPanelOf(Meter& another);
    MeterMenu::OwnCommands ownCommandsOf(Meter& one);
    void giveOwnMenu(Meter& one);
    size_t indexOf(const Meter& one) const;

    // Callbacks handed out refer to the controller through this and do nothing once it is gone.
    std::shared_ptr<AppDelegate*> self;
    std::weak_ptr<AppDelegate*> weakSelf() const { return self; }
};
