#include "controller/AppDelegate.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QString>

#include <algorithm>
#include <cmath>

#include "Views/LoudnessHistoryView.h"
#include "Views/MeterPanelView.h"
#include "Views/TouchBarLoudnessView.h"
#include "Views/WaveformView.h"
#include "capture/ApplicationSource.h"
#include "capture/CA.h"
#include "capture/MeterAudioSource.h"
#include "capture/PlayingApplications.h"
#include "analysis/AnalysisController.h"
#include "controller/ContentView.h"
#include "controller/QuietRefresh.h"
#include "controller/RemoteControl.h"
#include "controller/SourceController.h"
#include "engine/MeterEngine.h"
#include "history/HistoryController.h"
#include "platform/audio/AudioHardware.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/Autostart.h"
#include "platform/ui/DefaultsStore.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/RepeatingTimer.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/Window.h"
#include "touchbar/TouchBarManager.h"

using namespace platform;

namespace {

// The refresh runs as fast as what is on screen needs: the window's waveform and bars move
// smoothly at 60 Hz, the strip at 30 Hz; the tray's reading and the source's watchdog are
// content with four times a second.
constexpr double windowInterval = 1.0 / 60.0;
constexpr double stripInterval = 1.0 / 30.0;
constexpr double trayInterval = 0.25;
constexpr double promptDelivery = MeterAudioSource::startingDelivery;
constexpr double stripDelivery = 0.03;
constexpr double relaxedDelivery = 0.1;
constexpr double settingsReadInterval = 0.25;  // a hand-edited target or unit shows within this
constexpr double peakFallPerSecond = 24.0;

double toDecibels(float peak)
{
    return peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -100.0;
}

// A louder peak takes over at once; otherwise the hold falls until it meets the level.
double hold(double held, double level, double fall)
{
    return level <= held - fall ? held - fall : level;
}

// What the displays show of the engine's measurement, shown against `target` in the unit chosen.
Readings readingsOf(MeterEngine& meter, double target, bool relative)
{
    return {meter.snapshot(), meter.maxima(), target, meter.paused(),
            meter.measuredSeconds() >= Readings::stableRangeSeconds, relative};
}

}  // namespace

AppDelegate::AppDelegate()
    : meter(std::make_shared<MeterEngine>()), defaults(DefaultsStore::standard()), lastTick(mediaTime()),
      self(std::make_shared<AppDelegate*>(this))
{
    defaults.onSaveFailed = [](const std::string& message) { AlertPresenter::shared().runWarning("Sonvale", message); };
    // The controller owns both, so the source controller never outlives what these reach.
    sources = std::make_unique<SourceController>(meter, defaults);
    sources->showSourceLine = [this](const std::string& line) {
        sourceLine = line;
        if (panel)
            panel->setSourceName(line);
        if (window)
            window->setWindowTitle(QString::fromStdString(StatusTexts::windowTitle(sources->application())));
    };
    sources->showError = [this](const std::string& message) { showError(message); };
    history = std::make_unique<HistoryController>(meter);

    remote = std::make_unique<RemoteControl>(meter);
    remote->target = [this] { return target(); };
    remote->source = [this] { return sourceLine; };
    remote->reset = [this] { resetMeter(); };
    remote->reopen = [this] { applicationShouldHandleReopen(false); };
    remote->saveReport = [this](const QByteArray& folder, QByteArrayList& written) {
        return history->saveReport(folder, target(), sourceLine, written);
    };
}

QByteArray AppDelegate::answerRequest(const QByteArray& request)
{
    return remote->answer(request);
}

AppDelegate::~AppDelegate() = default;

// ---- Settings -------------------------------------------------------------------------

namespace {

// A hand-edited value out of range shows as the nearest sensible one; the file keeps what the
// user wrote until they choose something.
double sensible(std::optional<double> stored, double fallback, double lowest, double highest)
{
    if (!stored || !std::isfinite(*stored))
        return fallback;
    return std::clamp(*stored, lowest, highest);
}

}  // namespace

double AppDelegate::target()
{
    // From the meter's floor to full scale.
    return sensible(defaults.number("target"), -14.0, -70.0, 0.0);
}

double AppDelegate::seconds()
{
    return sensible(defaults.number("seconds"), 4.0, windowSeconds.front(), windowSeconds.back());
}

bool AppDelegate::alwaysOnTop()
{
    return defaults.boolean("onTop").value_or(true);
}

