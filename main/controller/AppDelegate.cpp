#include "controller/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cmath>
#include <span>

#include "Views/ForeignText.h"
#include "Views/LoudnessHistoryView.h"
#include "Views/MeterPanelView.h"
#include "Views/TouchBarLoudnessView.h"
#include "Views/WaveformView.h"
#include "capture/AudioSourceList.h"
#include "alarms/AlarmController.h"
#include "analysis/AnalysisController.h"
#include "controller/ContentView.h"
#include "controller/CustomTargetDialog.h"
#include "controller/DisplayRefresh.h"
#include "controller/FileDialogs.h"
#include "controller/MeterMenu.h"
#include "controller/RemoteControl.h"
#include "controller/SourceController.h"
#include "engine/MeterEngine.h"
#include "history/HistoryController.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/Autostart.h"
#include "platform/ui/DefaultsStore.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Window.h"
#include "touchbar/StripController.h"
#include "touchbar/TouchBarManager.h"

using namespace platform;

namespace {

constexpr double settingsReadInterval = 0.25;  // a hand-edited target or unit shows within this
// What the displays show of the engine's measurement, shown against `target` (its loudness,
// tolerance and true-peak ceiling) in the unit chosen, with why nothing is measured where that
// is so; the alarms are marked on them afterwards.
Readings readingsOf(MeterEngine& meter, const DeliveryTarget& target, bool relative, std::string notice)
{
    Readings readings;
    readings.snap = meter.snapshot();
    readings.maxima = meter.maxima();
    readings.target = target.loudness;
    readings.tolerance = target.tolerance;
    readings.ceiling = target.ceiling;
    readings.paused = meter.paused();
    readings.rangeStable = meter.measuredSeconds() >= Readings::stableRangeSeconds;
    readings.relative = relative;
    readings.notice = std::move(notice);
    return readings;
}

}  // namespace

AppDelegate::AppDelegate(Services given)
    : services(std::move(given)), meter(std::make_shared<MeterEngine>()), defaults(*services.defaults),
      settings(defaults), lastTick(services.clock()),
      self(std::make_shared<AppDelegate*>(this))
{
    defaults.onSaveFailed = [alerts = services.alerts](const std::string& message) {
        alerts->runWarning("Sonvale", message);
    };
    meter->setDualMono(settings.dualMono());
    // The controller owns both, so the source controller never outlives what these reach.
    sources = std::make_unique<SourceController>(meter, services.soundServer, services.clock,
                                                 services.systemAudioCapture);
    sources->showSourceLine = [this](const std::string& line) {
        if (panel)
            panel->setSourceName(line);
        if (window)
            window->setWindowTitle(QString::fromStdString(StatusTexts::windowTitle(sources->application())));
    };
    sources->showError = [this](const std::string& message) { showError(message); };
    history = std::make_unique<HistoryController>(meter);
    alarms = std::make_unique<AlarmController>(services.notifications, services.clock);

    remote = std::make_unique<RemoteControl>(meter);
    remote->target = [this] { return settings.target(); };
    remote->ceiling = [this] { return settings.ceiling(); };
    remote->source = [this] { return sources->sourceName(); };
    remote->state = [this] { return meter->paused() ? std::string("paused") : std::string(sources->stateName()); };
    remote->reset = [this] { resetMeter(); };
    remote->reopen = [this] { applicationShouldHandleReopen(false); };
    remote->alarms = [this] { return alarms->activeNames(); };
    remote->alarmsRaised = [this] { return alarms->lastRaised(); };
    remote->saveReport = [this](const QByteArray& folder, QByteArrayList& written) {
        return history->saveReport(folder, settings.deliveryTarget(), sources->sourceName(), alarms->episodes(),
                                   written);
    };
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
    buildStatusItem();
    touchBars = std::make_unique<TouchBarManager>(meter, services.classMethods);
    touchBars->onReset = [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->resetMeter();
    };
    touchBars->onToggle = [weak = weakSelf()] {  // the strip's own button: saved as the menu's is
        if (const auto controller = weak.lock())
            (*controller)->toggleGlobalTouchBar();
    };
    touchBars->onAcknowledge = [weak = weakSelf()] {  // a click on the strip's flashing readout
        if (const auto controller = weak.lock())
            (*controller)->acknowledgeAlarms();
    };
    touchBars->onMoved = [this](const std::string& edge, const std::string& screen) {
        settings.setStripPlace(edge, screen);
    };
    touchBars->placeSystemBar(settings.stripEdge(), settings.stripScreen());
    touchBars->setSystemBarMenu(menus->statusMenu.get());  // the Meter menu, as the tray's
    window->setTouchBar(touchBars->makeTouchBar());
    if (settings.strip())
        touchBars->showSystemBar();
    strip = std::make_unique<StripController>(*touchBars);
    refreshLoop = std::make_unique<DisplayRefresh>(meter, [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->refresh();
    });
    refreshLoop->onScreen = [this] {
        // A window shown but not yet exposed is about to be: it is served already.
        return DisplayRefresh::OnScreen{window->isVisible() && !window->isMinimized(), strip->shown()};
    };
    refreshLoop->setDeliveryInterval = [this](double seconds) { sources->setDeliveryInterval(seconds); };
    startSource();
    listenForOutputChanges();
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
    sources->stop();
    if (touchBars)
        touchBars->hideSystemBar();
}

