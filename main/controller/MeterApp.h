#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controller/MeterMenu.h"
#include "controller/RemoteControl.h"
#include "controller/Services.h"
#include "controller/Settings.h"

class AnalysisController;
class AudioSourceList;
class ContentView;
class DisplayRefresh;
class LoudnessHistoryView;
class Meter;
class MeterActions;
class MeterPanelView;
class StripWindow;
class WaveformView;
namespace platform {
class SettingsStore;
class TrayIcon;
class Window;
}  // namespace platform

// The meter as an application: makes the meters, the window and its views, the actions and
// the menus, the strip, the tray icon and the refresh loop, and connects them to one another and
// to the commands that span several of them; runs start-up, each refresh tick and shut-down.
// What each does is its own unit's. What a user sees and uses is reached through its views and
// its actions, as a user reaches them. Main thread only.
class MeterApp : public QObject {
    Q_OBJECT

public:
    static constexpr size_t mostMeters = 8;  // at once

    // `startsHidden`: launched with its window hidden, at login: the strip and tray suffice.
    explicit MeterApp(Services services, bool startsHidden = false);
    ~MeterApp() override;
    MeterApp(const MeterApp&) = delete;
    MeterApp& operator=(const MeterApp&) = delete;

    // Builds what is shown and starts measuring, once the event loop runs.
    void start();
    // Stops every capture and takes the strip down, as the application quits.
    void stop();
    // Another launch asked for the meter: its window comes to the front.
    void reopen();
    // The window closed is hidden; the strip and the tray keep the meter running.
    static constexpr bool quitsWithLastWindow() { return false; }
    // A request from a later launch (see RemoteControl), and its answer.
    QByteArray answerRequest(const QByteArray& request);
    // One tick of the refresh loop: the source's watchdog, the peak holds, then every display
    // that is on screen, each repainting only what changed.
    void refresh();
    // Writes the report of meter `meter` into `folder` and says where the files went, offering
    // to open the folder; a failure is an alert. Save Report… asks for the folder first.
    void saveReportInto(const QByteArray& folder, size_t meter = 0);

    // What it shows and offers, once started.
    MeterActions& actions() const { return *commands; }
    MeterMenu* menus() const { return menu.get(); }
    platform::Window* mainWindow() const { return window.get(); }
    ContentView* contentView() const { return content; }  // the window's content: the next three
    WaveformView* waveform() const { return wave; }
    LoudnessHistoryView* loudnessHistory() const { return historyView; }  // in the waveform's place
    MeterPanelView* firstPanel() const { return panel; }                  // the first meter's
    StripWindow* stripWindow() const { return strip.get(); }
    platform::TrayIcon* trayIcon() const { return tray.get(); }
    DisplayRefresh* displayRefresh() const { return refreshLoop.get(); }
    // The files measured in the background, in a window of their own; none before the first.
    AnalysisController* fileAnalysis() const { return analysis.get(); }
    // The meters, the first always there: it is the one the strip, the tray and the window's
    // waveform show, and the one the Audio Source menu chooses for.
    const std::vector<std::unique_ptr<Meter>>& allMeters() const { return meters; }
    Meter& firstMeter() const { return *meters.front(); }
    Settings& storedSettings() { return settings; }

private:
    void buildWindow();
    void buildMenus();
    void buildStrip();
    void buildTray();
    void connectActions();
    void connectMenus();

    // The commands.
    void resetMeter();  // every meter's, as the menu and the strip's button ask
    void resetMeter(size_t index);
    void acknowledgeAlarms();  // the user has seen the alarms raised: they stop flashing
    void togglePause();        // the first meter's; not a setting: every launch measures
    // Back to the full refresh rate after a rest, for a change that is not sound.
    void wakeRefresh();
    void showError(const std::string& message);
    // Stores the source chosen for the first meter and starts it.
    void pickSource(const SourceChoice& choice);
    // Another meter, measuring `choice` alongside the others; kept in the settings.
    void addMeter(const SourceChoice& choice);
    // Removes meter `index` (counted from 0); the first stays. Returns whether one went.
    bool removeMeter(size_t index);
    // The waveform and the history show meter `index`; asked again, the first.
    void showInWaveform(size_t index);
    // The target of meter `meter` (counted from 0).
    void pickTarget(const TargetPreset& preset, size_t meter = 0);
    // Asks for a target of one's own for meter `meter`, over the window.
    void chooseCustomTarget(size_t meter = 0);
    void pickSeconds(double seconds);
    void setAlarms(const AlarmSettings& alarms);
    void toggleOnTop();
    void toggleStrip();
    void toggleRelativeToTarget();
    void toggleDialogue();  // dialogue loudness measured live, or not
    void toggleWideLoudnessScale();
    void toggleHistory();
    // Writes or removes the entry that starts the meter at login; a failure is an alert.
    void toggleStartAtLogin();
    void toggleDualMono();
    void followDualMono();
    // Asks for a folder and writes the report of meter `meter`'s measurement there.
    void chooseReportFolder(size_t meter = 0);
    // Asks for files and measures them in the background, in a window of their own.
    void chooseFilesToAnalyze();
    void analyze(const QStringList& paths);
    void showWindow();
    void hideApplication();
    void showAbout();

    // What the commands reach of meter `index`, for the one request at hand.
    RemoteControl::Link linkTo(size_t index);
    void showPanelOf(Meter& another);
    void giveOwnMenu(Meter& one);
    // Where `one` is among the meters now; none once it is gone.
    std::optional<size_t> indexOf(const Meter* one) const;

    const Services services;  // what it is given of the system
    const bool startsHidden;
    std::vector<std::unique_ptr<Meter>> meters;
    platform::SettingsStore& defaults;
    Settings settings;
    std::unique_ptr<AudioSourceList> sourceList;  // what the Audio Source menu lists
    std::unique_ptr<MeterActions> commands;
    std::unique_ptr<MeterMenu> menu;
    std::unique_ptr<platform::Window> window;
    WaveformView* wave = nullptr;                // in the window
    LoudnessHistoryView* historyView = nullptr;  // in the window, in the waveform's place
    MeterPanelView* panel = nullptr;             // in the window
    ContentView* content = nullptr;              // the window's content: those three
    std::unique_ptr<StripWindow> strip;
    std::unique_ptr<platform::TrayIcon> tray;
    std::unique_ptr<DisplayRefresh> refreshLoop;  // the refresh's pace, resting in silence
    std::unique_ptr<RemoteControl> remote;        // what later launches may ask
    // Files measured in the background. Its window is a child of `window`: declared after it,
    // so it goes first.
    std::unique_ptr<AnalysisController> analysis;
    double lastTick;
    bool shownRelative = false;     // the unit, as last read from the settings
    AlarmSettings shownAlarms;      // and the alarms
    double settingsReadAt = -1.0;   // media time of that read; < 0: read at the next tick
    double deliveryInterval = 0.0;  // as the refresh last asked of the sources; 0: not yet
};
