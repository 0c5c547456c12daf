#include "controller/AppDelegate.h"

#include <QString>

#include <cmath>

#include "Views/MeterPanelView.h"
#include "Views/NumberFormatting.h"
#include "Views/TouchBarLoudnessView.h"
#include "Views/WaveformView.h"
#include "capture/CA.h"
#include "capture/InputDeviceSource.h"
#include "capture/SystemTapSource.h"
#include "controller/ContentView.h"
#include "engine/MeterEngine.h"
#include "platform/audio/AudioHardware.h"
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/DefaultsStore.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/RepeatingTimer.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/SystemServices.h"
#include "platform/ui/Window.h"
#include "touchbar/TouchBarManager.h"

using namespace platform;

namespace {

constexpr double refreshInterval = 1.0 / 60.0;
constexpr double peakFallPerSecond = 24.0;
constexpr double outputChangeDelay = 0.3;

const std::string systemSourceName = "System audio (all apps)";

double toDecibels(float peak)
{
    return peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : -100.0;
}

// A louder peak takes over at once; otherwise the hold falls until it meets the level.
double hold(double held, double level, double fall)
{
    return level <= held - fall ? held - fall : level;
}

}  // namespace

AppDelegate::AppDelegate()
    : meter(std::make_shared<MeterEngine>()), defaults(DefaultsStore::standard()), lastTick(mediaTime()),
      self(std::make_shared<AppDelegate*>(this))
{
}

AppDelegate::~AppDelegate() = default;

// ---- Settings -------------------------------------------------------------------------

double AppDelegate::target()
{
    return defaults.number("target").value_or(-14.0);
}

double AppDelegate::seconds()
{
    return defaults.number("seconds").value_or(4.0);
}

bool AppDelegate::alwaysOnTop()
{
    return defaults.boolean("onTop").value_or(true);
}

bool AppDelegate::globalTouchBar()
{
    return defaults.boolean("globalTouchBar").value_or(true);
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
    startSource();
    listenForOutputChanges();
    timer = std::make_unique<RepeatingTimer>(refreshInterval, [weak = weakSelf()] {
        if (const auto controller = weak.lock())
            (*controller)->refresh();
    });
    timer->start();
    window->activateWindow();
}

void AppDelegate::applicationWillTerminate()
{
    if (source)
        source->stop();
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
    content = new ContentView(wave, panel);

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
    window->makeKeyAndOrderFront();
}

void AppDelegate::buildMainMenu() {}

void AppDelegate::buildStatusItem() {}

// ---- The refresh loop -------------------------------------------------------------------

void AppDelegate::refresh()
{
    const double now = mediaTime();
    const double elapsed = now - lastTick;
    lastTick = now;
    tick += 1;

    const LoudnessSnapshot snap = meter->snapshot();
    const auto [left, right] = meter->takePeaks();
    const double fall = peakFallPerSecond * elapsed;
    peakL = hold(peakL, toDecibels(left), fall);
    peakR = hold(peakR, toDecibels(right), fall);

    if (window && window->isOnScreen()) {
        wave->update();
        panel->snap = snap;
        panel->target = target();
        panel->peakL = peakL;
        panel->peakR = peakR;
        panel->update();
    }

    if (touchBars && tick % 2 == 0) {
        const double currentTarget = target();
        for (const auto& view : touchBars->waveViews) {
            if (!view->isVisible())
                continue;  // not on screen
            view->seconds = touchBars->seconds;
            view->update();
        }
        for (const auto& view : touchBars->loudViews) {
            if (!view->isVisible())
                continue;
            view->snap = snap;
            view->target = currentTarget;
            view->update();
        }
    }

    if (statusItem && tick % 15 == 0) {
        const bool measured = std::isfinite(snap.integrated) && snap.integrated > -70.0;
        statusItem->setTitle(measured ? fmtLU(snap.integrated, 1) + " LUFS" : "\u2013 LUFS");
    }
}

// ---- Sources ----------------------------------------------------------------------------

void AppDelegate::startSource()
{
    if (source)
        source->stop();
    source.reset();
    meter->reset();

    const std::string setting = defaults.string("source").value_or("system");
    if (setting == "system") {
        if (systemAudioTapAvailable()) {
            auto tap = std::make_unique<SystemTapSource>();
            try {
                tap->start(meter);
            } catch (const std::exception& error) {
                showError(std::string("Could not capture system audio: ") + error.what() +
                          "\n\nAllow Sonvale under System Settings → Privacy & Security → Screen & System Audio "
                          "Recording (System Audio Recording Only), or choose an input device in Audio Source.");
                return;
            }
            source = std::move(tap);
            panel->sourceName = systemSourceName;
            return;
        }
        // Without a system-wide capture, a loopback device stands in for it.
        for (const CA::InputDevice& device : CA::inputDevices()) {
            const QString name = QString::fromStdString(device.name);
            if (name.contains("blackhole", Qt::CaseInsensitive) || name.contains("loopback", Qt::CaseInsensitive)) {
                startDevice(device.uid);
                return;
            }
        }
        showError("System-wide capture needs macOS 14.2 or newer.\n\nOn this Mac, install a free loopback driver "
                  "such as BlackHole, send your DAW/system output to it (Multi-Output Device in Audio MIDI Setup), "
                  "then pick it in Audio Source.");
        return;
    }
    if (setting.rfind("device:", 0) == 0)
        startDevice(setting.substr(7));
    // Any other value starts nothing and says nothing.
}

void AppDelegate::startDevice(const std::string& uid)
{
    for (const CA::InputDevice& device : CA::inputDevices()) {
        if (device.uid != uid)
            continue;
        auto input = std::make_unique<InputDeviceSource>(device.id);
        try {
            input->start(meter);
        } catch (const std::exception& error) {
            showError("Could not open " + device.name + ": " + error.what());
            return;
        }
        source = std::move(input);
        panel->sourceName = device.name;
        return;
    }
    showError("Audio device not found. Pick another one in Audio Source.");
}

void AppDelegate::showError(const std::string& message)
{
    panel->sourceName = "No audio source";
    AlertPresenter::shared().runWarning("Sonvale", message);
}

void AppDelegate::listenForOutputChanges()
{
    const AudioObjectPropertyAddress address{kAudioHardwarePropertyDefaultOutputDevice,
                                             kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain};
    // Every change schedules its own restart; the tap is bound to the output it started on.
    AudioHardware::shared().addPropertyListener(
        kAudioObjectSystemObject, address,
        [weak = weakSelf()] {
            const auto controller = weak.lock();
            if (!controller || (*controller)->defaults.string("source").value_or("system") != "system")
                return;
            MainQueue::asyncAfter(outputChangeDelay, [weak] {
                if (const auto alive = weak.lock())
                    (*alive)->startSource();
            });
        },
        outputListener);
}

void AppDelegate::pickSource(const QVariant& representedObject)
{
    if (representedObject.typeId() != QMetaType::QString)
        return;
    defaults.setObject("source", representedObject.toString().toStdString());
    startSource();
}
