#include "controller/MeterApp.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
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
#include "controller/MeterActions.h"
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
std::vector<std::unique_ptr<Meter>> startingMeters(const Services& services)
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

MeterApp::MeterApp(Services given, bool startsHidden)
    : services(std::move(given)), startsHidden(startsHidden), meters(startingMeters(services)), defaults(*services.defaults),
      settings(defaults), commands(std::make_unique<MeterActions>()), lastTick(services.clock())
{
    defaults.onSaveFailed = [alerts = services.alerts](const std::string& message) {
        alerts->runWarning("Sonvale", message);
    };
    SourceController* sources = firstMeter().sources.get();
    connect(sources, &SourceController::sourceLineChanged, this, [this](const std::string& line) {
        if (panel)
            panel->setSourceName(line);
        if (window)
            window->setWindowTitle(QString::fromStdString(windowTitle(firstMeter().sources->application())));
    });
    connect(sources, &SourceController::errorOccurred, this, &MeterApp::showError);

    remote = std::make_unique<RemoteControl>(firstMeter().engine);
    remote->target = [this] { return settings.target(); };
    remote->ceiling = [this] { return settings.ceiling(); };
    remote->source = [this] { return firstMeter().sources->sourceName(); };
    remote->state = [this] { return firstMeter().stateName(); };
    remote->reset = [this] { resetMeter(); };
    remote->reopen = [this] { reopen(); };
    remote->alarms = [this] { return firstMeter().alarms->activeNames(); };
    remote->alarmsRaised = [this] { return firstMeter().alarms->lastRaised(); };
    remote->saveReport = [this](const QByteArray& folder, QByteArrayList& written) {
        return firstMeter().saveReport(folder, written);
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

RemoteControl::Link MeterApp::linkTo(size_t index)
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

QByteArray MeterApp::answerRequest(const QByteArray& request)
{
    return remote->answer(request);
}

MeterApp::~MeterApp() = default;

// ---- Start-up and shut-down -------------------------------------------------------------

void MeterApp::start()
{
    buildWindow();
    services.alerts->openOver(window.get());
    buildMenus();
    connectActions();
    connectMenus();
    buildTray();
    buildStrip();
    refreshLoop = std::make_unique<DisplayRefresh>(firstMeter().engine);
    connect(refreshLoop.get(), &DisplayRefresh::due, this, &MeterApp::refresh);
    refreshLoop->onScreen = [this] {
        // A window shown but not yet exposed is about to be: it is served already.
        return DisplayRefresh::OnScreen{window->isVisible() && !window->isMinimized(),
                                        strip->isVisible()};
    };
    connect(refreshLoop.get(), &DisplayRefresh::deliveryIntervalSet, this, [this](double seconds) {
        deliveryInterval = seconds;
        for (const auto& each : meters)
            each->sources->setDeliveryInterval(seconds);
    });
    firstMeter().sources->startSource(settings.source());
    firstMeter().sources->listenForChanges();
    // The further meters as they were kept; each stores the list anew as it is added, the same.
    const std::vector<SourceChoice> kept = settings.meters();
    for (size_t i = 1; i < kept.size(); ++i)
        addMeter(kept[i]);
    refreshLoop->start();
    connect(window.get(), &Window::shownChanged, this, [this] { refreshLoop->update(); });
    if (!startsHidden)
        window->activateWindow();
}

void MeterApp::stop()
{
    for (const auto& each : meters)
        each->sources->stop();
    if (strip)
        strip->hide();
}

void MeterApp::reopen()
{
    if (window)
        window->makeKeyAndOrderFront();
}

void MeterApp::resetMeter()
{
    for (const auto& each : meters)
        each->reset();
    wakeRefresh();
}

void MeterApp::resetMeter(size_t index)
{
    if (index >= meters.size())
        return;
    meters[index]->reset();
    wakeRefresh();
}

void MeterApp::acknowledgeAlarms()
{
    firstMeter().alarms->acknowledge();
    wakeRefresh();
}

void MeterApp::togglePause()
{
    firstMeter().togglePause();
    wakeRefresh();
}

void MeterApp::wakeRefresh()
{
    if (refreshLoop)
        refreshLoop->wake(services.clock());
}

// ---- The window -----------------------------------------------------------------------

void MeterApp::buildWindow()
{
    const std::shared_ptr<MeterEngine>& engine = firstMeter().engine;
    wave = new WaveformView(engine, false);
    wave->seconds = settings.seconds();
    panel = new MeterPanelView;
    panel->onReset = [this] { resetMeter(0); };  // its own meter alone, as each further panel's
    firstMeter().panel = panel;
    giveOwnMenu(firstMeter());
    historyView = new LoudnessHistoryView(engine);
    firstMeter().history->view = historyView;
    content = new ContentView(wave, historyView, panel);
    content->showHistory(settings.showHistory());
    content->scale->setRange(scaleRange(settings.wideLoudnessScale()));
    connect(content, &ContentView::filesDropped, this, &MeterApp::analyze);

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

// ---- The actions, the menus, the strip and the tray ----------------------------------------

void MeterApp::buildMenus()
{
    sourceList = std::make_unique<AudioSourceList>(services.soundServer);
    menu = std::make_unique<MeterMenu>(settings, *sourceList, *commands, [this] {
        MeterMenu::State state;
        state.paused = firstMeter().paused();
        state.systemAudioOffered = services.systemAudioCapture;
        state.stripShown = strip && strip->isVisible();
        state.startsAtLogin = platform::Autostart::enabled();
        state.canAddMeter = meters.size() < mostMeters;
        for (size_t i = 1; i < meters.size(); ++i)
            state.otherMeters.push_back(meters[i]->sourceName());
        return state;
    });
    menu->build(*window, {wave, historyView});
}

void MeterApp::connectActions()
{
    const MeterActions& a = *commands;
    const auto on = [this](QAction* action, void (MeterApp::*command)()) {
        connect(action, &QAction::triggered, this, command);
    };
    on(a.about, &MeterApp::showAbout);
    on(a.hide, &MeterApp::hideApplication);
    connect(a.quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });
    on(a.showWindow, &MeterApp::showWindow);
    connect(a.minimize, &QAction::triggered, this, [this] { window->showMinimized(); });
    connect(a.close, &QAction::triggered, this, [this] { window->close(); });
    connect(a.reset, &QAction::triggered, this, [this] { resetMeter(); });
    on(a.pause, &MeterApp::togglePause);
    connect(a.saveReport, &QAction::triggered, this, [this] { chooseReportFolder(); });
    on(a.analyzeFiles, &MeterApp::chooseFilesToAnalyze);
    on(a.relativeToTarget, &MeterApp::toggleRelativeToTarget);
    on(a.dialogue, &MeterApp::toggleDialogue);
    on(a.wideScale, &MeterApp::toggleWideLoudnessScale);
    on(a.history, &MeterApp::toggleHistory);
    on(a.alwaysOnTop, &MeterApp::toggleOnTop);
    on(a.strip, &MeterApp::toggleStrip);
    on(a.startAtLogin, &MeterApp::toggleStartAtLogin);
    on(a.dualMono, &MeterApp::toggleDualMono);
}

void MeterApp::connectMenus()
{
    connect(menu.get(), &MeterMenu::sourceChosen, this, &MeterApp::pickSource);
    connect(menu.get(), &MeterMenu::meterToAddChosen, this, &MeterApp::addMeter);
    connect(menu.get(), &MeterMenu::meterToRemoveChosen, this, &MeterApp::removeMeter);
    connect(menu.get(), &MeterMenu::targetChosen, this, [this](const TargetPreset& preset) { pickTarget(preset); });
    connect(menu.get(), &MeterMenu::customTargetAsked, this, [this] { chooseCustomTarget(); });
    connect(menu.get(), &MeterMenu::secondsChosen, this, &MeterApp::pickSeconds);
    connect(menu.get(), &MeterMenu::alarmsChosen, this, &MeterApp::setAlarms);
}

void MeterApp::buildStrip()
{
    // The strip goes with the application, so what it is connected to outlives it.
    strip = std::make_unique<StripWindow>(firstMeter().engine);
    connect(strip.get(), &StripWindow::resetClicked, this, [this] { resetMeter(); });
    connect(strip.get(), &StripWindow::hideClicked, this, &MeterApp::toggleStrip);  // saved as the menu's is
    connect(strip.get(), &StripWindow::alarmsSeen, this, &MeterApp::acknowledgeAlarms);
    connect(strip.get(), &StripWindow::moved, this,
            [this](StripEdge edge, const QString& screen) { settings.setStripPlace({edge, screen}); });
    strip->setPlace(settings.stripPlace());
    strip->setMenu(menu->trayMenu.get());  // the Meter menu, as the tray's
    if (settings.strip())
        strip->show();
}

void MeterApp::buildTray()
{
    tray = std::make_unique<TrayIcon>();
    tray->setMenu(menu->trayMenu.get());
    connect(tray.get(), &TrayIcon::clicked, this, &MeterApp::showWindow);
}

void MeterApp::pickTarget(const TargetPreset& preset, size_t meter)
{
    settings.setTarget(preset, meter);
    settingsReadAt = -1.0;  // shown at the next tick
}

void MeterApp::chooseCustomTarget(size_t meter)
{
    // The meter is found again when the dialog is done, wherever it stands then: only the
    // first is certain to be there still, and a further one removed meanwhile changes nothing.
    auto* dialog = new CustomTargetDialog(window.get(), settings.target(meter), settings.customCeiling(meter));
    connect(dialog, &CustomTargetDialog::chosen, this, [this, one = meters[meter].get()](double loudness, double ceiling) {
        if (const auto index = indexOf(one)) {
            settings.setCustomTarget(loudness, ceiling, *index);
            settingsReadAt = -1.0;  // shown at the next tick
        }
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MeterApp::pickSeconds(double value)
{
    settings.setSeconds(value);
    wave->seconds = settings.seconds();
}

void MeterApp::setAlarms(const AlarmSettings& alarms)
{
    settings.setAlarms(alarms);
    shownAlarms = alarms;  // at the next refresh, not at the next read of the settings
}

void MeterApp::toggleOnTop()
{
    const bool wasOnTop = settings.alwaysOnTop();
    settings.setAlwaysOnTop(!wasOnTop);
    window->setFloating(!wasOnTop);
}

// A mono input measured another way is another measurement: it starts anew.
void MeterApp::toggleDualMono()
{
    settings.setDualMono(!settings.dualMono());
    followDualMono();
}

// The meter counts a mono input as the setting says, chosen from the menu or edited in the file.
void MeterApp::followDualMono()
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

void MeterApp::toggleStartAtLogin()
{
    std::string error;
    if (!platform::Autostart::setEnabled(!platform::Autostart::enabled(), error))
        services.alerts->runWarning("Sonvale", error);
}

void MeterApp::toggleRelativeToTarget()
{
    settings.setRelativeToTarget(!settings.relativeToTarget());
    settingsReadAt = -1.0;  // shown at the next tick
}

void MeterApp::toggleDialogue()
{
    settings.setDialogueLoudness(!settings.dialogueLoudness());
    settingsReadAt = -1.0;  // followed at the next tick
}

void MeterApp::toggleWideLoudnessScale()
{
    const bool wide = !settings.wideLoudnessScale();
    settings.setWideLoudnessScale(wide);
    if (content)
        content->scale->setRange(scaleRange(wide));
}

void MeterApp::toggleHistory()
{
    const bool shown = !settings.showHistory();
    settings.setShowHistory(shown);
    if (!content)
        return;
    content->showHistory(shown);
    for (const auto& each : meters)  // drawn at once, not at the next tick
        each->tickHistory(shown);
}

void MeterApp::chooseReportFolder(size_t meter)
{
    FileDialogs::chooseReportFolder(window.get(), settings,
                                    [app = QPointer<MeterApp>(this), one = meters[meter].get()](const QString& folder) {
                                        if (!app)
                                            return;
                                        if (const auto index = app->indexOf(one))
                                            app->saveReportInto(QFile::encodeName(folder), *index);
                                    });
}

void MeterApp::saveReportInto(const QByteArray& folder, size_t meter)
{
    if (meter >= meters.size())
        return;
    QByteArrayList written;
    const QString failure = meters[meter]->saveReport(folder, written);
    if (!failure.isEmpty()) {
        services.alerts->runWarning("Sonvale",
                                    QCoreApplication::translate("MeterApp", "The report could not be saved.\n\n%1")
                                        .arg(failure)
                                        .toStdString());
        return;
    }
    QStringList names;
    for (const QByteArray& path : written)
        names << QFileInfo(QFile::decodeName(path)).fileName();
    // The folder is named as the file system has it, anyone's to choose.
    services.alerts->runSaved(
        QCoreApplication::translate("MeterApp", "Report saved").toStdString(),
        QCoreApplication::translate("MeterApp", "In %1:\n%2")
            .arg(QString::fromStdString(foreignPath(QFile::decodeName(folder).toStdString())), names.join("\n"))
            .toStdString(),
        folder.toStdString());
}

void MeterApp::chooseFilesToAnalyze()
{
    // Measured as if they were dropped on the window.
    FileDialogs::chooseFilesToAnalyze(window.get(), settings, [app = QPointer<MeterApp>(this)](const QStringList& paths) {
        if (app)
            app->analyze(paths);
    });
}

void MeterApp::analyze(const QStringList& paths)
{
    if (!analysis)
        analysis = std::make_unique<AnalysisController>(window.get());
    analysis->analyze(paths, settings.deliveryTarget(), FileAnalysisOptions{settings.dualMono()});
}

void MeterApp::toggleStrip()
{
    // Decided by what is on screen, not by the setting.
    const bool shown = !strip->isVisible();
    settings.setStrip(shown);
    strip->setVisible(shown);
    if (refreshLoop)
        refreshLoop->update();
}

void MeterApp::showWindow()
{
    window->makeKeyAndOrderFront();
    if (refreshLoop)
        refreshLoop->update();
}

void MeterApp::hideApplication()
{
    // The application's windows go; the strip, meant to stay over all apps, and the tray
    // icon's own window stay.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top == window.get() || qobject_cast<QDialog*>(top))
            top->hide();
}

void MeterApp::showAbout()
{
    services.alerts->runAbout(QCoreApplication::translate("MeterApp", "About Sonvale").toStdString(),
                              QCoreApplication::translate(
                                  "MeterApp", "Sonvale %1\nA loudness meter (ITU-R BS.1770 / EBU R128)\nby Quenfold")
                                  .arg(QCoreApplication::applicationVersion())
                                  .toStdString());
}

// ---- The refresh loop -------------------------------------------------------------------

void MeterApp::refresh()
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
        const std::span<const Readings> others = std::span(all).subspan(1);
        changed = strip->refresh(now, DisplayRefresh::windowInterval / 2, readings, others) || changed;
    }

    if (tray) {
        const TrayBadge badge = trayBadge(readings, firstMeter().sources->application());
        tray->show(badge.text, badge.colour, badge.toolTip);
    }
    if (refreshLoop)
        refreshLoop->refreshed(now, changed);
}

// ---- Sources and meters -----------------------------------------------------------------

void MeterApp::showError(const std::string& message)
{
    panel->setSourceName(
        QCoreApplication::translate("SourceController", SourceController::noSource.c_str()).toStdString());
    window->setWindowTitle(QString::fromStdString(windowTitle(firstMeter().sources->application())));
    services.alerts->runWarning("Sonvale", message);
}

void MeterApp::pickSource(const SourceChoice& choice)
{
    settings.setSource(choice);
    firstMeter().sources->startSource(settings.source());
}

void MeterApp::addMeter(const SourceChoice& choice)
{
    if (meters.size() >= mostMeters)
        return;
    auto added = std::make_unique<Meter>(services, settings.dualMono());
    Meter& another = *added;
    // Read at once, not at the next read of the settings: its first tick is judged against it.
    another.target = settings.deliveryTarget();
    // A further meter's failure is told, but its source line is its own panel's alone.
    connect(another.sources.get(), &SourceController::errorOccurred, this,
            [alerts = services.alerts](const std::string& message) { alerts->runWarning("Sonvale", message); });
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

bool MeterApp::removeMeter(size_t index)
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
void MeterApp::showPanelOf(Meter& another)
{
    auto* own = new MeterPanelView;
    own->onReset = [app = QPointer<MeterApp>(this), one = &another] {
        if (app)
            if (const auto index = app->indexOf(one))
                app->resetMeter(*index);
    };
    another.panel = own;
    giveOwnMenu(another);
    connect(another.sources.get(), &SourceController::sourceLineChanged, own,
            [own](const std::string& line) { own->setSourceName(line); });
    content->addPanel(own);
    const int wanted = ContentView::widthFor(meters.size(), window->height());
    if (window->width() < wanted) {
        const QScreen* screen = window->screen();
        const int room = screen ? screen->availableGeometry().width() : wanted;
        window->resize(std::min(wanted, room), window->height());
    }
}

// A meter's own menu, on a right click of its panel, for the meter's state as it opens.
void MeterApp::giveOwnMenu(Meter& one)
{
    auto* own = new MeterOwnMenu(one.panel, [this, &one] {
        const size_t index = indexOf(&one).value_or(meters.size());
        MeterOwnMenu::State state;
        state.inWaveform = wave->followed() == one.engine;
        state.paused = one.paused();
        state.preset = settings.targetPreset(index);
        state.target = settings.target(index);
        state.removable = &one != &firstMeter();  // the first stays
        state.dialogue = settings.dialogueLoudness();
        return state;
    });
    // Each finds the meter anew: the menu may outlive it (removed from the command line).
    const auto on = [this, own, one = &one](void (MeterOwnMenu::*chosen)(), auto command) {
        connect(own, chosen, this, [this, one, command] {
            if (const auto index = indexOf(one))
                command(*index);
        });
    };
    on(&MeterOwnMenu::showInWaveformChosen, [this](size_t index) { showInWaveform(index); });
    on(&MeterOwnMenu::pauseChosen, [this](size_t index) {
        meters[index]->togglePause();
        wakeRefresh();
    });
    on(&MeterOwnMenu::resetChosen, [this](size_t index) { resetMeter(index); });
    on(&MeterOwnMenu::customTargetAsked, [this](size_t index) { chooseCustomTarget(index); });
    on(&MeterOwnMenu::saveReportChosen, [this](size_t index) { chooseReportFolder(index); });
    on(&MeterOwnMenu::removeChosen, [this](size_t index) { removeMeter(index); });
    connect(own, &MeterOwnMenu::targetChosen, this, [this, one = &one](const TargetPreset& preset) {
        if (const auto index = indexOf(one))
            pickTarget(preset, *index);
    });
}

std::optional<size_t> MeterApp::indexOf(const Meter* one) const
{
    for (size_t i = 0; i < meters.size(); ++i)
        if (meters[i].get() == one)
            return i;
    return std::nullopt;
}

void MeterApp::showInWaveform(size_t index)
{
    // Chosen again, the meter gives the waveform back to the first.
    const bool shown = wave->followed() == meters[index]->engine;
    Meter& followed = shown ? firstMeter() : *meters[index];
    wave->follow(followed.engine);
    // The history view is that meter's too.
    historyView->follow(followed.engine);
    for (const auto& each : meters)
        each->history->view = each.get() == &followed ? historyView : nullptr;
    wakeRefresh();
}
