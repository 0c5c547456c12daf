#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alarms/Alarms.h"
#include "capture/SourceChoice.h"

class AudioSourceList;
class QMenu;
class QKeySequence;
class QMenuBar;
class QPoint;
class QWidget;
class Settings;
struct TargetPreset;

// The meter's menus: the main menu (Sonvale, Meter, Window), the same three on a right click
// of the window's left side (for desktops without a global menu), and the tray icon's Meter
// menu. Each Meter menu is filled anew as it opens, from the settings, the list of what can
// be metered and the meter's state, none of which asks the sound server. What an item does
// is the commands' business.
class MeterMenu {
public:
    struct Commands {
        std::function<void()> about, hide, quit;
        std::function<void()> showWindow, minimize, close;
        std::function<void()> reset, togglePause, toggleRelative, toggleHistory, saveReport, analyzeFiles;
        std::function<void()> toggleWideScale;  // the loudness bars' scale: EBU +9 or +18
        std::function<void()> toggleOnTop, toggleStrip, toggleStartAtLogin, toggleDualMono;
        std::function<void()> toggleDialogue;  // dialogue loudness measured live, or not
        std::function<void(const SourceChoice&)> pickSource;
        std::function<void(const SourceChoice&)> addMeter;
        std::function<void(size_t index)> removeMeter;  // counted from 0: 1 and on
        std::function<void(const TargetPreset&)> pickTarget;
        std::function<void()> customTarget;  // asks for a target of one's own
        std::function<void(double seconds)> pickSeconds;
        std::function<void(const AlarmSettings&)> setAlarms;
    };
    // What the Meter menu shows besides the settings, as it opens.
    struct State {
        bool paused = false;
        bool systemAudioOffered = true;
        bool stripShown = false;
        bool startsAtLogin = false;
        bool canAddMeter = true;  // fewer than the most meters at once
        std::vector<std::string> otherMeters;  // the meters after the first, by their sources' names
    };

    MeterMenu(const Settings& settings, const AudioSourceList& sources, Commands commands,
              std::function<State()> state);
    ~MeterMenu();
    MeterMenu(const MeterMenu&) = delete;
    MeterMenu& operator=(const MeterMenu&) = delete;

    // What a meter's own menu (a right click on its panel) does. Without `remove` (the first
    // meter, which stays) it has no Remove Meter.
    struct OwnCommands {
        std::function<void()> showInWaveform, togglePause, reset, saveReport, remove;
        std::function<void(const TargetPreset&)> pickTarget;
        std::function<void()> customTarget;  // asks for a target of one's own
    };
    // What it shows of its meter as it opens.
    struct OwnState {
        bool inWaveform = false;  // the waveform and the history show it
        bool paused = false;
        const TargetPreset* preset = nullptr;  // its target, or none for one of its own
        double target = 0.0;                   // LUFS
        bool dialogue = false;                 // dialogue loudness is measured: its presets offered
    };
    // Fills a meter's own menu: Show in Waveform (checked while it shows there), Pause or
    // Continue Measurement, Reset Integrated / Peak, its Loudness Target, Save Report, and
    // Remove Meter.
    static void fillOwnMenu(QMenu* menu, const OwnCommands& commands, const OwnState& state);
    // Opens that menu on a right click of `panel`, made anew each time from `state` and
    // `commands` as they are then; it goes with the panel.
    static void attachOwnMenu(QWidget* panel, std::function<OwnState()> state, std::function<OwnCommands()> commands);

    // Makes the menus. The main menu's key equivalents then work while `window` has the focus;
    // a right click on any of `rightClickable` opens the context menu, and so do F10 (at the
    // window's top left), Alt with a menu's mnemonic (that menu), Shift+F10 and the Menu key.
    void build(QWidget& window, const std::vector<QWidget*>& rightClickable);
    // The Meter menu's items, as they are now.
    void fillMeterMenu(QMenu* menu);

    std::unique_ptr<QMenuBar> mainMenu;  // parentless: the desktop's global menu where there is one
    QMenu* meterMenu = nullptr;          // the main menu's "Meter"
    std::unique_ptr<QMenu> contextMenu;  // the same menus on a right click
    std::unique_ptr<QMenu> trayMenu;   // the tray icon's

private:
    void addApplicationItems(QMenu* menu);
    void addWindowItems(QMenu* menu);
    void addMeterMenu(QMenu* menu);
    QMenu* alarmsMenu(QMenu* parent);
    void addSourceItems(QMenu* menu, const SourceChoice& chosen, const std::function<void(const SourceChoice&)>& command,
                        bool systemAudioOffered);
    void addWindowKey(QWidget& window, const QKeySequence& key, std::function<void()> command);
    static void openFromKeyboard(QMenu* menu, const QPoint& at);
    // The presets, `chosen` checked, and Custom (checked, with its loudness, where `chosen` is none).
    // The dialogue-gated presets only where the meter measures `dialogue`.
    static QMenu* targetMenu(QMenu* parent, const TargetPreset* chosen, double target, bool dialogue,
                             const std::function<void(const TargetPreset&)>& pick, const std::function<void()>& custom);

    const Settings& settings;
    const AudioSourceList& sources;
    Commands commands;
    std::function<State()> state;
    QObject context;  // the receiver of the menus' connections; they end with it
};
