#include "controller/MeterMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>

#include "capture/AudioSourceList.h"
#include "capture/PlayingApplications.h"
#include "Views/ForeignText.h"
#include "Views/NumberFormatting.h"
#include "controller/MeterActions.h"
#include "controller/Settings.h"
#include "platform/desktop/PlainText.h"

namespace {

// An item of this menu's own (a source, a preset, a length) with a title and what it does.
QAction* addItem(QMenu* menu, const QString& title, std::function<void()> action)
{
    QAction* item = menu->addAction(title);
    if (action)
        QObject::connect(item, &QAction::triggered, menu, std::move(action));
    return item;
}

// A title as a menu shows it literally: an "&" from a device or application name is no mnemonic.
QString literally(const std::string& title)
{
    return QString::fromStdString(title).replace('&', "&&");
}

// The key a title's mnemonic marks, or none.
QChar mnemonicOf(const QString& title)
{
    for (qsizetype i = 0; i + 1 < title.size(); ++i) {
        if (title[i] != '&')
            continue;
        if (title[i + 1] != '&')
            return title[i + 1].toLower();
        ++i;  // "&&" is a literal "&"
    }
    return {};
}

// Gives every enabled item of `menu` without a mnemonic one no other item there has: the first
// letter of one of its words where one is free, else any of its letters or digits. Where all of
// them are taken it shares its first one, and the key then moves between the items that share it.
void giveMnemonics(QMenu* menu)
{
    QString used;
    for (const QAction* item : menu->actions())
        if (const QChar key = mnemonicOf(item->text()); !key.isNull())
            used += key;
    for (QAction* item : menu->actions()) {
        const QString title = item->text();
        if (item->isSeparator() || !item->isEnabled() || !mnemonicOf(title).isNull())
            continue;
        qsizetype chosen = -1, first = -1;
        for (const bool wordStartsOnly : {true, false}) {
            for (qsizetype i = 0; i < title.size() && chosen < 0; ++i) {
                const QChar c = title[i];
                const bool wordStart = i == 0 || !title[i - 1].isLetterOrNumber();
                if (!c.isLetterOrNumber() || c == '&' || (wordStartsOnly && !wordStart))
                    continue;
                if (first < 0)
                    first = i;
                if (!used.contains(c.toLower()))
                    chosen = i;
            }
        }
        if (chosen < 0)
            chosen = first;
        if (chosen < 0)
            continue;
        used += title[chosen].toLower();
        item->setText(title.left(chosen) + '&' + title.mid(chosen));
    }
}

// A check item: checked while `on`.
QAction* addCheck(QMenu* menu, const QString& title, std::function<void()> action, bool on)
{
    QAction* item = addItem(menu, title, std::move(action));
    item->setCheckable(true);
    item->setChecked(on);
    return item;
}

// One of the shared actions, checked while `on`.
QAction* addChecked(QMenu* menu, QAction* action, bool on)
{
    action->setChecked(on);
    menu->addAction(action);
    return action;
}

}  // namespace

MeterMenu::MeterMenu(const Settings& settings, const AudioSourceList& sources, MeterActions& actions,
                     std::function<State()> state)
    : settings(settings), sources(sources), actions(actions), state(std::move(state))
{
}

MeterMenu::~MeterMenu() = default;

void MeterMenu::addApplicationItems(QMenu* menu)
{
    menu->addAction(actions.about);
    menu->addSeparator();
    menu->addAction(actions.hide);
    menu->addAction(actions.quit);
}

void MeterMenu::addWindowItems(QMenu* menu)
{
    menu->addAction(actions.showWindow);
    menu->addAction(actions.minimize);
    menu->addAction(actions.close);
}

void MeterMenu::addMeterMenu(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The menu is made anew at every opening: the submenus of the last one go with its
        // items, or each opening would leave a set behind for as long as the meter runs.
        for (QMenu* old : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            delete old;
        menu->clear();
        fillMeterMenu(menu);
    });
}

