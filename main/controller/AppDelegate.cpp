#include "controller/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QScreen>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "Views/ForeignText.h"
#include "Views/LoudnessHistoryView.h"
#include "Views/LoudnessScaleView.h"
#include "Views/MeterPanelView.h"
#include "Views/WaveformView.h"
#include "capture/AudioSourceList.h"
#include "alarms/AlarmController.h"
#include "analysis/AnalysisController.h"
#include "controller/ContentView.h"
#include "controller/CustomTargetDialog.h"
#include "controller/DisplayRefresh.h"
#include "controller/FileDialogs.h"
#include "controller/Meter.h"
#include "controller/MeterMenu.h"
#include "controller/RemoteControl.h"
#include "controller/SourceController.h"
#include "engine/MeterEngine.h"
#include "history/HistoryController.h"
#include "platform/desktop/AlertPresenter.h"
#include "platform/desktop/Autostart.h"
#include "platform/files/SettingsStore.h"
#include "platform/eventloop/GuiQueue.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/Window.h"
#include "strip/StripWindow.h"
#include "tray/TrayBadge.h"

using namespace platform;

namespace {

constexpr double settingsReadInterval = 0.25;  // a hand-edited target or unit shows within this

// The meters the controller starts with: the first alone, its source started at launch.
std::vector<std::unique_ptr<Meter>> firstMeter(const Services& services)
{
    std::vector<std::unique_ptr<Meter>> meters;
    meters.push_back(std::make_unique<Meter>(services, Settings(*services.defaults).dualMono()));
    return meters;
}

LoudnessScaleView::Range scaleRange(bool wide)
{
    return wide ? LoudnessScaleView::Range::ebu18 : LoudnessScaleView::Range::ebu9;
}

}  // namespace

AppDelegate::AppDelegate(Services given)
    : services(std::move(given)), meters(firstMeter(services)), meter(meters.front()->engine),
      sources(meters.front()->sources.get()), history(meters.front()->history.get()),
      alarms(meters.front()->alarms.get()), peaks(meters.front()->peaks), defaults(*services.defaults),
      settings(defaults), lastTick(services.clock()),
      self(std::make_shared<AppDelegate*>(this))
{
    defaults.onSaveFailed = [alerts = services.alerts](const std::string& message) {
        alerts->runWarning("Sonvale", message);
    };
    // The controller owns the meters, so no source controller outlives what these reach.
    sources->showSourceLine = [this](const std::string& line) {
        if (panel)
            panel->setSourceName(line);
        if (window)
            window->setWindowTitle(QString::fromStdString(windowTitle(sources->application())));
    };
    sources->showError = [this](const std::string& message) { showError(message); };

    remote = std::make_unique<RemoteControl>(meter);
    remote->target = [this] { return settings.target(); };
    remote->ceiling = [this] { return settings.ceiling(); };
    remote->source = [this] { return sources->sourceName(); };
    remote->state = [this] { return meters.front()->stateName(); };
    remote->reset = [this] { resetMeter(); };
    remote->reopen = [this] { applicationShouldHandleReopen(false); };
    remote->alarms = [this] { return alarms->activeNames(); };
    remote->alarmsRaised = [this] { return alarms->lastRaised(); };
    remote->saveReport = [this](const QByteArray& folder, QByteArrayList& written) {
        return meters.front()->saveReport(folder, written);
    };
    remote->meters = [this] {
        std::vector<RemoteControl::Link> links;
        for (size_t i = 0; i < meters.size(); ++i)
            links.push_back(linkTo(i));
        return links;
    };
    remote->addMeter = [this](const std::string& source) {
        if (meters.size() >= mostMeters)
            return QString("there are %1 meters already, as many as run at once").arg(mostMeters);
        addMeter(SourceChoice::parse(source));
        return QString();
    };
    remote->removeMeter = [this](size_t index) {
        return removeMeter(index) ? QString() : QString("there is no such meter");
    };
}

RemoteControl::Link AppDelegate::linkTo(size_t index)
{
    Meter& one = *meters[index];
    RemoteControl::Link link;
    link.engine = one.engine;
    link.target = [this, index] { return settings.target(index); };
    link.ceiling = [this, index] { return settings.ceiling(index); };
    link.source = [&one] { return one.sourceName(); };
    link.state = [&one] { return one.stateName(); };
    link.alarms = [&one] { return one.alarms->activeNames(); };
    link.alarmsRaised = [&one] { return one.alarms->lastRaised(); };
    link.reset = [this, index] { resetMeter(index); };
    link.saveReport = [&one](const QByteArray& folder, QByteArrayList& written) {
        return one.saveReport(folder, written);
    };
    return link;
}