bool AppDelegate::applicationShouldHandleReopen(bool)
{
    if (window)
        window->makeKeyAndOrderFront();
    return true;
}

void AppDelegate::resetMeter()
{
    meter->reset();
    peaks.reset();
    alarms->reset();
    wakeRefresh();
}

void AppDelegate::acknowledgeAlarms()
{
    alarms->acknowledge();
    wakeRefresh();
}

void AppDelegate::togglePause()
{
    meter->setPaused(!meter->paused());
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
    panel->onClick = [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->resetMeter();
    };
    historyView = new LoudnessHistoryView(meter);
    history->view = historyView;
    content = new ContentView(wave, historyView, panel);
    content->showHistory(settings.showHistory());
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
    commands.toggleHistory = [this] { toggleHistory(); };
    commands.saveReport = [this] { chooseReportFolder(); };
    commands.analyzeFiles = [this] { chooseFilesToAnalyze(); };
    commands.toggleOnTop = [this] { toggleOnTop(); };
    commands.toggleStrip = [this] { toggleGlobalTouchBar(); };
    commands.toggleStartAtLogin = [this] { toggleStartAtLogin(); };
    commands.toggleDualMono = [this] { toggleDualMono(); };
    commands.pickSource = [this](const SourceChoice& choice) { pickSource(choice); };
    commands.pickTarget = [this](const TargetPreset& preset) { pickTarget(preset); };
    commands.customTarget = [this] { chooseCustomTarget(); };
    commands.pickSeconds = [this](double value) { pickSeconds(value); };
    sourceList = std::make_unique<AudioSourceList>(services.soundServer);
    menus = std::make_unique<MeterMenu>(settings, *sourceList, std::move(commands), [this] {
        return MeterMenu::State{meter->paused(), services.systemAudioCapture, touchBars && touchBars->systemBarVisible,
                                platform::Autostart::enabled()};
    });
    menus->build(*window, {wave, historyView});
}

void AppDelegate::buildStatusItem()
{
    statusItem = std::make_unique<StatusItem>();
    statusItem->setFont({12, FontWeight::medium, true});
    statusItem->setTitle("LUFS");
    statusItem->setMenu(menus->statusMenu.get());
    statusItem->onClick = [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->showWindow();
    };
}

void AppDelegate::pickTarget(const TargetPreset& preset)
{
    settings.setTarget(preset);
    settingsReadAt = -1.0;  // shown at the next tick
}

