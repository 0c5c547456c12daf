#pragma once

#include <QObject>
#include <QVariant>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controller/StatusTexts.h"
#include "platform/audio/CoreAudioTypes.h"

class AnalysisController;
class ContentView;
class HistoryController;
class LoudnessHistoryView;
class QMenu;
class QMenuBar;
class RemoteControl;
class SourceController;
class MeterEngine;
class MeterPanelView;
class QuietRefresh;
class TouchBarManager;
class WaveformView;
namespace platform {
class DefaultsStore;
class RepeatingTimer;
class StatusItem;
class Window;
}  // namespace platform

// The application controller: owns the engine, the window and its views, the touch bar
// manager, the refresh timer and the active source; keeps the six settings; runs start-up,
// the 60 Hz refresh, source selection and shut-down. Main thread only.
class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Settings, read from the store on every call; a number out of range (a hand edit) comes
    // back as the nearest sensible one, a missing or unusable one as the default.
    double target();
    double seconds();
    bool alwaysOnTop();
    bool globalTouchBar();
    bool relativeToTarget();  // loudness shown in LU from the target
    bool showHistory();       // the window's left side shows the history, not the waveform
    bool startsHidden = false;  // launched with its window hidden: at login, the strip and tray suffice

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // The reset shared by the menu, the panel and the strip's button.
    void resetMeter();
    // Pauses the measurement, or continues it; not a setting: every launch measures.
    void togglePause();
    // Back to the full refresh rate after a rest, for a change that is not sound.
    void wakeRefresh();
    // One tick of the refresh loop: the source's watchdog, the peak holds, then every display
    // that is on screen, each repainting only what changed.
    void refresh();
    // The refresh loop's interval for what is on screen now: the window wants 60 ticks a
    // second, the strip 30, the tray alone 4.
    double refreshInterval() const;
    void updateRefreshRate();
    void startSource();
    void showError(const std::string& message);
    void listenForOutputChanges();
    // A menu item's represented object: a source string to store and start.
    void pickSource(const QVariant& representedObject);
    // A request from a later launch (see RemoteControl), and its answer.
    QByteArray answerRequest(const QByteArray& request);

    void buildWindow();
    void buildMainMenu();
    void buildStatusItem();

    // The meter menu, rebuilt every time it opens.
    static const std::vector<std::pair<std::string, double>> targets;
    static const std::vector<double> windowSeconds;
    void menuNeedsUpdate(QMenu* menu);
    void fillMeterMenu(QMenu* menu);

    // Menu actions; those taking a QVariant get the chosen item's represented object.
    void pickTarget(const QVariant& representedObject);
    void pickSeconds(const QVariant& representedObject);
    void toggleOnTop();
    void toggleGlobalTouchBar();
    void toggleRelativeToTarget();
    void toggleHistory();
    // Writes or removes the entry that starts the meter at login; a failure is an alert.
    void toggleStartAtLogin();
    // Asks for a folder and writes the measurement's report there; a failure is an alert.
    void chooseReportFolder();
    // Asks for files and measures them in the background, in a window of their own.
    void chooseFilesToAnalyze();
    void showWindow();
    void hideApplication();
    void orderFrontAboutPanel();
    void terminate();

    std::unique_ptr<QMenuBar> mainMenu;  // parentless: the desktop's global menu where there is one
    QMenu* meterMenu = nullptr;          // the main menu's "Meter"
    std::unique_ptr<QMenu> contextMenu;  // the same menus on the waveform's right click
    std::unique_ptr<QMenu> statusMenu;

    std::shared_ptr<MeterEngine> meter;
    platform::DefaultsStore& defaults;
    std::unique_ptr<platform::Window> window;
    WaveformView* wave = nullptr;        // in the window
    LoudnessHistoryView* historyView = nullptr;  // in the window, in the waveform's place
    MeterPanelView* panel = nullptr;     // in the window
    ContentView* content = nullptr;      // the window's content: those three
    std::unique_ptr<TouchBarManager> touchBars;
    std::unique_ptr<platform::StatusItem> statusItem;
    std::unique_ptr<platform::RepeatingTimer> timer;
    std::unique_ptr<QuietRefresh> quiet;  // lets the refresh rest while nothing shown changes
    std::unique_ptr<SourceController> sources;  // the active source and its life cycle
    std::unique_ptr<HistoryController> history;  // the measurement's history and reports
    std::unique_ptr<RemoteControl> remote;       // what later launches may ask
    std::unique_ptr<AnalysisController> analysis;  // files measured in the background
    std::string sourceLine;                      // what the panel's source line says
    double peakL = -100.0;
    double peakR = -100.0;
    double lastTick;

private:
    bool stripShown() const;

    double shownTarget = -14.0;    // the target as last read from the store
    bool shownRelative = false;    // and the unit
    double settingsReadAt = -1.0;  // media time of that read; < 0: read at the next tick
    double stripRefreshedAt = -1e9;
    StatusTexts statusTexts;       // the status item's title and tooltip
    Readings shownReadings;        // as the last refresh handed them out
    double shownPeakL = -100.0, shownPeakR = -100.0;
    void addApplicationItems(QMenu* menu);
    void addWindowItems(QMenu* menu);
    void addMeterMenu(QMenu* menu);

    QObject context;  // the receiver of the controller's Qt connections; they end with it
    // Callbacks handed out refer to the controller through this and do nothing once it is gone.
    std::shared_ptr<AppDelegate*> self;
    std::weak_ptr<AppDelegate*> weakSelf() const { return self; }
};