QByteArray AppDelegate::answerRequest(const QByteArray& request)
{
    return remote->answer(request);
}

AppDelegate::~AppDelegate() = default;

// ---- Start-up and shut-down -------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching()
{
    buildWindow();
    services.alerts->openOver(window.get());
    buildMainMenu();
    buildTray();
    // The strip goes with the controller, so what it is connected to outlives it.
    strip = std::make_unique<StripWindow>(meter);
    QObject::connect(strip.get(), &StripWindow::resetClicked, [this] { resetMeter(); });
    QObject::connect(strip.get(), &StripWindow::hideClicked, [this] { toggleStrip(); });  // saved as the menu's is
    QObject::connect(strip.get(), &StripWindow::alarmsSeen, [this] { acknowledgeAlarms(); });
    QObject::connect(strip.get(), &StripWindow::moved, [this](StripEdge edge, const QString& screen) {
        settings.setStripPlace({edge, screen});
    });
    strip->setPlace(settings.stripPlace());
    strip->setMenu(menus->trayMenu.get());  // the Meter menu, as the tray's
    if (settings.strip())
        strip->show();
    refreshLoop = std::make_unique<DisplayRefresh>(meter, [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->refresh();
    });
    refreshLoop->onScreen = [this] {
        // A window shown but not yet exposed is about to be: it is served already.
        return DisplayRefresh::OnScreen{window->isVisible() && !window->isMinimized(), strip->isVisible()};
    };
    refreshLoop->setDeliveryInterval = [this](double seconds) {
        deliveryInterval = seconds;
        for (const auto& each : meters)
            each->sources->setDeliveryInterval(seconds);
    };
    startSource();
    listenForOutputChanges();
    // The further meters as they were kept; each stores the list anew as it is added, the same.
    const std::vector<SourceChoice> kept = settings.meters();
    for (size_t i = 1; i < kept.size(); ++i)
        addMeter(kept[i]);
    refreshLoop->start();
    window->onShownChanged = [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->refreshLoop->update();
    };
    if (!startsHidden)
        window->activateWindow();
}

void AppDelegate::applicationWillTerminate()
{
    for (const auto& each : meters)
        each->sources->stop();
    if (strip)
        strip->hide();
}

bool AppDelegate::applicationShouldHandleReopen(bool)
{
    if (window)
        window->makeKeyAndOrderFront();
    return true;
}

void AppDelegate::resetMeter()
{
    for (const auto& each : meters)
        each->reset();
    wakeRefresh();
}

void AppDelegate::resetMeter(size_t index)
{
    if (index >= meters.size())
        return;
    meters[index]->reset();
    wakeRefresh();
}

void AppDelegate::acknowledgeAlarms()
{
    alarms->acknowledge();
    wakeRefresh();
}

void AppDelegate::togglePause()
{
    meters.front()->togglePause();
    wakeRefresh();
}

void AppDelegate::wakeRefresh()
{
    if (refreshLoop)
        refreshLoop->wake(services.clock());
}

// ---- The window -----------------------------------------------------------------------

void AppDelegate::buildWindow()
{
    wave = new WaveformView(meter, false);
    wave->seconds = settings.seconds();
    panel = new MeterPanelView;
    panel->onReset = [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->resetMeter();
    };
    meters.front()->panel = panel;
    giveOwnMenu(*meters.front());
    historyView = new LoudnessHistoryView(meter);
    history->view = historyView;
    content = new ContentView(wave, historyView, panel);
    content->showHistory(settings.showHistory());
    content->scale->setRange(scaleRange(settings.wideLoudnessScale()));
    content->onFilesDropped = [this](const QStringList& paths) {
        if (!analysis)
            analysis = std::make_unique<AnalysisController>(window.get());
        analysis->analyze(paths, settings.deliveryTarget(), FileAnalysisOptions{settings.dualMono()});
    };

    window = std::make_unique<Window>(QSize(760, 230));
    window->setWindowTitle("Sonvale");
    QPalette dark = window->palette();
    dark.setColor(QPalette::Window, Qt::black);
    window->setPalette(dark);
    window->setAutoFillBackground(true);
    window->setMovableByBackground(wave);
    window->setMinimumSize(420, 190);
    window->setContentView(content);
    window->setFloating(settings.alwaysOnTop());
    window->setFrameAutosaveName("SonvaleMain", defaults);
    if (!window->restoreFrame())
        window->center();
    if (!startsHidden)
        window->makeKeyAndOrderFront();
}