void MeterMenu::build(QWidget& window, const std::vector<QWidget*>& rightClickable)
{
    mainMenu = std::make_unique<QMenuBar>(nullptr);
    QMenu* application = mainMenu->addMenu(tr("&Sonvale"));
    addApplicationItems(application);
    meterMenu = mainMenu->addMenu(tr("&Meter"));
    addMeterMenu(meterMenu);
    QMenu* windowMenu = mainMenu->addMenu(tr("&Window"));
    addWindowItems(windowMenu);

    // Desktops without a global menu reach every command from a right click.
    contextMenu = std::make_unique<QMenu>();
    addApplicationItems(contextMenu->addMenu(tr("&Sonvale")));
    addMeterMenu(contextMenu->addMenu(tr("&Meter")));
    addWindowItems(contextMenu->addMenu(tr("&Window")));
    for (QWidget* clickable : rightClickable) {
        clickable->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(clickable, &QWidget::customContextMenuRequested, this,
                         [this, clickable](const QPoint& at) { contextMenu->popup(clickable->mapToGlobal(at)); });
    }

    trayMenu = std::make_unique<QMenu>();
    addMeterMenu(trayMenu.get());

    actions.addKeysTo(window);

    // The menus from the keyboard, as a menu bar would have them: F10 opens them at the window's
    // top left, Alt with a menu's mnemonic opens that menu there; Shift+F10 and the Menu key
    // open them where a right click would.
    QWidget* clickedFirst = rightClickable.empty() ? &window : rightClickable.front();
    addWindowKey(window, QKeySequence(Qt::Key_F10),
                 [this, &window] { openFromKeyboard(contextMenu.get(), window.mapToGlobal(QPoint(0, 0))); });
    for (QAction* top : contextMenu->actions())
        if (const QChar key = mnemonicOf(top->text()); !key.isNull())
            addWindowKey(window, QKeySequence(QString("Alt+") + key.toUpper()),
                         [this, &window, top] { openFromKeyboard(top->menu(), window.mapToGlobal(QPoint(0, 0))); });
    for (const QKeySequence& key : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)})
        addWindowKey(window, key, [this, clickedFirst] {
            openFromKeyboard(contextMenu.get(), clickedFirst->mapToGlobal(clickedFirst->rect().center()));
        });
}

void MeterMenu::addWindowKey(QWidget& window, const QKeySequence& key, std::function<void()> command)
{
    auto* item = new QAction(&window);
    item->setShortcut(key);
    item->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(item, &QAction::triggered, this, std::move(command));
    window.addAction(item);
}

void MeterMenu::openFromKeyboard(QMenu* menu, const QPoint& at)
{
    // Nothing is chosen yet, as a right click opens it: its keys and the arrows start there
    // (choosing the first item would open the first menu and take the keys into it).
    menu->popup(at);
}

// Each alarm on or off, and how far above the target for how long loudness may be (below it
// too, for the too-quiet alarm).
QMenu* MeterMenu::alarmsMenu(QMenu* parent)
{
    QMenu* alarms = new QMenu(tr("Alar&ms"), parent);
    const AlarmSettings now = settings.alarms();
    auto change = [this, now](std::function<void(AlarmSettings&)> edit) {
        return [this, now, edit] {
            AlarmSettings changed = now;
            edit(changed);
            emit alarmsChosen(changed);
        };
    };
    addCheck(alarms, tr("True Peak over the Ceiling"), change([](AlarmSettings& a) { a.truePeak = !a.truePeak; }), now.truePeak);
    addCheck(alarms, tr("Loudness above Target"), change([](AlarmSettings& a) { a.loudness = !a.loudness; }), now.loudness);
    addCheck(alarms, tr("Loudness below Target"), change([](AlarmSettings& a) { a.quiet = !a.quiet; }), now.quiet);
    addCheck(alarms, tr("Source Lost"), change([](AlarmSettings& a) { a.source = !a.source; }), now.source);
    alarms->addSeparator();
    QMenu* distances = new QMenu(tr("Above or below Target by"), alarms);
    for (const double lu : Settings::alarmDistances())
        addCheck(distances, tr("%1 LU").arg(lu), change([lu](AlarmSettings& a) { a.lu = lu; }), now.lu == lu);
    giveMnemonics(distances);
    alarms->addMenu(distances);
    QMenu* times = new QMenu(tr("For More Than"), alarms);
    for (const double seconds : Settings::alarmTimes())
        addCheck(times, tr("%1 seconds").arg(seconds), change([seconds](AlarmSettings& a) { a.seconds = seconds; }),
                 now.seconds == seconds);
    giveMnemonics(times);
    alarms->addMenu(times);
    giveMnemonics(alarms);
    return alarms;
}

