#pragma once

#include <QList>
#include <QObject>

class QAction;
class QWidget;

// The meter's commands as the desktop offers them, made once: each with its text and mnemonic,
// its key where it has one, and a check mark where it is a switch. The main menu, the right-click
// menus, the tray's and the strip's menu and the window's keys all show and trigger these same
// actions, so a command reads and behaves alike wherever it is chosen. What a command does is
// connected by the application; the menus put the actions in their places and set their check
// marks as they open. The commands of one meter (its panel's own menu) are that menu's own.
class MeterActions : public QObject {
    Q_OBJECT

public:
    explicit MeterActions(QObject* parent = nullptr);

    // The application's.
    QAction* const about;
    QAction* const hide;  // the application's windows; the strip and the tray stay
    QAction* const quit;
    // The window's.
    QAction* const showWindow;
    QAction* const minimize;
    QAction* const close;
    // The measurement's: the first meter's, or all of them for a reset.
    QAction* const reset;
    QAction* const pause;  // pauses or continues, named for what it does next (showPaused)
    QAction* const saveReport;
    QAction* const analyzeFiles;
    // The settings shown as check marks.
    QAction* const relativeToTarget;
    QAction* const dialogue;   // dialogue loudness measured live, or not
    QAction* const wideScale;  // the loudness bars' scale: EBU +9 or +18
    QAction* const history;    // the history in the waveform's place
    QAction* const alwaysOnTop;
    QAction* const strip;
    QAction* const startAtLogin;
    QAction* const dualMono;

    // Names Pause for what it does next: continues while `paused`; it acts on the first meter,
    // and says so while there are `severalMeters`.
    void showPaused(bool paused, bool severalMeters);
    // Gives `window` every action with a key, so the keys work while it has the focus (a global
    // menu bar is not the window's, and a menu's keys work only while it is open).
    void addKeysTo(QWidget& window) const;
    // Every action, for what checks them all.
    QList<QAction*> all() const;
};