// ---- Menus and the status item ------------------------------------------------------------

void AppDelegate::buildMainMenu()
{
    MeterMenu::Commands commands;
    commands.about = [this] { orderFrontAboutPanel(); };
    commands.hide = [this] { hideApplication(); };
    commands.quit = [this] { terminate(); };
    commands.showWindow = [this] { showWindow(); };
    commands.minimize = [this] { window->showMinimized(); };
    commands.close = [this] { window->close(); };
    commands.reset = [this] { resetMeter(); };
    commands.togglePause = [this] { togglePause(); };
    commands.setAlarms = [this](const AlarmSettings& alarms) {
        settings.setAlarms(alarms);
        shownAlarms = alarms;  // at the next refresh, not at the next read of the settings
    };
    commands.toggleRelative = [this] { toggleRelativeToTarget(); };
    commands.toggleWideScale = [this] { toggleWideLoudnessScale(); };
    commands.toggleHistory = [this] { toggleHistory(); };
    commands.saveReport = [this] { chooseReportFolder(); };
    commands.analyzeFiles = [this] { chooseFilesToAnalyze(); };
    commands.toggleOnTop = [this] { toggleOnTop(); };
    commands.toggleStrip = [this] { toggleStrip(); };
    commands.toggleStartAtLogin = [this] { toggleStartAtLogin(); };
    commands.toggleDualMono = [this] { toggleDualMono(); };
    commands.toggleDialogue = [this] {
        settings.setDialogueLoudness(!settings.dialogueLoudness());
        settingsReadAt = -1.0;  // followed at the next tick
    };
    commands.pickSource = [this](const SourceChoice& choice) { pickSource(choice); };
    commands.addMeter = [this](const SourceChoice& choice) { addMeter(choice); };
    commands.removeMeter = [this](size_t index) { removeMeter(index); };
    commands.pickTarget = [this](const TargetPreset& preset) { pickTarget(preset); };
    commands.customTarget = [this] { chooseCustomTarget(); };
    commands.pickSeconds = [this](double value) { pickSeconds(value); };
    sourceList = std::make_unique<AudioSourceList>(services.soundServer);
    menus = std::make_unique<MeterMenu>(settings, *sourceList, std::move(commands), [this] {
        MeterMenu::State state;
        state.paused = meter->paused();
        state.systemAudioOffered = services.systemAudioCapture;
        state.stripShown = strip && strip->isVisible();
        state.startsAtLogin = platform::Autostart::enabled();
        state.canAddMeter = meters.size() < mostMeters;
        for (size_t i = 1; i < meters.size(); ++i)
            state.otherMeters.push_back(meters[i]->sourceName());
        return state;
    });
    menus->build(*window, {wave, historyView});
}

void AppDelegate::buildTray()
{
    tray = std::make_unique<TrayIcon>();
    tray->setMenu(menus->trayMenu.get());
    QObject::connect(tray.get(), &TrayIcon::clicked, [this] { showWindow(); });
}

void AppDelegate::pickTarget(const TargetPreset& preset, size_t meter)
{
    settings.setTarget(preset, meter);
    settingsReadAt = -1.0;  // shown at the next tick
}

