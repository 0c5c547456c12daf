#include "controller/MeterMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>

#include "capture/AudioSourceList.h"
#include "capture/PlayingApplications.h"
#include "Views/NumberFormatting.h"
#include "controller/Settings.h"

namespace {

// An item with a title, an action and a key equivalent (Ctrl with the key). The key is shown
// in the menu and works there; the window carries its own copy so it works while focused.
QAction* addItem(QMenu* menu, const QString& title, std::function<void()> action, const QString& key = {})
{
    QAction* item = menu->addAction(title);
    if (action)
        QObject::connect(item, &QAction::triggered, menu, std::move(action));
    if (!key.isEmpty()) {
        item->setShortcut(QKeySequence("Ctrl+" + key.toUpper()));
        item->setShortcutContext(Qt::WidgetShortcut);
    }
    return item;
}

// A check item: checked while `on`, its represented object `object`.
QAction* addCheck(QMenu* menu, const QString& title, std::function<void()> action, bool on,
                  const QVariant& object = {}, const QString& key = {})
{
    QAction* item = addItem(menu, title, std::move(action), key);
    item->setCheckable(true);
    item->setChecked(on);
    item->setData(object);
    return item;
}

}  // namespace

MeterMenu::MeterMenu(const Settings& settings, const AudioSourceList& sources, Commands commands,
                     std::function<State()> state)
    : settings(settings), sources(sources), commands(std::move(commands)), state(std::move(state))
{
}

MeterMenu::~MeterMenu() = default;

void MeterMenu::addApplicationItems(QMenu* menu)
{
    addItem(menu, "About Sonvale", commands.about);
    menu->addSeparator();
    addItem(menu, "Hide Sonvale", commands.hide, "h");
    addItem(menu, "Quit Sonvale", commands.quit, "q");
}

void MeterMenu::addWindowItems(QMenu* menu)
{
    addItem(menu, "Show Meter Window", commands.showWindow, "1");
    addItem(menu, "Minimize", commands.minimize, "m");
    addItem(menu, "Close", commands.close, "w");
}

void MeterMenu::addMeterMenu(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, &context, [this, menu] {
        menu->clear();
        fillMeterMenu(menu);
    });
}

void MeterMenu::build(QWidget& window, const std::vector<QWidget*>& rightClickable)
{
    mainMenu = std::make_unique<QMenuBar>(nullptr);
    QMenu* application = mainMenu->addMenu("Sonvale");
    addApplicationItems(application);
    meterMenu = mainMenu->addMenu("Meter");
    addMeterMenu(meterMenu);
    QMenu* windowMenu = mainMenu->addMenu("Window");
    addWindowItems(windowMenu);

    // Desktops without a global menu reach every command from a right click.
    contextMenu = std::make_unique<QMenu>();
    addApplicationItems(contextMenu->addMenu("Sonvale"));
    addMeterMenu(contextMenu->addMenu("Meter"));
    addWindowItems(contextMenu->addMenu("Window"));
    for (QWidget* clickable : rightClickable) {
        clickable->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(clickable, &QWidget::customContextMenuRequested, &context,
                         [this, clickable](const QPoint& at) { contextMenu->popup(clickable->mapToGlobal(at)); });
    }

    statusMenu = std::make_unique<QMenu>();
    addMeterMenu(statusMenu.get());

    // The main menu's key equivalents work while the window has the focus (a global menu
    // bar is not the window's, and the context menu's copies only work while it is open).
    for (QMenu* menu : {application, windowMenu}) {
        for (QAction* item : menu->actions()) {
            if (item->shortcut().isEmpty())
                continue;
            item->setShortcutContext(Qt::WindowShortcut);
            window.addAction(item);
        }
    }
    // The Meter menu's are made anew at every opening: the window keeps copies of its keys.
    const std::pair<const char*, std::function<void()>> meterKeys[] = {
        {"Ctrl+R", commands.reset},
        {"Ctrl+P", commands.togglePause},
        {"Ctrl+G", commands.toggleHistory},
        {"Ctrl+S", commands.saveReport},
    };
    for (const auto& [key, command] : meterKeys) {
        auto* item = new QAction(&window);
        item->setShortcut(QKeySequence(key));
        item->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(item, &QAction::triggered, &context, command);
        window.addAction(item);
    }
}

