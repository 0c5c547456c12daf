#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alarms/Alarms.h"
#include "capture/SourceChoice.h"

class AudioSourceList;
class MeterActions;
class QMenu;
class QKeySequence;
class QMenuBar;
class QPoint;
class QWidget;
class Settings;
struct TargetPreset;

// The meter's menus: the main menu (Sonvale, Meter, Window), the same three on a right click
// of the window's left side (for desktops without a global menu), and the Meter menu the tray
// icon and the strip open. Each Meter menu is filled anew as it opens, from the settings, the list of what can
// be metered and the meter's state, none of which asks the sound server. The fixed commands
// are the MeterActions' (the same actions in every menu); a choice among what the menus list
// (a source, a target, a length, the alarms) is told by a signal. What either does is the
// application's business.
class MeterMenu : public QObject {
    Q_OBJECT

public:
    // What the Meter menu shows besides the settings, as it opens.
    struct State {
        bool paused = false;
        bool systemAudioOffered = true;
        bool stripShown = false;
        bool startsAtLogin = false;
        bool canAddMeter = true;  // fewer than the most meters at once
        std::vector<std::string> otherMeters;  // the meters after the first, by their sources' names
    };

    MeterMenu(const Settings& settings, const AudioSourceList& sources, MeterActions& actions,
              std::function<State()> state);
    ~MeterMenu() override;
    MeterMenu(const MeterMenu&) = delete;
    MeterMenu& operator=(const MeterMenu&) = delete;

    // Makes the menus. The main menu's key equivalents then work while `window` has the focus;
    // a right click on any of `rightClickable` opens the context menu, and so do F10 (at the
    // window's top left), Alt with a menu's mnemonic (that menu), Shift+F10 and the Menu key.
    void build(QWidget& window, const std::vector<QWidget*>& rightClickable);
    // The Meter menu's items, as they are now.
    void fillMeterMenu(QMenu* menu);

    std::unique_ptr<QMenuBar> mainMenu;  // parentless: the desktop's global menu where there is one
    QMenu* meterMenu = nullptr;          // the main menu's "Meter"
    std::unique_ptr<QMenu> contextMenu;  // the same menus on a right click
    std::unique_ptr<QMenu> trayMenu;   // the tray icon's and the strip's

signals:
    // The user chose, from the Meter menu:
    void sourceChosen(const SourceChoice& choice);     // the first meter's source
    void meterToAddChosen(const SourceChoice& choice);  // another meter's
    void meterToRemoveChosen(size_t index);            // counted from 0: 1 and on
    void targetChosen(const TargetPreset& preset);     // the first meter's
    void customTargetAsked();                          // a target of one's own, to be asked for
    void secondsChosen(double seconds);                // the waveform's length
    void alarmsChosen(const AlarmSettings& alarms);

private:
    friend class MeterOwnMenu;  // its target submenu is the Meter menu's

    void addApplicationItems(QMenu* menu);
    void addWindowItems(QMenu* menu);
    void addMeterMenu(QMenu* menu);
    QMenu* alarmsMenu(QMenu* parent);
    void addSourceItems(QMenu* menu, const SourceChoice& chosen, void (MeterMenu::*chosenSignal)(const SourceChoice&),
                        bool systemAudioOffered);
    void addWindowKey(QWidget& window, const QKeySequence& key, std::function<void()> command);
    static void openFromKeyboard(QMenu* menu, const QPoint& at);
    // The presets, `chosen` checked, and Custom (checked, with its loudness, where `chosen` is none).
    // The dialogue-gated presets only where the meter measures `dialogue`.
    static QMenu* targetMenu(QMenu* parent, const TargetPreset* chosen, double target, bool dialogue,
                             const std::function<void(const TargetPreset&)>& pick, const std::function<void()>& custom);

    const Settings& settings;
    const AudioSourceList& sources;
    MeterActions& actions;
    std::function<State()> state;  // asked as a menu opens
};

// A meter's own menu, on a right click of its panel: Show in Waveform (checked while it shows
// there), Pause or Continue Measurement, Reset Integrated / Peak, its Loudness Target, Save
// Report, and Remove Meter (not for the first meter, which stays). Made anew at each opening,
// as the meter is then; it tells what the user chose of it, and goes with the panel.
class MeterOwnMenu : public QObject {
    Q_OBJECT

public:
    // What it shows of its meter as it opens.
    struct State {
        bool inWaveform = false;  // the waveform and the history show it
        bool paused = false;
        const TargetPreset* preset = nullptr;  // its target, or none for one of its own
        double target = 0.0;                   // LUFS
        bool removable = true;
        bool dialogue = false;  // dialogue loudness is measured: its presets offered
    };

    // Opens on a right click of `panel`, for what `state` says then.
    MeterOwnMenu(QWidget* panel, std::function<State()> state);

    // Its items, for `state`, into `menu`.
    void fill(QMenu* menu, const State& state);

signals:
    void showInWaveformChosen();
    void pauseChosen();  // pause, or continue while paused
    void resetChosen();
    void targetChosen(const TargetPreset& preset);
    void customTargetAsked();  // a target of one's own, to be asked for
    void saveReportChosen();
    void removeChosen();

private:
    std::function<State()> state;
};