void AppDelegate::chooseCustomTarget()
{
    auto* dialog = new CustomTargetDialog(window.get(), settings.target(), settings.customCeiling(),
                                          [weak = weakSelf()](double loudness, double ceiling) {
                                              if (const auto controller = weak.lock()) {
                                                  (*controller)->settings.setCustomTarget(loudness, ceiling);
                                                  (*controller)->settingsReadAt = -1.0;  // shown at the next tick
                                              }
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
    if (settings.dualMono() == meter->dualMono())
        return;
    meter->setDualMono(settings.dualMono());
    resetMeter();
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

void AppDelegate::toggleHistory()
{
    const bool shown = !settings.showHistory();
    settings.setShowHistory(shown);
    if (!content)
        return;
    content->showHistory(shown);
    history->tick(shownTarget, shown);  // drawn at once, not at the next tick
}

void AppDelegate::chooseReportFolder()
{
    FileDialogs::chooseReportFolder(window.get(), settings, [weak = weakSelf()](const QString& folder) {
        if (const auto controller = weak.lock())
            (*controller)->saveReportInto(QFile::encodeName(folder));
    });
}

void AppDelegate::saveReportInto(const QByteArray& folder)
{
    QByteArrayList written;
    const QString failure =
        history->saveReport(folder, settings.deliveryTarget(), sources->sourceName(), alarms->episodes(), written);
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

void AppDelegate::toggleGlobalTouchBar()
{
    // Decided by what is on screen, not by the setting.
    if (touchBars->systemBarVisible) {
        settings.setStrip(false);
        touchBars->hideSystemBar();
    } else {
        settings.setStrip(true);
        touchBars->showSystemBar();
    }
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
    sources->tick(now);

    peaks.update(meter->takeChannelPeaks(), elapsed);
    if (now - settingsReadAt >= settingsReadInterval || settingsReadAt < 0.0) {
        shownTarget = settings.deliveryTarget();  // the store is not read sixty times a second
        shownRelative = settings.relativeToTarget();
        shownAlarms = settings.alarms();
        followDualMono();
        settingsReadAt = now;
        // Storage for the next hour of measurement is made here, off the audio thread, and as
        // seldom as the settings are read.
        meter->reserveStorage();
    }
    Readings readings = readingsOf(*meter, shownTarget, shownRelative, sources->notice());
    readings.outage = sources->outage();
    readings.source = sources->sourceTitle();
    readings.truePeak = meter->takeTruePeak();
    alarms->refresh(readings, now, shownAlarms);

    // Each view repaints only what changed. The history, when shown, moves with time.
    const bool windowShown = window && window->isOnScreen();
    const bool historyShown = content && content->showsHistory();
    // A flash going on or off is drawn at whatever pace the refresh has: twice a second needs
    // no more than the resting pace, so it keeps nothing awake; the true peak of the moment is
    // shown only through the alarms.
    shownReadings.flashLit = readings.flashLit;
    shownReadings.truePeak = readings.truePeak;
    bool changed = !(readings == shownReadings) || !(peaks == shownPeaks) || (windowShown && historyShown);
    shownReadings = readings;
    shownPeaks = peaks;
    history->tick(shownTarget, windowShown && historyShown);
    if (windowShown) {
        if (!historyShown)
            changed = wave->refresh() || changed;
        showChannels();
        panel->setReadings(readings, std::span<const double>(peaks.levels.data(), peaks.count));
    }

    // Half a window tick early still counts, so a 60 Hz refresh serves the strip every other tick.
    if (strip)
        changed = strip->refresh(now, DisplayRefresh::windowInterval / 2, readings) || changed;

    if (statusItem)
        statusTexts.show(readings, *statusItem, sources->application());
    if (refreshLoop)
        refreshLoop->refreshed(now, changed);
}

// The panel's bars stand for the channels metered, by their labels.
void AppDelegate::showChannels()
{
    const ChannelLayout layout = meter->layout();
    if (layout.channels() == shownChannels)
        return;
    shownChannels = layout.channels();
    std::vector<std::string> labels;
    for (size_t c = 0; c < layout.size(); ++c)
        labels.push_back(layout.label(c));
    panel->setChannels(std::move(labels));
}

// ---- Sources ----------------------------------------------------------------------------

void AppDelegate::startSource()
{
    sources->startSource(settings.source());
}

void AppDelegate::showError(const std::string& message)
{
    panel->setSourceName(SourceController::noSource);
    window->setWindowTitle(QString::fromStdString(StatusTexts::windowTitle(sources->application())));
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