// What can be metered, for `command` to start: system audio, each input, each application
// playing; `chosen` is checked.
void MeterMenu::addSourceItems(QMenu* audioSources, const SourceChoice& chosen,
                               void (MeterMenu::*chosenSignal)(const SourceChoice&), bool systemAudioOffered)
{
    auto pick = [this, chosenSignal](const SourceChoice& choice) {
        return [this, chosenSignal, choice] { emit(this->*chosenSignal)(choice); };
    };
    // `toolTip`: what the title cut short, whole, or empty.
    auto addSource = [&](QMenu* to, const QString& title, const SourceChoice& choice, const std::string& toolTip = {}) {
        // Checked only for the choice itself (a fallback in use is not checked).
        QAction* item = addItem(to, title, pick(choice));
        item->setCheckable(chosen == choice);
        item->setChecked(chosen == choice);
        item->setData(QString::fromStdString(choice.setting()));
        if (!toolTip.empty())
            item->setToolTip(platform::plainText(QString::fromStdString(toolTip)));
    };
    audioSources->setToolTipsVisible(true);  // the whole names of those cut short
    if (systemAudioOffered)
        addSource(audioSources, tr("System Audio — all apps (recommended)"), SourceChoice::systemAudio());
    else
        audioSources->addAction(tr("System Audio — not offered by this sound server"))->setEnabled(false);
    audioSources->addSeparator();
    audioSources->addAction(tr("Input devices (microphones, interfaces, monitors)"))->setEnabled(false);
    // Devices are shown by their description; two that share one (two "Null Output"s) are told
    // apart by the server's name for each. Both are the server's, shown as names from elsewhere.
    const std::vector<platform::Source>& devices = sources.inputDevices();
    for (const platform::Source& device : devices) {
        const bool shared = std::count_if(devices.begin(), devices.end(), [&](const platform::Source& other) {
                                return other.description == device.description;
                            }) > 1;
        std::string title = foreignText(device.description);
        if (shared)
            title += "  (" + foreignText(device.name) + ")";
        std::string whole;
        if (cutShort(device.description) || (shared && cutShort(device.name))) {
            whole = wholeForeignText(device.description);
            if (shared)
                whole.append("\n").append(wholeForeignText(device.name));
        }
        addSource(audioSources, "   " + literally(title), SourceChoice::device(device.name), whole);
    }
    audioSources->addSeparator();
    audioSources->addAction(tr("Applications (playing now)"))->setEnabled(false);
    const std::vector<PlayingApplication> applications = playingApplications(
        sources.playbackStreams(), chosen.kind == SourceChoice::Kind::application ? chosen.id : std::string());
    for (const PlayingApplication& application : applications) {
        std::string whole;
        if (application.cut) {
            whole = wholeForeignText(application.name);
            if (!application.media.empty())
                whole.append("\n").append(wholeForeignText(application.media));
        }
        addSource(audioSources, "   " + literally(application.title), SourceChoice::application(application.name),
                  whole);
    }
    if (applications.empty())
        audioSources->addAction("   " + tr("None playing now"))->setEnabled(false);
}

QMenu* MeterMenu::targetMenu(QMenu* parent, const TargetPreset* chosen, double target, bool dialogue,
                             const std::function<void(const TargetPreset&)>& pick, const std::function<void()>& custom)
{
    QMenu* presets = new QMenu(tr("&Loudness Target"), parent);
    for (const TargetPreset& preset : Settings::targetPresets()) {
        // Without dialogue loudness a dialogue-gated target would be judged on something the
        // meter does not measure: it is offered once Dialogue Loudness is on.
        if (preset.dialogueGated && !dialogue)
            continue;
        QAction* item = addItem(presets, literally(preset.name), [pick, &preset] { pick(preset); });
        item->setCheckable(&preset == chosen);
        item->setChecked(&preset == chosen);
        item->setData(QString::fromStdString(preset.id));
    }
    presets->addSeparator();
    // A target of one's own is named with its loudness while it is the one aimed at.
    const bool own = !chosen;
    QAction* item = addItem(presets, own ? tr("Custom  (%1)\u2026").arg(QString::fromStdString(fmtTarget(target)))
                                         : tr("Custom\u2026"),
                            custom);
    item->setCheckable(own);
    item->setChecked(own);
    item->setData(QString(Settings::customPreset));
    giveMnemonics(presets);
    return presets;
}