void AppDelegate::chooseCustomTarget(size_t meter)
{
    // The meter is found again by its place when the dialog is done: only the first's is
    // certain to be there still, so a further one removed meanwhile changes nothing.
    auto* dialog = new CustomTargetDialog(window.get(), settings.target(meter), settings.customCeiling(meter),
                                          [weak = weakSelf(), meter, one = meters[meter].get()](double loudness,
                                                                                               double ceiling) {
                                              const auto controller = weak.lock();
                                              if (!controller || meter >= (*controller)->meters.size() ||
                                                  (*controller)->meters[meter].get() != one)
                                                  return;
                                              (*controller)->settings.setCustomTarget(loudness, ceiling, meter);
                                              (*controller)->settingsReadAt = -1.0;  // shown at the next tick
                                          });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void AppDelegate::pickSeconds(double value)
{
    settings.setSeconds(value);
    wave->seconds = settings.seconds();
}

void AppDelegate::toggleOnTop()
{
    const bool wasOnTop = settings.alwaysOnTop();
    settings.setAlwaysOnTop(!wasOnTop);
    window->setFloating(!wasOnTop);
}

// A mono input measured another way is another measurement: it starts anew.
void AppDelegate::toggleDualMono()
{
    settings.setDualMono(!settings.dualMono());
    followDualMono();
}

// The meter counts a mono input as the setting says, chosen from the menu or edited in the file.
void AppDelegate::followDualMono()
{
    const bool dual = settings.dualMono();
    bool changed = false;
    for (const auto& each : meters) {
        changed = changed || dual != each->engine->dualMono();
        each->followDualMono(dual);
    }
    if (changed)
        wakeRefresh();
}

void AppDelegate::toggleStartAtLogin()
{
    std::string error;
    if (!platform::Autostart::setEnabled(!platform::Autostart::enabled(), error))
        services.alerts->runWarning("Sonvale", error);
}

void AppDelegate::toggleRelativeToTarget()
{
    settings.setRelativeToTarget(!settings.relativeToTarget());
    settingsReadAt = -1.0;  // shown at the next tick
}

void AppDelegate::toggleWideLoudnessScale()
{
    const bool wide = !settings.wideLoudnessScale();
    settings.setWideLoudnessScale(wide);
    if (content)
        content->scale->setRange(scaleRange(wide));
}

void AppDelegate::toggleHistory()
{
    const bool shown = !settings.showHistory();
    settings.setShowHistory(shown);
    if (!content)
        return;
    content->showHistory(shown);
    for (const auto& each : meters)  // drawn at once, not at the next tick
        each->tickHistory(shown);
}

void AppDelegate::chooseReportFolder(size_t meter)
{
    FileDialogs::chooseReportFolder(window.get(), settings,
                                    [weak = weakSelf(), meter, one = meters[meter].get()](const QString& folder) {
                                        const auto controller = weak.lock();
                                        if (controller && meter < (*controller)->meters.size() &&
                                            (*controller)->meters[meter].get() == one)
                                            (*controller)->saveReportInto(QFile::encodeName(folder), meter);
                                    });
}

void AppDelegate::saveReportInto(const QByteArray& folder, size_t meter)
{
    if (meter >= meters.size())
        return;
    QByteArrayList written;
    const QString failure = meters[meter]->saveReport(folder, written);
    if (!failure.isEmpty()) {
        services.alerts->runWarning("Sonvale", "The report could not be saved.\n\n" + failure.toStdString());
        return;
    }
    QStringList names;
    for (const QByteArray& path : written)
        names << QFileInfo(QFile::decodeName(path)).fileName();
    // The folder is named as the file system has it, anyone's to choose.
    services.alerts->runSaved("Report saved",
                              "In " + foreignPath(QFile::decodeName(folder).toStdString()) + ":\n" +
                                  names.join("\n").toStdString(),
                              folder.toStdString());
}

void AppDelegate::chooseFilesToAnalyze()
{
    FileDialogs::chooseFilesToAnalyze(window.get(), settings, [weak = weakSelf()](const QStringList& paths) {
        if (const auto controller = weak.lock(); controller && (*controller)->content)
            (*controller)->content->onFilesDropped(paths);  // as if they were dropped on the window
    });
}

void AppDelegate::toggleStrip()
{
    // Decided by what is on screen, not by the setting.
    const bool shown = !strip->isVisible();
    settings.setStrip(shown);
    strip->setVisible(shown);
    if (refreshLoop)
        refreshLoop->update();
}

void AppDelegate::showWindow()
{
    window->makeKeyAndOrderFront();
    if (refreshLoop)
        refreshLoop->update();
}

void AppDelegate::hideApplication()
{
    // The application's windows go; the strip, meant to stay over all apps, and the tray
    // icon's own window stay.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top == window.get() || qobject_cast<QDialog*>(top))
            top->hide();
}

void AppDelegate::orderFrontAboutPanel()
{
    services.alerts->runAbout("About Sonvale", "Sonvale " + QCoreApplication::applicationVersion().toStdString() +
                                                          "\nA loudness meter (ITU-R BS.1770 / EBU R128)\nby Quenfold");
}

void AppDelegate::terminate()
{
    QCoreApplication::quit();
}

// ---- The refresh loop -------------------------------------------------------------------

void AppDelegate::refresh()
{
    const double now = services.clock();
    const double elapsed = now - lastTick;
    lastTick = now;

    if (now - settingsReadAt >= settingsReadInterval || settingsReadAt < 0.0) {
        // The store is not read sixty times a second.
        for (size_t i = 0; i < meters.size(); ++i)
            meters[i]->target = settings.deliveryTarget(i);
        shownRelative = settings.relativeToTarget();
        shownAlarms = settings.alarms();
        followDualMono();
        for (const auto& each : meters)
            each->followDialogue(settings.dialogueLoudness());
        settingsReadAt = now;
        // Storage for the next hour of measurement is made here, off the audio thread, and as
        // seldom as the settings are read.
        for (const auto& each : meters)
            each->engine->reserveStorage();
    }
    std::vector<Readings> all;
    bool changed = false;
    for (const auto& each : meters) {
        each->alarms->namesSource = meters.size() > 1;  // which meter an alarm is of
        all.push_back(each->tick(now, elapsed, shownRelative, shownAlarms));
        changed = each->showNow(all.back()) || changed;
    }
    const Readings& readings = all.front();

    // Each view repaints only what changed. The history, when shown, moves with time.
    const bool windowShown = window && window->isOnScreen();
    const bool historyShown = content && content->showsHistory();
    changed = changed || (windowShown && historyShown);
    if (historyView)
        historyView->setRelative(shownRelative);
    // Every meter notes when its measurement began; the one the waveform follows shows its history.
    for (const auto& each : meters)
        each->tickHistory(windowShown && historyShown);
    if (windowShown) {
        if (!historyShown)
            changed = wave->refresh() || changed;
        for (size_t i = 0; i < meters.size(); ++i)
            meters[i]->showOnPanel(all[i]);
        content->scale->setReadings(readings);
    }

    // Half a window tick early still counts, so a 60 Hz refresh serves the strip every other tick.
    if (strip) {
        std::vector<double> others;
        for (size_t i = 1; i < all.size(); ++i)
            others.push_back(all[i].snap.integrated);
        changed = strip->refresh(now, DisplayRefresh::windowInterval / 2, readings, others) || changed;
    }

    if (tray) {
        const TrayBadge badge = trayBadge(readings, sources->application());
        tray->show(badge.text, badge.colour, badge.toolTip);
    }
    if (refreshLoop)
        refreshLoop->refreshed(now, changed);
}

// ---- Sources ----------------------------------------------------------------------------

void AppDelegate::startSource()
{
    sources->startSource(settings.source());
}

void AppDelegate::showError(const std::string& message)
{
    panel->setSourceName(SourceController::noSource);
    window->setWindowTitle(QString::fromStdString(windowTitle(sources->application())));
    services.alerts->runWarning("Sonvale", message);
}

void AppDelegate::listenForOutputChanges()
{
    sources->listenForChanges();
}

void AppDelegate::pickSource(const SourceChoice& choice)
{
    settings.setSource(choice);
    startSource();
}

void AppDelegate::addMeter(const SourceChoice& choice)
{
    if (meters.size() >= mostMeters)
        return;
    auto added = std::make_unique<Meter>(services, settings.dualMono());
    Meter& another = *added;
    // Read at once, not at the next read of the settings: its first tick is judged against it.
    another.target = settings.deliveryTarget();
    // A further meter's failure is told, but its source line is its own panel's alone.
    another.sources->showError = [alerts = services.alerts](const std::string& message) {
        alerts->runWarning("Sonvale", message);
    };
    if (deliveryInterval > 0.0)  // else set as the loop starts
        another.sources->setDeliveryInterval(deliveryInterval);
    if (refreshLoop)  // before its capture starts: the engine's listener is set while none runs
        refreshLoop->listenTo(another.engine);
    meters.push_back(std::move(added));
    if (content)
        showPanelOf(another);
    another.start(choice);
    another.sources->listenForChanges();
    if (settings.meters().size() < meters.size())  // else read from the settings at launch
        settings.addMeter(choice);
    settingsReadAt = -1.0;  // its own target, where it has one, at the next tick
    wakeRefresh();
}

bool AppDelegate::removeMeter(size_t index)
{
    if (index == 0 || index >= meters.size())
        return false;
    meters[index]->sources->stop();
    if (refreshLoop)
        refreshLoop->forget(meters[index]->engine);
    if (wave && wave->followed() == meters[index]->engine)
        showInWaveform(0);
    if (MeterPanelView* gone = meters[index]->panel) {
        content->removePanel(gone);
        gone->deleteLater();  // its own menu, which may have asked for this, goes with it
    }
    meters.erase(meters.begin() + static_cast<std::ptrdiff_t>(index));
    settings.removeMeter(index);
    settingsReadAt = -1.0;  // the targets by their new places
    wakeRefresh();
    return true;
}

// A further meter's panel, beside the others: it names its source and starts its own
// measurement anew when double-clicked. The window widens to give it its natural width, as far as
// the screen allows.
void AppDelegate::showPanelOf(Meter& another)
{
    auto* own = new MeterPanelView;
    own->onReset = [weak = weakSelf(), &another] {
        if (const auto controller = weak.lock())
            for (size_t i = 0; i < (*controller)->meters.size(); ++i)
                if ((*controller)->meters[i].get() == &another)
                    (*controller)->resetMeter(i);
    };
    another.panel = own;
    giveOwnMenu(another);
    another.sources->showSourceLine = [own](const std::string& line) { own->setSourceName(line); };
    content->addPanel(own);
    const int wanted = ContentView::widthFor(meters.size(), window->height());
    if (window->width() < wanted) {
        const QScreen* screen = window->screen();
        const int room = screen ? screen->availableGeometry().width() : wanted;
        window->resize(std::min(wanted, room), window->height());
    }
}

// A meter's own menu, on a right click of its panel, for the meter's state as it opens.
void AppDelegate::giveOwnMenu(Meter& one)
{
    MeterMenu::attachOwnMenu(
        one.panel,
        [this, &one] {
            const size_t index = indexOf(one);
            MeterMenu::OwnState state;
            state.inWaveform = wave->followed() == one.engine;
            state.paused = one.paused();
            state.preset = settings.targetPreset(index);
            state.target = settings.target(index);
            state.dialogue = settings.dialogueLoudness();
            return state;
        },
        [this, &one] {
            MeterMenu::OwnCommands commands = ownCommandsOf(one);
            if (&one == meters.front().get())
                commands.remove = nullptr;  // the first stays
            return commands;
        });
}

size_t AppDelegate::indexOf(const Meter& one) const
{
    for (size_t i = 0; i < meters.size(); ++i)
        if (meters[i].get() == &one)
            return i;
    return meters.size();
}

MeterMenu::OwnCommands AppDelegate::ownCommandsOf(Meter& one)
{
    // Each finds the meter anew: the menu may outlive it (removed from the command line).
    auto find = [weak = weakSelf(), &one]() -> std::optional<size_t> {
        if (const auto controller = weak.lock())
            if (const size_t index = (*controller)->indexOf(one); index < (*controller)->meters.size())
                return index;
        return std::nullopt;
    };
    MeterMenu::OwnCommands commands;
    commands.showInWaveform = [this, find] {
        if (const auto index = find())
            showInWaveform(*index);
    };
    commands.togglePause = [this, find] {
        if (const auto index = find()) {
            meters[*index]->togglePause();
            wakeRefresh();
        }
    };
    commands.reset = [this, find] {
        if (const auto index = find())
            resetMeter(*index);
    };
    commands.remove = [this, find] {
        if (const auto index = find())
            removeMeter(*index);
    };
    commands.saveReport = [this, find] {
        if (const auto index = find())
            chooseReportFolder(*index);
    };
    commands.pickTarget = [this, find](const TargetPreset& preset) {
        if (const auto index = find())
            pickTarget(preset, *index);
    };
    commands.customTarget = [this, find] {
        if (const auto index = find())
            chooseCustomTarget(*index);
    };
    return commands;
}

void AppDelegate::showInWaveform(size_t index)
{
    // Chosen again, the meter gives the waveform back to the first.
    const bool shown = wave->followed() == meters[index]->engine;
    Meter& followed = shown ? *meters.front() : *meters[index];
    wave->follow(followed.engine);
    // The history view is that meter's too.
    historyView->follow(followed.engine);
    for (const auto& each : meters)
        each->history->view = each.get() == &followed ? historyView : nullptr;
    wakeRefresh();
}