void MeterMenu::fillMeterMenu(QMenu* menu)
{
    const State now = state ? state() : State{};
    addItem(menu, "Reset Integrated / Peak", commands.reset, "r");
    addItem(menu, now.paused ? "Continue Measurement" : "Pause Measurement", commands.togglePause, "p");
    menu->addSeparator();

    const SourceChoice chosen = settings.source();
    auto pick = [this](const SourceChoice& choice) { return [this, choice] { commands.pickSource(choice); }; };
    auto addSource = [&](QMenu* to, const QString& title, const SourceChoice& choice) {
        // Checked only for the choice itself (a fallback in use is not checked).
        QAction* item = addItem(to, title, pick(choice));
        item->setCheckable(chosen == choice);
        item->setChecked(chosen == choice);
        item->setData(QString::fromStdString(choice.setting()));
    };
    QMenu* audioSources = new QMenu("Audio Source", menu);
    if (now.systemAudioOffered)
        addSource(audioSources, "System Audio — all apps (recommended)", SourceChoice::systemAudio());
    else
        audioSources->addAction("System Audio — not offered by this sound server")->setEnabled(false);
    audioSources->addSeparator();
    audioSources->addAction("Input devices (microphones, interfaces, monitors)")->setEnabled(false);
    // Devices are shown by their description; two that share one (two "Null Output"s) are told
    // apart by the server's name for each.
    const std::vector<platform::Source>& devices = sources.inputDevices();
    for (const platform::Source& device : devices) {
        const bool shared = std::count_if(devices.begin(), devices.end(), [&](const platform::Source& other) {
                                return other.description == device.description;
                            }) > 1;
        const std::string title = shared ? device.description + "  (" + device.name + ")" : device.description;
        addSource(audioSources, QString::fromStdString("   " + title), SourceChoice::device(device.name));
    }
    audioSources->addSeparator();
    audioSources->addAction("Applications (playing now)")->setEnabled(false);
    const std::vector<PlayingApplication> applications = playingApplications(
        sources.playbackStreams(), chosen.kind == SourceChoice::Kind::application ? chosen.id : std::string());
    for (const PlayingApplication& application : applications)
        addSource(audioSources, QString::fromStdString("   " + application.title),
                  SourceChoice::application(application.name));
    if (applications.empty())
        audioSources->addAction("   None playing now")->setEnabled(false);
    menu->addMenu(audioSources);

    QMenu* presets = new QMenu("Loudness Target", menu);
    const TargetPreset* currentPreset = settings.targetPreset();
    for (const TargetPreset& preset : Settings::targetPresets()) {
        QAction* item = addItem(presets, QString::fromStdString(preset.name),
                                [this, &preset] { commands.pickTarget(preset); });
        item->setCheckable(&preset == currentPreset);
        item->setChecked(&preset == currentPreset);
        item->setData(QString::fromStdString(preset.id));
    }
    presets->addSeparator();
    // A target of one's own is named with its loudness while it is the one aimed at.
    const bool custom = !currentPreset;
    QAction* own = addItem(presets, custom ? "Custom  (" + QString::fromStdString(fmtTarget(settings.target())) + ")\u2026"
                                           : QString("Custom\u2026"),
                           commands.customTarget);
    own->setCheckable(custom);
    own->setChecked(custom);
    own->setData(QString(Settings::customPreset));
    menu->addMenu(presets);
    addCheck(menu, "Show Loudness Relative to Target", commands.toggleRelative, settings.relativeToTarget());
    addCheck(menu, "Show History", commands.toggleHistory, settings.showHistory(), {}, "g");
    addItem(menu, "Save Report\u2026", commands.saveReport, "s");
    addItem(menu, "Analyze File\u2026", commands.analyzeFiles);

    QMenu* lengths = new QMenu("Waveform Length", menu);
    const double currentSeconds = settings.seconds();
    for (const double seconds : Settings::waveformLengths()) {
        QAction* item = addItem(lengths, QString::number(static_cast<int>(seconds)) + " seconds",
                                [this, seconds] { commands.pickSeconds(seconds); });
        item->setCheckable(currentSeconds == seconds);
        item->setChecked(currentSeconds == seconds);
        item->setData(seconds);
    }
    menu->addMenu(lengths);
    menu->addSeparator();

    addCheck(menu, "Always on Top", commands.toggleOnTop, settings.alwaysOnTop());
    addCheck(menu, "Meter Strip over All Apps", commands.toggleStrip, settings.strip() && now.stripShown);
    addItem(menu, "Show Meter Window", commands.showWindow);
    addCheck(menu, "Start at Login", commands.toggleStartAtLogin, now.startsAtLogin);
    menu->addSeparator();
    addItem(menu, "Quit Sonvale", commands.quit, "q");
}