void MeterMenu::fillMeterMenu(QMenu* menu)
{
    const State now = state ? state() : State{};
    menu->addAction(actions.reset);
    // With several meters it acts on the first, as the target below does; each meter's own
    // menu pauses that one.
    actions.showPaused(now.paused, !now.otherMeters.empty());
    menu->addAction(actions.pause);
    menu->addSeparator();

    QMenu* audioSources = new QMenu(tr("&Audio Source"), menu);
    addSourceItems(audioSources, settings.source(), &MeterMenu::sourceChosen, now.systemAudioOffered);
    audioSources->addSeparator();
    addChecked(audioSources, actions.dualMono, settings.dualMono());
    giveMnemonics(audioSources);
    menu->addMenu(audioSources);

    // Another meter of any source, nothing checked: the same source twice is two meters.
    QMenu* another = new QMenu(tr("A&dd Meter"), menu);
    addSourceItems(another, SourceChoice{SourceChoice::Kind::unknown, {}}, &MeterMenu::meterToAddChosen,
                   now.systemAudioOffered);
    another->setEnabled(now.canAddMeter);
    giveMnemonics(another);
    menu->addMenu(another);
    if (!now.otherMeters.empty()) {
        QMenu* remove = new QMenu(tr("R&emove Meter"), menu);
        for (size_t i = 0; i < now.otherMeters.size(); ++i)
            addItem(remove, literally(std::to_string(i + 2) + "  " + foreignText(now.otherMeters[i])),
                    [this, i] { emit meterToRemoveChosen(i + 1); });
        menu->addMenu(remove);
    }

    // The first meter's target; each further one's is in its own menu.
    menu->addMenu(targetMenu(menu, settings.targetPreset(), settings.target(), settings.dialogueLoudness(),
                             [this](const TargetPreset& preset) { emit targetChosen(preset); },
                             [this] { emit customTargetAsked(); }));
    addChecked(menu, actions.relativeToTarget, settings.relativeToTarget());
    addChecked(menu, actions.dialogue, settings.dialogueLoudness());
    addChecked(menu, actions.wideScale, settings.wideLoudnessScale());
    addChecked(menu, actions.history, settings.showHistory());
    menu->addAction(actions.saveReport);
    menu->addAction(actions.analyzeFiles);

    QMenu* lengths = new QMenu(tr("&Waveform Length"), menu);
    const double currentSeconds = settings.seconds();
    for (const double seconds : Settings::waveformLengths()) {
        QAction* item = addItem(lengths, tr("%1 seconds").arg(static_cast<int>(seconds)),
                                [this, seconds] { emit secondsChosen(seconds); });
        item->setCheckable(currentSeconds == seconds);
        item->setChecked(currentSeconds == seconds);
        item->setData(seconds);
    }
    giveMnemonics(lengths);
    menu->addMenu(lengths);
    menu->addMenu(alarmsMenu(menu));
    menu->addSeparator();

    addChecked(menu, actions.alwaysOnTop, settings.alwaysOnTop());
    addChecked(menu, actions.strip, settings.strip() && now.stripShown);
    menu->addAction(actions.showWindow);
    addChecked(menu, actions.startAtLogin, now.startsAtLogin);
    menu->addSeparator();
    menu->addAction(actions.quit);
}

MeterOwnMenu::MeterOwnMenu(QWidget* panel, std::function<State()> state) : QObject(panel), state(std::move(state))
{
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](const QPoint& at) {
        auto* menu = new QMenu(panel);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fill(menu, this->state());
        menu->popup(panel->mapToGlobal(at));
    });
}

void MeterOwnMenu::fill(QMenu* menu, const State& shown)
{
    const auto tell = [this](void (MeterOwnMenu::*chosen)()) { return [this, chosen] { emit(this->*chosen)(); }; };
    addCheck(menu, tr("Show in &Waveform"), tell(&MeterOwnMenu::showInWaveformChosen), shown.inWaveform);
    addItem(menu, shown.paused ? tr("&Continue Measurement") : tr("&Pause Measurement"), tell(&MeterOwnMenu::pauseChosen));
    addItem(menu, tr("&Reset Integrated / Peak"), tell(&MeterOwnMenu::resetChosen));
    menu->addSeparator();
    menu->addMenu(MeterMenu::targetMenu(
        menu, shown.preset, shown.target, shown.dialogue,
        [this](const TargetPreset& preset) { emit targetChosen(preset); },
        tell(&MeterOwnMenu::customTargetAsked)));
    addItem(menu, tr("&Save Report\u2026"), tell(&MeterOwnMenu::saveReportChosen));
    if (shown.removable) {
        menu->addSeparator();
        addItem(menu, tr("Re&move Meter"), tell(&MeterOwnMenu::removeChosen));
    }
}