bool AppDelegate::globalTouchBar()
{
    return defaults.boolean("globalTouchBar").value_or(true);
}

bool AppDelegate::relativeToTarget()
{
    return defaults.boolean("relativeToTarget").value_or(false);
}

bool AppDelegate::showHistory()
{
    return defaults.boolean("showHistory").value_or(false);
}

// ---- Start-up and shut-down -------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching()
{
    buildWindow();
    buildMainMenu();
    buildStatusItem();
    touchBars = std::make_unique<TouchBarManager>(meter);
    touchBars->onReset = [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->resetMeter();
    };
    window->setTouchBar(touchBars->makeTouchBar());
    if (globalTouchBar())
        touchBars->showSystemBar();
    quiet = std::make_unique<QuietRefresh>(meter, [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->refresh();  // sound after a rest: shown at once, and at full rate
    });
    startSource();
    listenForOutputChanges();
    timer = std::make_unique<RepeatingTimer>(refreshInterval(), [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->refresh();
    });
    timer->start();
    window->onShownChanged = [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->updateRefreshRate();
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
    peakL = -100.0;
    peakR = -100.0;
    wakeRefresh();
}

void AppDelegate::togglePause()
{
    meter->setPaused(!meter->paused());
    wakeRefresh();
}

void AppDelegate::wakeRefresh()
{
    if (!quiet || !quiet->resting())
        return;
    quiet->stir(mediaTime());
    updateRefreshRate();
}

// ---- The window -----------------------------------------------------------------------

void AppDelegate::buildWindow()
{
    wave = new WaveformView(meter, false);
    wave->seconds = seconds();
    panel = new MeterPanelView;
    panel->onClick = [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->resetMeter();
    };
    historyView = new LoudnessHistoryView(meter);
    history->view = historyView;
    content = new ContentView(wave, historyView, panel);
    content->showHistory(showHistory());
    content->onFilesDropped = [this](const QStringList& paths) {
        if (!analysis)
            analysis = std::make_unique<AnalysisController>();
        analysis->analyze(paths, target());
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
    window->setFloating(alwaysOnTop());
    window->setFrameAutosaveName("SonvaleMain");
    if (!window->restoreFrame())
        window->center();
    if (!startsHidden)
        window->makeKeyAndOrderFront();
}

// ---- Menus and the status item ------------------------------------------------------------

const std::vector<std::pair<std::string, double>> AppDelegate::targets = {
    {"Spotify / YouTube / Tidal  (-14)", -14.0},
    {"Apple Music  (-16)", -16.0},
    {"Podcast  (-16)", -16.01},  // never checked together with Apple Music
    {"Broadcast EBU R128  (-23)", -23.0},
    {"Loud master / Club  (-9)", -9.0},
};

const std::vector<double> AppDelegate::windowSeconds = {2, 4, 8, 15, 30};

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

}  // namespace

void AppDelegate::addApplicationItems(QMenu* menu)
{
    addItem(menu, "About Sonvale", [this] { orderFrontAboutPanel(); });
    menu->addSeparator();
    addItem(menu, "Hide Sonvale", [this] { hideApplication(); }, "h");
    addItem(menu, "Quit Sonvale", [this] { terminate(); }, "q");
}

void AppDelegate::addWindowItems(QMenu* menu)
{
    addItem(menu, "Show Meter Window", [this] { showWindow(); }, "1");
    addItem(menu, "Minimize", [this] { window->showMinimized(); }, "m");
    addItem(menu, "Close", [this] { window->close(); }, "w");
}

void AppDelegate::addMeterMenu(QMenu* menu)
{
    QObject::connect(menu, &QMenu::aboutToShow, &context, [this, menu] { menuNeedsUpdate(menu); });
}

void AppDelegate::buildMainMenu()
{
    mainMenu = std::make_unique<QMenuBar>(nullptr);
    QMenu* application = mainMenu->addMenu("Sonvale");
    addApplicationItems(application);
    meterMenu = mainMenu->addMenu("Meter");
    addMeterMenu(meterMenu);
    QMenu* windowMenu = mainMenu->addMenu("Window");
    addWindowItems(windowMenu);

    // Desktops without a global menu reach every command from the waveform's right click.
    contextMenu = std::make_unique<QMenu>();
    addApplicationItems(contextMenu->addMenu("Sonvale"));
    addMeterMenu(contextMenu->addMenu("Meter"));
    addWindowItems(contextMenu->addMenu("Window"));
    for (QWidget* left : {static_cast<QWidget*>(wave), static_cast<QWidget*>(historyView)}) {
        left->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(left, &QWidget::customContextMenuRequested, &context,
                         [this, left](const QPoint& at) { contextMenu->popup(left->mapToGlobal(at)); });
    }

    // The main menu's key equivalents work while the window has the focus (a global menu
    // bar is not the window's, and the context menu's copies only work while it is open).
    for (QMenu* menu : {application, windowMenu}) {
        for (QAction* item : menu->actions()) {
            if (item->shortcut().isEmpty())
                continue;
            item->setShortcutContext(Qt::WindowShortcut);
            window->addAction(item);
        }
    }
    // The reset and pause items live in the Meter menu, which is made anew at every opening.
    const std::pair<const char*, void (AppDelegate::*)()> meterKeys[] = {
        {"Ctrl+R", &AppDelegate::resetMeter},
        {"Ctrl+P", &AppDelegate::togglePause},
        {"Ctrl+G", &AppDelegate::toggleHistory},
        {"Ctrl+S", &AppDelegate::chooseReportFolder},
    };
    for (const auto& [key, method] : meterKeys) {
        auto* item = new QAction(window.get());
        item->setShortcut(QKeySequence(key));
        item->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(item, &QAction::triggered, &context, [this, method] { (this->*method)(); });
        window->addAction(item);
    }
}

void AppDelegate::buildStatusItem()
{
    statusItem = std::make_unique<StatusItem>();
    statusItem->setFont({12, FontWeight::medium, true});
    statusItem->setTitle("LUFS");
    statusMenu = std::make_unique<QMenu>();
    addMeterMenu(statusMenu.get());
    statusItem->setMenu(statusMenu.get());
    statusItem->onClick = [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->showWindow();
    };
}

void AppDelegate::menuNeedsUpdate(QMenu* menu)
{
    menu->clear();
    fillMeterMenu(menu);
}

void AppDelegate::fillMeterMenu(QMenu* menu)
{
    // An item for the controller: checked when `state` holds, with a represented object.
    auto add = [](const QString& title, std::function<void(QAction*)> action, const QString& key, bool state,
                  const QVariant& object, QMenu* to) {
        QAction* item = addItem(to, title, nullptr, key);
        QObject::connect(item, &QAction::triggered, to, [item, action = std::move(action)] { action(item); });
        item->setCheckable(state);
        item->setChecked(state);
        item->setData(object);
        return item;
    };

    add("Reset Integrated / Peak", [this](QAction*) { resetMeter(); }, "r", false, {}, menu);
    add(meter->paused() ? "Continue Measurement" : "Pause Measurement", [this](QAction*) { togglePause(); }, "p",
        false, {}, menu);
    menu->addSeparator();

    const std::string setting = defaults.string("source").value_or("system");
    auto pick = [this](QAction* item) { pickSource(item->data()); };
    QMenu* sources = new QMenu("Audio Source", menu);
    if (systemAudioTapAvailable()) {
        add("System Audio — all apps (recommended)", pick, {}, setting == "system", QString("system"), sources);
    } else {
        sources->addAction("System Audio — not offered by this sound server")->setEnabled(false);
    }
    sources->addSeparator();
    sources->addAction("Input devices (microphones, interfaces, monitors)")->setEnabled(false);
    for (const CA::InputDevice& device : CA::inputDevices()) {
        const std::string value = "device:" + device.uid;
        add(QString::fromStdString("   " + device.name), pick, {}, setting == value, QString::fromStdString(value),
            sources);
    }
    sources->addSeparator();
    sources->addAction("Applications (playing now)")->setEnabled(false);
    const std::vector<PlayingApplication> applications =
        playingApplications(CA::playbackStreams(), ApplicationSource::applicationIn(setting).value_or(""));
    for (const PlayingApplication& application : applications) {
        const std::string value = ApplicationSource::setting(application.name);
        add(QString::fromStdString("   " + application.title), pick, {}, setting == value,
            QString::fromStdString(value), sources);
    }
    if (applications.empty())
        sources->addAction("   None playing now")->setEnabled(false);
    menu->addMenu(sources);

    QMenu* presets = new QMenu("Loudness Target", menu);
    const double currentTarget = target();
    for (const auto& [name, value] : targets)
        add(QString::fromStdString(name), [this](QAction* item) { pickTarget(item->data()); }, {},
            std::fabs(currentTarget - value) < 0.001, value, presets);
    menu->addMenu(presets);
    add("Show Loudness Relative to Target", [this](QAction*) { toggleRelativeToTarget(); }, {}, relativeToTarget(), {},
        menu)
        ->setCheckable(true);
    add("Show History", [this](QAction*) { toggleHistory(); }, "g", showHistory(), {}, menu)->setCheckable(true);
    add("Save Report\u2026", [this](QAction*) { chooseReportFolder(); }, "s", false, {}, menu);
    add("Analyze File\u2026", [this](QAction*) { chooseFilesToAnalyze(); }, {}, false, {}, menu);

    QMenu* lengths = new QMenu("Waveform Length", menu);
    const double currentSeconds = seconds();
    for (double value : windowSeconds)
        add(QString::number(static_cast<int>(value)) + " seconds", [this](QAction* item) { pickSeconds(item->data()); },
            {}, currentSeconds == value, value, lengths);
    menu->addMenu(lengths);
    menu->addSeparator();

    add("Always on Top", [this](QAction*) { toggleOnTop(); }, {}, alwaysOnTop(), {}, menu);
    add("Meter Strip over All Apps", [this](QAction*) { toggleGlobalTouchBar(); }, {},
        globalTouchBar() && touchBars && touchBars->systemBarVisible, {}, menu);
    add("Show Meter Window", [this](QAction*) { showWindow(); }, {}, false, {}, menu);
    add("Start at Login", [this](QAction*) { toggleStartAtLogin(); }, {}, platform::Autostart::enabled(), {}, menu)
        ->setCheckable(true);
    menu->addSeparator();
    addItem(menu, "Quit Sonvale", [this] { terminate(); }, "q");
}

void AppDelegate::pickTarget(const QVariant& representedObject)
{
    if (representedObject.typeId() != QMetaType::Double)
        return;
    defaults.setObject("target", representedObject.toDouble());
    settingsReadAt = -1.0;  // shown at the next tick
}

void AppDelegate::pickSeconds(const QVariant& representedObject)
{
    if (representedObject.typeId() != QMetaType::Double)
        return;
    defaults.setObject("seconds", representedObject.toDouble());
    wave->seconds = seconds();
}

void AppDelegate::toggleOnTop()
{
    const bool wasOnTop = alwaysOnTop();
    defaults.setBool("onTop", !wasOnTop);
    window->setFloating(!wasOnTop);
}

void AppDelegate::toggleStartAtLogin()
{
    std::string error;
    if (!platform::Autostart::setEnabled(!platform::Autostart::enabled(), error))
        AlertPresenter::shared().runWarning("Sonvale", error);
}

void AppDelegate::toggleRelativeToTarget()
{
    defaults.setBool("relativeToTarget", !relativeToTarget());
    settingsReadAt = -1.0;  // shown at the next tick
}

void AppDelegate::toggleHistory()
{
    const bool shown = !showHistory();
    defaults.setBool("showHistory", shown);
    if (!content)
        return;
    content->showHistory(shown);
    history->tick(shownTarget, shown);  // drawn at once, not at the next tick
}

void AppDelegate::chooseReportFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(window.get(), "Save Report");
    if (folder.isEmpty())
        return;  // cancelled
    QByteArrayList written;
    const QString failure = history->saveReport(QFile::encodeName(folder), target(), sourceLine, written);
    if (!failure.isEmpty())
        AlertPresenter::shared().runWarning("Sonvale", "The report could not be saved.\n\n" + failure.toStdString());
}

void AppDelegate::chooseFilesToAnalyze()
{
    const QStringList paths = QFileDialog::getOpenFileNames(window.get(), "Analyze File");
    if (!paths.isEmpty() && content)
        content->onFilesDropped(paths);  // as if they were dropped on the window
}

void AppDelegate::toggleGlobalTouchBar()
{
    // Decided by what is on screen, not by the setting.
    if (touchBars->systemBarVisible) {
        defaults.setBool("globalTouchBar", false);
        touchBars->hideSystemBar();
    } else {
        defaults.setBool("globalTouchBar", true);
        touchBars->showSystemBar();
    }
    updateRefreshRate();
}

void AppDelegate::showWindow()
{
    window->makeKeyAndOrderFront();
    updateRefreshRate();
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
    AlertPresenter::shared().runAbout("About Sonvale", "Sonvale " + QCoreApplication::applicationVersion().toStdString() +
                                                          "\nA loudness meter (ITU-R BS.1770 / EBU R128)\nby Quenfold");
}

void AppDelegate::terminate()
{
    QCoreApplication::quit();
}

// ---- The refresh loop -------------------------------------------------------------------

void AppDelegate::refresh()
{
    const double now = mediaTime();
    const double elapsed = now - lastTick;
    lastTick = now;
    sources->tick(now);

    const auto [left, right] = meter->takePeaks();
    const double fall = peakFallPerSecond * elapsed;
    peakL = hold(peakL, toDecibels(left), fall);
    peakR = hold(peakR, toDecibels(right), fall);
    if (now - settingsReadAt >= settingsReadInterval || settingsReadAt < 0.0) {
        shownTarget = target();  // the store is not read sixty times a second
        shownRelative = relativeToTarget();
        settingsReadAt = now;
        // Storage for the next hour of measurement is made here, off the audio thread, and as
        // seldom as the settings are read.
        meter->reserveStorage();
    }
    const Readings readings = readingsOf(*meter, shownTarget, shownRelative);

    // Each view repaints only what changed. The history, when shown, moves with time.
    const bool windowShown = window && window->isOnScreen();
    const bool historyShown = content && content->showsHistory();
    bool changed = !(readings == shownReadings) || peakL != shownPeakL || peakR != shownPeakR ||
                   (windowShown && historyShown);
    shownReadings = readings;
    shownPeakL = peakL;
    shownPeakR = peakR;
    history->tick(shownTarget, windowShown && historyShown);
    if (windowShown) {
        if (!historyShown)
            changed = wave->refresh() || changed;
        panel->setReadings(readings, peakL, peakR);
    }

    // Half a window tick early still counts, so a 60 Hz refresh serves the strip every other tick.
    if (touchBars && now - stripRefreshedAt >= stripInterval - windowInterval / 2) {
        stripRefreshedAt = now;
        for (const auto& view : touchBars->waveViews) {
            if (!view->isVisible())
                continue;  // not on screen
            view->seconds = touchBars->seconds;
            changed = view->refresh() || changed;
        }
        for (const auto& view : touchBars->loudViews)
            if (view->isVisible())
                view->setReadings(readings);
    }

    if (statusItem)
        statusTexts.show(readings, *statusItem, sources->application());
    if (quiet)
        quiet->refreshed(now, changed);
    updateRefreshRate();
}

bool AppDelegate::stripShown() const
{
    if (!touchBars)
        return false;
    for (const auto& view : touchBars->waveViews)
        if (view->isVisible())
            return true;
    for (const auto& view : touchBars->loudViews)
        if (view->isVisible())
            return true;
    return false;
}

double AppDelegate::refreshInterval() const
{
    // A window shown but not yet exposed is about to be: it is served already.
    if (window && window->isVisible() && !window->isMinimized())
        return windowInterval;
    return stripShown() ? stripInterval : trayInterval;
}

void AppDelegate::updateRefreshRate()
{
    const double interval = refreshInterval();
    if (timer)
        timer->setInterval(quiet && quiet->resting() ? std::max(interval, trayInterval) : interval);
    // Audio comes in hundredths of a second while the window shows it, in time for each of the
    // strip's frames while only the strip does, and a tenth of a second at a time for the tray
    // alone: the capture wakes as seldom as what is on screen allows.
    sources->setDeliveryInterval(interval <= windowInterval ? promptDelivery
                                 : interval <= stripInterval ? stripDelivery
                                                             : relaxedDelivery);
}

// ---- Sources ----------------------------------------------------------------------------

void AppDelegate::startSource()
{
    sources->startSource();
}

void AppDelegate::showError(const std::string& message)
{
    panel->setSourceName(SourceController::noSource);
    window->setWindowTitle(QString::fromStdString(StatusTexts::windowTitle(sources->application())));
    AlertPresenter::shared().runWarning("Sonvale", message);
}

void AppDelegate::listenForOutputChanges()
{
    sources->listenForChanges();
}

void AppDelegate::pickSource(const QVariant& representedObject)
{
    if (representedObject.typeId() != QMetaType::QString)
        return;
    defaults.setObject("source", representedObject.toString().toStdString());
    startSource();
}
