#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "Views/AnalysisView.h"
#include "Views/ColourScales.h"
#include "Views/LoudnessHistoryView.h"
#include "Views/LoudnessScaleView.h"
#include "analysis/AnalysisController.h"
#include "Views/MeterPanelView.h"
#include "Views/NumberFormatting.h"
#include "Views/WaveformView.h"
#include "controller/AppDelegate.h"
#include "controller/DisplayRefresh.h"
#include "controller/Meter.h"
#include "controller/MeterMenu.h"
#include "controller/SourceController.h"
#include "controller/ContentView.h"
#include "engine/MeterEngine.h"
#include "platform/desktop/AlertPresenter.h"
#include "platform/desktop/Autostart.h"
#include "platform/files/SettingsStore.h"
#include "platform/eventloop/RepeatingTimer.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/SystemServices.h"
#include "platform/desktop/Window.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "support/MenuTitles.h"
#include "support/RecordingAlerts.h"
#include "support/RecordingCanvas.h"
#include "support/ScopedTimeZone.h"
#include "strip/StripReadout.h"
#include "strip/StripWindow.h"
#include "tray/TrayBadge.h"

using namespace platform;

namespace {

// Negated, this is the integrated loudness before anything has been measured and after a reset.
constexpr double inf = std::numeric_limits<double>::infinity();

// The part in brackets is the server's own text, which the test puts into recordError. The rest is
// composed by the application.
const std::string systemMessage =
    "Could not capture system audio: Start recording system audio failed: the device is gone or cannot be recorded "
    "(No such entity)"
    "\n\nCheck that a PulseAudio or PipeWire sound server is running (\"pactl info\" answers in a terminal) and that "
    "it has an output device, or choose an input device in Audio Source.";
const std::string olderSystemMessage =
    "This sound server offers no capture of everything the computer plays.\n\nChoose the monitor of your output "
    "(\"Monitor of …\") or another input device in Audio Source.";
const std::string notFoundMessage = "Audio device not found. Pick another one in Audio Source.";

class App : public FakeDesktop {
public:
    // Recordings of an output's monitor asked for so far.
    int monitorRecordings() const
    {
        // rfind with position 0 is a test for a prefix. Ended recordings still count, because
        // their "end monitor" entries are separate lines of the log; compare the count before and
        // after a step, not with the number of live streams.
        return static_cast<int>(std::count_if(soundServer->calls.begin(), soundServer->calls.end(),
                                              [](const std::string& call) { return call.rfind("record monitor", 0) == 0; }));
    }

    // A refresh, then what it posted to the capture thread (the silence fed while nothing
    // arrives), as the thread would run it a moment later.
    void tickAfter(double seconds)
    {
        // The clock moves first, so the refresh sees all of `seconds` as elapsed since the last
        // one.
        now += seconds;
        app->refresh();
        soundServer->runPosted();
    }

    // The launched meter with its tray icon, the strip and the window on screen; the strip's readout.
    StripReadout& showEveryDisplay()
    {
        StripReadout& readout = app->strip->readout();
        app->strip->show();
        EXPECT_TRUE(runEventsUntil([&] { return app->window->isOnScreen(); }, 2.0));
        return readout;
    }

    // `seconds` of a 997 Hz tone at `amplitude`, straight into the engine.
    void play(double seconds, double amplitude)
    {
        // Audio time is counted in samples at 48000 Hz, and the fake clock does not move:
        // play(1.0, ...) adds one measured second while the displays stay as they are until the
        // next tick. Rounding keeps lengths such as 29.9 s exact instead of losing a sample to
        // truncation.
        std::vector<float> tone(static_cast<size_t>(std::lround(seconds * 48000)));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * 997 * static_cast<double>(i) / 48000));
        // The same samples go to both channels. A 997 Hz sine in both reads about as many LUFS as
        // its peak has dBFS, so amplitude 0.2 gives 20 * log10(0.2), about -14.0 LUFS. Many
        // expectations below rest on this.
        app->meter->process(tone.data(), tone.data(), 1, static_cast<int64_t>(tone.size()));
    }

    // The texts the panel draws now.
    std::vector<std::string> panelTexts() const
    {
        // The panel is drawn into a recording canvas at its size in the default window, so the
        // texts can be read without waiting for a repaint.
        RecordingCanvas canvas;
        app->panel->draw(canvas, 200, 230);
        std::vector<std::string> texts;
        for (const auto& call : canvas.texts())
            texts.push_back(call.text);
        return texts;
    }
    bool panelShows(const std::string& text) const
    {
        // A text must match as a whole. "LUFS" therefore means the unit drawn by itself and is not
        // found inside a longer text.
        const auto texts = panelTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // The Meter menu's item titled `title`, as the menu has it when it opens.
    QAction* meterItem(const QString& title)
    {
        // Titles and check marks are brought up to date for the opening menu, so the signal comes
        // before the search. Call this again after a change instead of relying on what an earlier
        // item said.
        emit app->menus->meterMenu->aboutToShow();
        for (QAction* item : app->menus->meterMenu->actions())
            if (shownTitle(item) == title)
                return item;
        ADD_FAILURE() << "no item " << title.toStdString();
        // The failure is recorded but the test runs on, so a caller that uses the pointer over
        // several lines asserts it first.
        return nullptr;
    }
};

}  // namespace

// Alerts open over the window they are given, tied to it: above it however it floats, never
// behind it with the keyboard.
TEST(MessageBoxAlerts, OpenOverTheWindowTheyAreGiven)
{
    QWidget window;
    window.show();
    const std::shared_ptr<AlertPresenter> alerts = messageBoxAlerts();
    alerts->openOver(&window);
    QWidget* parent = nullptr;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // A box opened over the window is one of its children; one opened without a parent is
        // found only among the top-level widgets. Looking in both places closes the box either
        // way, so a wrong parent fails the check at the end instead of leaving the test waiting. A
        // box listed twice is skipped the second time, as it is no longer visible.
        QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top))
                boxes << box;
        for (QMessageBox* box : boxes)
            if (box->isVisible()) {
                parent = box->parentWidget();
                box->close();
            }
    });
    // runAbout does not return until its box is closed, so the timer that closes it must already
    // be running.
    closer.start(10);
    alerts->runAbout("About Sonvale", "Sonvale");
    EXPECT_EQ(parent, &window);
}

TEST_F(App, FirstLaunchOpensAFloatingMeterOnTheSystemAudio)
{
    AppDelegate& a = launch();
    ASSERT_TRUE(a.window);
    EXPECT_TRUE(a.window->isVisible());
    EXPECT_EQ(a.window->size(), QSize(760, 230));
    EXPECT_EQ(a.window->windowTitle(), "Sonvale");
    EXPECT_EQ(a.window->minimumSize(), QSize(420, 190));
    EXPECT_TRUE(a.window->isFloating());
    EXPECT_EQ(a.wave->seconds, 4.0);
    EXPECT_FALSE(a.wave->compact);
    EXPECT_EQ(a.panel->sourceName, "System audio (all apps)");
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_EQ(monitorRecordings(), 1);
    EXPECT_TRUE(a.strip->isVisible()) << "the strip is up from launch";
    EXPECT_EQ(soundServer->calls.front(), "record monitor speakers 48000x2/480 on sonvale.meter");
    EXPECT_EQ(alerts->over, a.window.get()) << "alerts open over the meter";
    using Change = SoundServer::Change;
    EXPECT_EQ(soundServer->listening(Change::defaultSink), 1u) << "listening for output changes";
    EXPECT_EQ(soundServer->listening(Change::connection), 1u) << "for the server that goes and comes";
    EXPECT_EQ(soundServer->listening(Change::devices), 2u)
        << "and for devices that come and go: the source and the menu's list of sources";
    EXPECT_EQ(soundServer->listening(Change::sinkInputs), 1u) << "the list's applications";
    EXPECT_TRUE(a.refreshLoop && a.refreshLoop->timer().isActive());
    EXPECT_FALSE(a.applicationShouldTerminateAfterLastWindowClosed());
}

TEST_F(App, StoredSettingsShapeTheLaunch)
{
    store->setBool("onTop", false);
    store->setBool("globalTouchBar", false);
    store->setObject("seconds", 10.0);
    AppDelegate& a = launch();
    EXPECT_FALSE(a.window->isFloating());
    EXPECT_FALSE(a.strip->isVisible());
    EXPECT_EQ(a.wave->seconds, 10.0);
}

TEST_F(App, TheWindowReopensWhereItWasLeft)
{
    {
        AppDelegate& first = launch();
        first.window->setGeometry(40, 50, 900, 300);
        // Destroys the delegate, after which `first` refers to nothing; the block keeps it from
        // being used further down. The store belongs to the fixture and carries the frame to the
        // second launch.
        app.reset();  // saves its frame as it goes
    }
    AppDelegate& second = launch();
    EXPECT_EQ(second.window->geometry(), QRect(40, 50, 900, 300));
}

TEST_F(App, ClosingHidesTheWindowAndAReopenBringsItBack)
{
    AppDelegate& a = launch();
    // The same window object is shown again below, so closing must hide it and not delete it.
    a.window->close();
    EXPECT_FALSE(a.window->isVisible());
    EXPECT_TRUE(a.applicationShouldHandleReopen(false));
    EXPECT_TRUE(a.window->isVisible());
}

TEST_F(App, TheWaveformDragsTheWindow)
{
    AppDelegate& a = launch();
    const QPoint before = a.window->pos();
    const QPointF inside(100, 100);
    const QPointF global = a.wave->mapToGlobal(inside);
    QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.wave, &press);
    // A move carries no button of its own, only the left button still held. The local and the
    // global point advance by the same (40, 25), and the window has to follow by exactly that
    // much.
    QMouseEvent move(QEvent::MouseMove, inside + QPointF(40, 25), global + QPointF(40, 25), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.wave, &move);
    EXPECT_EQ(a.window->pos(), before + QPoint(40, 25)) << "moved by its background (no window manager here)";
}

TEST_F(App, EveryResetClearsTheEngineAndThePeakHolds)
{
    AppDelegate& a = launch();
    const std::vector<std::pair<const char*, std::function<void()>>> controls = {
        {"menu", [&] { a.resetMeter(); }},
        {"panel double-click", [&] { a.panel->resetAsked(); }},
        {"strip button", [&] { a.strip->resetButton().click(); }},
    };
    for (const auto& [name, press] : controls) {
        SCOPED_TRACE(name);
        std::vector<float> loud(48000);
        for (size_t i = 0; i < loud.size(); ++i)
            loud[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 997 * static_cast<double>(i) / 48000));
        a.meter->process(loud.data(), loud.data(), 1, 48000);
        tickAfter(1.0 / 60);
        ASSERT_GT(a.peaks.left, -7.0);
        ASSERT_TRUE(std::isfinite(a.meter->snapshot().integrated));
        press();
        EXPECT_EQ(a.peaks.left, -100.0);
        EXPECT_EQ(a.peaks.right, -100.0);
        EXPECT_EQ(a.meter->snapshot().integrated, -inf);
    }
}

TEST_F(App, PeakHoldsFallAt24DecibelsASecond)
{
    AppDelegate& a = launch();
    showEveryDisplay();
    ASSERT_FALSE(HasFailure()) << "every display on screen";
    const float full = 1.0f;
    a.meter->process(&full, &full, 1, 1);
    tickAfter(5.0);  // the first tick: whatever time has passed, a full-scale peak shows at once
    EXPECT_EQ(a.peaks.left, 0.0);
    tickAfter(1.0 / 60);
    EXPECT_NEAR(a.peaks.left, -0.4, 1e-9);
    tickAfter(1.0 / 60);
    EXPECT_NEAR(a.peaks.left, -0.8, 1e-9);
    // The marker stands at the peak for two seconds while the bar falls, then falls back to it.
    EXPECT_EQ(a.peaks.markers[0], 0.0);
    for (int i = 0; i < 112; ++i)
        tickAfter(1.0 / 60);
    EXPECT_EQ(a.peaks.markers[0], 0.0) << "1.9 s on";
    EXPECT_EQ(a.panel->markerL, 0.0) << "on the panel";
    for (int i = 0; i < 12; ++i)
        tickAfter(1.0 / 60);
    EXPECT_EQ(a.peaks.markers[0], a.peaks.left) << "2.1 s on: back at the bar";
    EXPECT_LT(a.peaks.markers[0], -40.0);
    tickAfter(1.0 / 60);
    EXPECT_EQ(a.peaks.markers[0], a.peaks.left) << "and falling with it";
    for (int i = 0; i < 121; ++i)
        tickAfter(1.0 / 60);
    EXPECT_GT(a.peaks.left, -100.0) << "about 4.2 s to reach the floor";
    for (int i = 0; i < 3; ++i)
        tickAfter(1.0 / 60);
    EXPECT_EQ(a.peaks.left, -100.0);
    tickAfter(1.0 / 60);
    EXPECT_EQ(a.peaks.left, -100.0);

    const float half = 0.5f;
    a.meter->process(&half, &half, 1, 1);
    tickAfter(1.0 / 60);
    EXPECT_NEAR(a.peaks.left, -6.0206, 1e-4);
}

TEST_F(App, EachDisplayFollowsTheReadingsAtItsOwnRate)
{
    AppDelegate& a = launch();
    ASSERT_TRUE(a.strip->isVisible());
    StripReadout& readout = a.strip->readout();

    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.2 * std::sin(2 * M_PI * 997 * static_cast<double>(i) / 48000));
    a.meter->process(tone.data(), tone.data(), 1, 48000);
    const double integrated = a.meter->snapshot().integrated;

    tickAfter(1.0 / 60);
    EXPECT_EQ(readout.snap.integrated, integrated) << "the strip at the first tick";
    EXPECT_EQ(a.tray->text(), "-14") << "the tray at the first tick";

    a.resetMeter();
    tickAfter(1.0 / 60);
    EXPECT_EQ(a.tray->text(), "\u2013") << "the tray as soon as the reading changes";
    EXPECT_EQ(readout.snap.integrated, integrated) << "the strip not twice within a thirtieth of a second";
    tickAfter(1.0 / 60);
    EXPECT_EQ(readout.snap.integrated, -inf) << "but at the next tick";
}

TEST_F(App, TheRefreshRunsOnlyAsOftenAsWhatIsOnScreenNeeds)
{
    AppDelegate& a = launch();
    ASSERT_TRUE(runEventsUntil([&] { return a.window->isOnScreen(); }, 2.0));
    ASSERT_TRUE(a.strip->isVisible());
    tickAfter(1.0 / 60);
    EXPECT_EQ(a.refreshLoop->timer().currentInterval(), 1.0 / 60) << "the window";

    a.window->close();
    EXPECT_EQ(a.refreshLoop->timer().currentInterval(), 1.0 / 30) << "the strip alone, from the moment the window goes";
    a.strip->hide();
    tickAfter(1.0 / 30);
    EXPECT_EQ(a.refreshLoop->timer().currentInterval(), 0.25) << "the tray alone";
    EXPECT_TRUE(a.refreshLoop->timer().isActive()) << "the watchdog and the tray still run";

    a.showWindow();
    EXPECT_EQ(a.refreshLoop->timer().currentInterval(), 1.0 / 60) << "the window again, at once";
    a.window->showMinimized();
    ASSERT_TRUE(runEventsUntil([&] { return a.refreshLoop->timer().currentInterval() == 0.25; }, 2.0)) << "minimised";
}

// While nothing shown changes (digital silence, an output asleep) the refresh rests at the
// tray's rate; sound wakes it through the engine, at once, and so does a reset.
TEST_F(App, TheRefreshRestsThroughSilenceAndSoundWakesIt)
{
    AppDelegate& a = launch();
    ASSERT_TRUE(runEventsUntil([&] { return a.window->isOnScreen(); }, 2.0));
    play(1.0, 0.5);
    // After a second of ticks the holds have fallen about 24 dB from -6, to around -30. That is
    // well above the floor, so something still moves and the full rate must stay.
    for (int i = 0; i < 60; ++i)
        tickAfter(1.0 / 60);
    EXPECT_EQ(a.refreshLoop->timer().currentInterval(), 1.0 / 60) << "the waveform and the peak holds move";

    // Silence until the tone has left the waveform and the peak holds have fallen.
    const std::vector<float> silence(800, 0.0f);
    int ticks = 0;
    // The limit of 600 ticks, ten seconds, ends the loop if the refresh never comes to rest; the
    // check after it then fails.
    while (a.refreshLoop->timer().currentInterval() == 1.0 / 60 && ticks < 60 * 10) {
        a.meter->process(silence.data(), silence.data(), 1, 800);
        tickAfter(1.0 / 60);
        ++ticks;
    }
    EXPECT_EQ(a.refreshLoop->timer().currentInterval(), 0.25) << "resting after " << ticks << " ticks";
    EXPECT_EQ(a.peaks.left, -100.0) << "not before the peak holds rest";
    a.meter->process(silence.data(), silence.data(), 1, 800);
    // updatePicture reports whether the picture changed. More silence after the rest began must
    // leave it as it was, or the refresh would have stopped too early.
    EXPECT_FALSE(a.wave->updatePicture()) << "not before the waveform stops changing";
    a.meter->process(silence.data(), silence.data(), 1, 800);
    // Delivers anything the engine may have posted, so that a wake-up caused by silence would show
    // in the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(a.refreshLoop->timer().currentInterval(), 0.25) << "silence does not wake it";

    // The wake-up arrives through the event loop, hence the wait below. The peak near -6.02 shows
    // that it also refreshes the readings and does not merely shorten the interval.
    play(0.01, 0.5);  // no tick: the engine's wake-up alone
    ASSERT_TRUE(runEventsUntil([&] { return a.refreshLoop->timer().currentInterval() == 1.0 / 60; }, 1.0))
        << "sound brings the full rate back";
    EXPECT_NEAR(a.peaks.left, -6.02, 0.01) << "and is shown at once";

    // Six seconds of silence cover both the four seconds of waveform and the fall of the holds
    // from -6 to -100, which takes about 3.9 s.
    for (int i = 0; i < 60 * 6; ++i) {
        a.meter->process(silence.data(), silence.data(), 1, 800);
        tickAfter(1.0 / 60);
    }
    ASSERT_EQ(a.refreshLoop->timer().currentInterval(), 0.25);
    a.resetMeter();
    EXPECT_EQ(a.refreshLoop->timer().currentInterval(), 1.0 / 60) << "a reset shows at once";
}

TEST_F(App, ThePanelRestsWhileTheWindowIsHiddenAndCatchesUp)
{
    AppDelegate& a = launch();
    // Changed after the launch, while the panel holds the default of -14, so the checks show when
    // the panel takes the new target over.
    store->setObject("target", -23.0);
    a.window->hide();
    const float loud = 0.5f;
    a.meter->process(&loud, &loud, 1, 1);
    // The readings take the peak in during this tick while the hidden panel keeps its old values.
    tickAfter(1.0 / 60);
    EXPECT_EQ(a.panel->peakL, -100.0);
    EXPECT_EQ(a.panel->target, -14.0);

    a.window->show();
    ASSERT_TRUE(runEventsUntil([&] { return a.window->isOnScreen(); }, 2.0));
    // The hold has fallen for one more tick since it was taken: -6.02 - 0.4 is about -6.4, still
    // above the -7 checked below.
    tickAfter(1.0 / 60);
    EXPECT_GT(a.panel->peakL, -7.0);
    EXPECT_EQ(a.panel->target, -23.0) << "a new target reaches the panel on the next visible tick";
}

// Ctrl+P in the window and the Meter menu's item both pause and continue the measurement; every
// display says so at its next tick, and the integrated loudness stands still meanwhile.
TEST_F(App, PauseAndContinueFromTheKeyAndTheMenu)
{
    AppDelegate& a = launch();
    StripReadout& readout = a.strip->readout();
    a.showWindow();  // the window in front with the focus, as after a click on it
    ASSERT_TRUE(runEventsUntil([&] { return a.window->isOnScreen() && QApplication::activeWindow() == a.window.get(); },
                               2.0))
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no active window");
    play(2.0, 0.2);
    tickAfter(1.0 / 30);
    const double measured = a.panel->snap.integrated;
    ASSERT_TRUE(std::isfinite(measured));
    ASSERT_FALSE(a.panel->paused);
    ASSERT_TRUE(panelShows("INTEGRATED"));
    ASSERT_EQ(a.tray->toolTip().find("paused"), std::string::npos);

    QTest::keyClick(a.window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(a.meter->paused()) << "Ctrl+P in the window";
    play(2.0, 0.8);  // much louder, left out of the measurement
    tickAfter(1.0 / 30);
    EXPECT_TRUE(a.panel->paused);
    EXPECT_TRUE(panelShows("PAUSED"));
    EXPECT_TRUE(panelShows("INTEGRATED")) << "beside the badge";
    EXPECT_EQ(a.panel->snap.integrated, measured) << "the integrated loudness stands still";
    EXPECT_GT(a.panel->snap.momentary, measured + 10) << "the momentary loudness stays live";
    EXPECT_TRUE(readout.paused) << "the strip";
    EXPECT_NE(a.tray->toolTip().find("\nMeasurement paused"), std::string::npos) << a.tray->toolTip();

    a.resetMeter();
    tickAfter(1.0 / 30);
    EXPECT_TRUE(a.meter->paused()) << "a reset keeps the pause";
    EXPECT_TRUE(panelShows("PAUSED"));

    QAction* resume = meterItem("Continue Measurement");
    ASSERT_NE(resume, nullptr);
    EXPECT_EQ(resume->shortcut(), QKeySequence("Ctrl+P"));
    resume->trigger();
    EXPECT_FALSE(a.meter->paused()) << "the menu item continues";
    tickAfter(1.0 / 30);
    EXPECT_FALSE(a.panel->paused);
    EXPECT_TRUE(panelShows("INTEGRATED"));
    EXPECT_FALSE(readout.paused);
    EXPECT_EQ(a.tray->toolTip().find("paused"), std::string::npos);

    QAction* pause = meterItem("Pause Measurement");
    ASSERT_NE(pause, nullptr);
    pause->trigger();
    EXPECT_TRUE(a.meter->paused()) << "and pauses again";
    QTest::keyClick(a.window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(a.meter->paused()) << "as Ctrl+P continues";
    EXPECT_EQ(store->object("paused"), std::nullopt) << "the pause is no setting";
}

// Ctrl+G puts the history in the waveform's place and back, as a setting the next launch keeps;
// the history follows the measurement, and a click on it resets nothing.
TEST_F(App, TheHistoryTakesTheWaveformsPlaceFromTheKeyAndTheMenu)
{
    AppDelegate& a = launch();
    a.showWindow();
    ASSERT_TRUE(runEventsUntil([&] { return a.window->isOnScreen() && QApplication::activeWindow() == a.window.get(); },
                               2.0));
    EXPECT_FALSE(a.content->showsHistory()) << "the waveform by default";
    QAction* item = meterItem("Show History");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+G"));
    EXPECT_FALSE(item->isChecked());

    QTest::keyClick(a.window.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(a.content->showsHistory()) << "Ctrl+G in the window";
    EXPECT_EQ(store->boolean("showHistory"), true);
    EXPECT_TRUE(meterItem("Show History")->isChecked());
    play(3.0, 0.2);
    tickAfter(1.0 / 60);
    // A point stands for 0.1 s: three seconds make 30. Both key presses and the menu leave the
    // measurement running, so none may be lost.
    EXPECT_EQ(a.historyView->points().size(), 30u) << "a point per hop, read at the tick";
    EXPECT_NEAR(a.historyView->points().back().integrated, -14.0, 0.05);

    // The panel and the history sit in the same window, but only a click on the panel resets. The
    // finite integrated loudness afterwards shows that the measurement was kept.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), a.historyView->mapToGlobal(QPointF(100, 100)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.historyView, &press);
    EXPECT_TRUE(std::isfinite(a.meter->snapshot().integrated)) << "a click on the history does not reset";

    // Ends the first launch, so `a` and `item` may not be used from here on. The choice has to
    // come back from the store.
    app.reset();
    AppDelegate& next = launch();
    EXPECT_TRUE(next.content->showsHistory()) << "read from the store at launch";
    meterItem("Show History")->trigger();
    EXPECT_FALSE(next.content->showsHistory());
    EXPECT_EQ(store->boolean("showHistory"), false);
}

namespace {

// A 16-bit stereo WAV of a 997 Hz tone.
void writeTone(const QString& path, double seconds, double amplitude)
{
    const auto frames = static_cast<uint32_t>(seconds * 48000);
    QByteArray data;
    // Writes the lowest `bytes` bytes with the least significant first, as WAV wants: put(48000,
    // 4) gives 80 BB 00 00.
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    data.append("RIFF");
    // A frame is two 16-bit samples, 4 bytes. The RIFF size counts everything after itself: 36
    // bytes of headers plus the data.
    put(36 + frames * 4, 4);
    data.append("WAVEfmt ");
    // The format chunk in order: its size of 16, PCM, two channels, the rate, bytes per second,
    // bytes per frame and bits per sample. The order and widths are fixed by the format.
    put(16, 4), put(1, 2), put(2, 2), put(48000, 4), put(48000 * 4, 4), put(4, 2), put(16, 2);
    data.append("data");
    put(frames * 4, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto s = static_cast<int16_t>(std::lround(32767 * amplitude * std::sin(2 * M_PI * 997 * i / 48000.0)));
        // Going through uint16_t keeps the two's complement bits of a negative sample; put then
        // takes the low two bytes.
        put(static_cast<uint16_t>(s), 2), put(static_cast<uint16_t>(s), 2);
    }
    QFile file(path);
    // A failed ASSERT leaves only this helper. The test goes on, and its checks of the measured
    // row fail in turn.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

}  // namespace

// Files dropped on the window are measured in the background into a window of their own, the
// live meter running on; a file that is no audio is a row that says why.
TEST_F(App, FilesDroppedOnTheWindowAreMeasuredInAWindowOfTheirOwn)
{
    AppDelegate& a = launch();
    QTemporaryDir folder;
    const QString tone = folder.filePath("tone.wav"), text = folder.filePath("notes.wav");
    writeTone(tone, 12.0, 0.2);  // −14 LUFS
    // Named .wav on purpose: the content has to decide, and the failure has to end up in this
    // file's row.
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not audio");
    notes.close();

    QMimeData data;
    // The rows are checked in the order of these URLs: the tone first, the text second.
    data.setUrls({QUrl::fromLocalFile(tone), QUrl::fromLocalFile(text)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.content, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a.content, &drop);
    ASSERT_TRUE(a.analysis);
    // Measuring runs in the background, so the result is awaited in real time; the fake clock has
    // no part in it.
    ASSERT_TRUE(runEventsUntil([&] { return !a.analysis->busy(); }, 20.0));

    const AnalysisView& view = *a.analysis->view;
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_NEAR(view.rows[0].integrated, -14.0, 0.05);
    EXPECT_NEAR(view.rows[0].duration, 12.0, 0.01);
    EXPECT_TRUE(view.rows[1].done);
    // A failed file also counts as done. Otherwise the analysis would stay busy and the wait above
    // would run out.
    EXPECT_FALSE(view.rows[1].error.empty());
    EXPECT_EQ(view.selected, 0);
    EXPECT_LT(view.progress, 0.0) << "no progress bar once all is measured";
    // Ten points a second: 12 s make 120. The rejected file adds none, as the graph shows the
    // selected row, the first.
    EXPECT_EQ(a.analysis->graph->points().size(), 120u);
    EXPECT_TRUE(a.analysis->window()->isVisible());
    // The meter's own window, opened over it: centred on it, never behind an always-on-top meter.
    EXPECT_EQ(a.analysis->window()->parentWidget(), a.window.get());
    EXPECT_EQ(a.analysis->window()->windowType(), Qt::Dialog);
    EXPECT_FALSE(a.analysis->window()->isModal());
    // The centre of a rectangle is rounded to whole pixels, once for each window, hence the small
    // tolerance.
    EXPECT_LE((a.analysis->window()->geometry().center() - a.window->geometry().center()).manhattanLength(), 2);

    const QImage shot = a.analysis->window()->grab().toImage();
    shot.save("analysis-window.png");
    int green = 0;
    // The graph's geometry is relative to its parent. It serves as a place in the grabbed picture
    // as long as the graph lies directly in the window.
    const QRect graphArea = a.analysis->graph->geometry();
    for (int y = graphArea.top(); y <= graphArea.bottom(); ++y)
        for (int x = graphArea.left(); x <= graphArea.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Each comparison adds 0 or 1. Green must be bright and clearly ahead of both red and
            // blue, so grey text and white lines do not count: (200, 200, 200) fails, (60, 200,
            // 90) passes.
            green += c.green() > 150 && c.green() > c.red() + 80 && c.green() > c.blue() + 60;
        }
    EXPECT_GT(green, 100) << "the on-target tone in the graph";

    // Something that is no local file is not taken.
    QMimeData web;
    web.setUrls({QUrl("https://example.org/a.wav")});
    QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    // Cleared beforehand, so that an accepted event afterwards could only be the view's doing.
    refused.setAccepted(false);
    QApplication::sendEvent(a.content, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// A later launch's requests reach the controller: the status, a reset, a report with the
// source the panel names.
// Saving a report says where its four files went, offering to open the folder; a folder that
// cannot take them is said instead.
TEST_F(App, SavingAReportSaysWhereItsFilesWent)
{
    AppDelegate& a = launch();
    play(2.0, 0.2);
    QTemporaryDir folder;
    a.saveReportInto(QFile::encodeName(folder.path()));
    ASSERT_EQ(alerts->saved.size(), 1u);
    EXPECT_EQ(alerts->saved[0].messageText, "Report saved");
    EXPECT_EQ(alerts->savedFolders[0], QFile::encodeName(folder.path()).toStdString()) << "the folder to open";
    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 4);
    for (const QString& name : files)
        EXPECT_NE(alerts->saved[0].informativeText.find(name.toStdString()), std::string::npos) << name.toStdString();
    EXPECT_TRUE(alerts->shown.empty());

    a.saveReportInto(QFile::encodeName(folder.filePath("missing")));
    EXPECT_EQ(alerts->saved.size(), 1u);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].informativeText.rfind("The report could not be saved.", 0), 0u);
}

// The strip's own hide button and the menu take one path: hiding the strip either way is saved,
// and the menu's check mark follows.
TEST_F(App, TheStripsOwnButtonHidesItAsTheMenuDoes)
{
    AppDelegate& a = launch();
    ASSERT_TRUE(a.strip->isVisible());
    a.strip->hideButton().click();
    EXPECT_FALSE(a.strip->isVisible());
    EXPECT_EQ(store->boolean("globalTouchBar"), false) << "saved: it stays hidden at the next launch";
    QAction* item = meterItem("Meter Strip over All Apps");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());

    item->trigger();  // the menu brings it back
    EXPECT_TRUE(a.strip->isVisible());
    EXPECT_EQ(store->boolean("globalTouchBar"), true);
    item = meterItem("Meter Strip over All Apps");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
}

TEST_F(App, RequestsFromALaterLaunchReadResetAndReport)
{
    AppDelegate& a = launch();
    play(3.0, 0.2);
    tickAfter(1.0 / 60);
    EXPECT_TRUE(a.answerRequest("status").startsWith("ok\nI -14.0 LUFS  S "));
    QTemporaryDir folder;
    const QByteArray saved = a.answerRequest("save-report " + folder.path().toUtf8());
    ASSERT_TRUE(saved.startsWith("ok\n")) << saved.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 4);
    const QString json = QDir(folder.path()).entryList({"*.json"}).value(0);
    QFile summary(folder.filePath(json));
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    EXPECT_TRUE(summary.readAll().contains("\"source\": \"System audio (all apps)\"")) << "the source, by name";

    EXPECT_EQ(a.answerRequest("reset"), "ok\n");
    EXPECT_EQ(a.meter->snapshot().integrated, -inf);
}

// A true peak over the ceiling: told once, the tray's badge red, the panel's reading marked, the
// strip's flashing until a click on it; listed by --status; a reset ends it, and one raised
// again within thirty seconds shows without being told again.
TEST_F(App, AnAlarmIsToldOnceShownUntilSeenAndListed)
{
    const ScopedTimeZone kolkata("Asia/Kolkata");
    store->setObject("alarms.source", false);  // the fake server delivers nothing: not this test's alarm
    AppDelegate& a = launch();
    StripReadout& readout = showEveryDisplay();
    ASSERT_FALSE(HasFailure()) << "every display on screen";
    const double overTheCeiling = std::pow(10.0, -0.5 / 20);  // -0.5 dBTP
    play(1.0, overTheCeiling);
    tickAfter(1.0 / 30);
    ASSERT_EQ(notifications->sent.size(), 1u);
    EXPECT_EQ(notifications->sent[0].summary, "True peak over the ceiling");
    EXPECT_TRUE(QString::fromStdString(notifications->sent[0].body)
                    .contains(QRegularExpression("^True peak -0\\.5 dBTP over the -1 dBTP ceiling at \\d\\d:\\d\\d:\\d\\d$")))
        << notifications->sent[0].body;
    EXPECT_EQ(notifications->sent[0].urgency, DesktopNotifications::Urgency::critical);
    EXPECT_EQ(a.tray->fill(), TrayBadge::alarm) << "a red badge";
    EXPECT_TRUE(a.panel->alarms.truePeak);
    EXPECT_TRUE(readout.flashing.truePeak);
    EXPECT_TRUE(a.answerRequest("status").endsWith("  ALARM truePeak\n")) << a.answerRequest("status").toStdString();
    auto status = [&] { return QJsonDocument::fromJson(a.answerRequest("status-json").mid(3)).object(); };
    EXPECT_EQ(status().value("alarms").toArray(), QJsonArray{"truePeak"});
    const QString raised = status().value("alarmsRaised").toObject().value("truePeak").toString();
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+05:30$").match(raised).hasMatch())
        << "the local time with its offset: " << raised.toStdString();
    EXPECT_TRUE(status().value("alarmsRaised").toObject().value("loudness").isNull());

    for (int i = 0; i < 120; ++i) {
        play(1.0 / 60, overTheCeiling);
        tickAfter(1.0 / 60);
    }
    EXPECT_EQ(notifications->sent.size(), 1u) << "one notification for the episode";

    QMouseEvent click(QEvent::MouseButtonPress, QPointF(100, 15), QPointF(100, 15), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&readout, &click);
    tickAfter(1.0 / 30);
    EXPECT_FALSE(readout.flashing.truePeak) << "seen";
    EXPECT_EQ(a.tray->fill(), TrayBadge::alarm) << "and still raised";

    a.resetMeter();
    tickAfter(1.0 / 30);
    EXPECT_EQ(a.tray->fill(), TrayBadge::dark);
    EXPECT_FALSE(a.panel->alarms.truePeak);
    EXPECT_EQ(status().value("alarms").toArray(), QJsonArray{});
    play(0.5, overTheCeiling);
    tickAfter(1.0 / 30);
    EXPECT_TRUE(readout.flashing.truePeak) << "raised again, flashing again";
    EXPECT_EQ(notifications->sent.size(), 1u) << "within thirty seconds of the last: not told again";
}

// The source's alarm says what happened to which source. An application that plays nothing (it
// may only be between tracks) is told once it has stayed stopped for the alarms' seconds; a
// sound server gone, after three seconds, as any source down.
TEST_F(App, TheSourcesAlarmSaysWhatHappenedToWhichSource)
{
    struct Case {
        const char* name;
        std::function<void(App&)> arrange;
        double quietFor;  // seconds without a notification
        double toldBy;    // by when one is told
        const char* body;
    };
    const Case cases[] = {
        {"an application that stopped playing",
         [](App& t) { t.store->setObject("source", std::string("app:Firefox")); }, 9.8, 10.2,
         "^Firefox stopped playing at \\d\\d:\\d\\d:\\d\\d$"},
        {"the same, with the alarms' seconds at 20",
         [](App& t) {
             t.store->setObject("source", std::string("app:Firefox"));
             t.store->setObject("alarms.seconds", 20.0);
         },
         19.8, 20.2, "^Firefox stopped playing at \\d\\d:\\d\\d:\\d\\d$"},
        {"system audio without its sound server",
         [](App& t) { t.soundServer->state.connection = ServerModel::Connection::unreachable; }, 2.8, 3.2,
         "^System audio: no sound server since \\d\\d:\\d\\d:\\d\\d$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        store = std::make_shared<MemorySettingsStore>();
        soundServer = std::make_shared<FakeSoundServer>();
        notifications = std::make_shared<RecordingNotifications>();
        SetUp();
        c.arrange(*this);
        launch();
        for (double t = 0; t < c.quietFor; t += 0.1)
            tickAfter(0.1);
        EXPECT_TRUE(notifications->sent.empty()) << "not yet";
        for (double t = c.quietFor; t < c.toldBy; t += 0.1)
            tickAfter(0.1);
        ASSERT_EQ(notifications->sent.size(), 1u);
        EXPECT_EQ(notifications->sent[0].summary, "Nothing measured");
        EXPECT_TRUE(QRegularExpression(c.body).match(QString::fromStdString(notifications->sent[0].body)).hasMatch())
            << notifications->sent[0].body;
        EXPECT_EQ(notifications->sent[0].urgency, DesktopNotifications::Urgency::normal);
    }
}

// The target's tolerance reaches every display with the target, and a report judges by it: a
// reading EBU R 128's ±0.5 LU draws under its target and fails is on target, and passes, once
// ATSC A/85's ±2 LU is chosen.
TEST_F(App, TheTargetsToleranceReachesEveryDisplayAndTheReport)
{
    store->setObject("target", -23.0);
    store->setObject("targetPreset", std::string("ebuR128"));
    store->setObject("showHistory", true);
    AppDelegate& a = launch();
    StripReadout& readout = showEveryDisplay();
    ASSERT_FALSE(HasFailure()) << "every display on screen";
    play(3.0, 0.2 * std::pow(10.0, -9.7 / 20));  // -23.7 LUFS
    tickAfter(1.0 / 60);
    const std::string shown = fmtLU(a.meter->snapshot().integrated, 1);
    ASSERT_EQ(shown, "-23.7");
    const auto headline = [&] {
        RecordingCanvas canvas;
        a.panel->draw(canvas, 200, 230);
        return canvas.text(shown).colour;
    };
    const auto verdict = [&] {
        QTemporaryDir folder;
        EXPECT_TRUE(a.answerRequest("save-report " + folder.path().toUtf8()).startsWith("ok\n"));
        QFile summary(folder.filePath(QDir(folder.path()).entryList({"*.json"}).value(0)));
        EXPECT_TRUE(summary.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(summary.readAll()).object().value("pass");
    };
    EXPECT_EQ(headline(), palette::under);
    EXPECT_EQ(readout.tolerance, 0.5);
    EXPECT_EQ(a.historyView->tolerance, 0.5) << "the history's band";
    EXPECT_EQ(verdict(), QJsonValue(false));

    store->setObject("target", -24.0);
    store->setObject("targetPreset", std::string("atscA85"));
    tickAfter(0.5);  // the settings are read a few times a second
    EXPECT_EQ(headline(), palette::onTarget);
    EXPECT_EQ(readout.tolerance, 2.0);
    EXPECT_EQ(a.historyView->tolerance, 2.0);
    EXPECT_EQ(verdict(), QJsonValue(true));
}

// A further meter is judged by its own target on its own panel, in the history while it is the
// one shown and in its report, which names its source; the first's stays as it was. While
// several meters run, an alarm's notification names its meter's source.
TEST_F(App, EachMeterIsJudgedByItsOwnTarget)
{
    store->setObject("showHistory", true);
    store->setObject("dualMono", true);  // the microphone read as the stereo tone is
    AppDelegate& a = launch();
    showEveryDisplay();
    ASSERT_FALSE(HasFailure()) << "every display on screen";
    a.addMeter(SourceChoice::device("mic-uid"));
    ASSERT_EQ(a.meters.size(), 2u);
    Meter& mic = *a.meters[1];
    a.settings.setTarget(*Settings::presetNamed("ebuR128"), 1);
    std::vector<float> tone(3 * 48000);
    for (size_t i = 0; i < tone.size(); ++i)  // -23.7 LUFS
        tone[i] = static_cast<float>(0.2 * std::pow(10.0, -9.7 / 20) * std::sin(2 * M_PI * 997 * static_cast<double>(i) / 48000));
    mic.engine->process(tone.data(), tone.data(), 1, static_cast<int64_t>(tone.size()));
    play(3.0, 0.2 * std::pow(10.0, -9.7 / 20));
    a.showInWaveform(1);
    tickAfter(0.5);
    const std::string shown = fmtLU(mic.engine->snapshot().integrated, 1);
    ASSERT_EQ(shown, "-23.7");
    const auto headline = [&](MeterPanelView& panel) {
        RecordingCanvas canvas;
        panel.draw(canvas, 200, 230);
        return canvas.text(shown).colour;
    };
    const auto report = [&](const QByteArray& meter) {
        QTemporaryDir folder;
        EXPECT_TRUE(a.answerRequest("save-report " + folder.path().toUtf8() + meter).startsWith("ok\n"));
        QFile summary(folder.filePath(QDir(folder.path()).entryList({"*.json"}).value(0)));
        EXPECT_TRUE(summary.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(summary.readAll()).object();
    };
    EXPECT_EQ(headline(*mic.panel), palette::under);
    EXPECT_EQ(a.historyView->tolerance, 0.5) << "its history, against its target";
    EXPECT_EQ(report(" 2")["pass"], QJsonValue(false));
    EXPECT_EQ(report(" 2")["source"], QJsonValue("Desk Mic"));

    a.settings.setTarget(*Settings::presetNamed("atscA85"), 1);
    tickAfter(0.5);  // the settings are read a few times a second
    EXPECT_EQ(headline(*mic.panel), palette::onTarget);
    EXPECT_EQ(a.historyView->tolerance, 2.0);
    EXPECT_EQ(a.historyView->target, -24.0);
    EXPECT_EQ(report(" 2")["pass"], QJsonValue(true));
    EXPECT_EQ(headline(*a.panel), palette::under) << "the first at its own -14";
    EXPECT_EQ(report("")["source"], QJsonValue("System audio (all apps)"));
    a.showInWaveform(0);
    tickAfter(0.5);
    EXPECT_EQ(a.historyView->target, -14.0) << "the first's history, against its target";

    // A true peak over the ceiling on the microphone, then on the first.
    notifications->sent.clear();
    std::vector<float> loud(4800, 0.95f);
    mic.engine->process(loud.data(), loud.data(), 1, static_cast<int64_t>(loud.size()));
    tickAfter(0.1);
    play(0.1, 0.95);
    tickAfter(0.1);
    ASSERT_EQ(notifications->sent.size(), 2u);
    EXPECT_TRUE(notifications->sent[0].body.starts_with("Desk Mic: True peak ")) << notifications->sent[0].body;
    EXPECT_TRUE(notifications->sent[1].body.starts_with("System audio: True peak ")) << notifications->sent[1].body;
}

// The menu's check box stores the setting, every display reads it at its next tick, and the
// next launch starts with it.
TEST_F(App, RelativeToTargetIsStoredAndRead)
{
    store->setObject("target", -23.0);
    AppDelegate& a = launch();
    StripReadout& readout = showEveryDisplay();
    ASSERT_FALSE(HasFailure()) << "every display on screen";
    play(3.0, 0.2);  // -14.0 LUFS: 9 LU over the target
    tickAfter(1.0 / 30);
    ASSERT_NEAR(a.panel->snap.integrated, -14.0, 0.05);
    EXPECT_EQ(a.tray->text(), "-14");
    QAction* item = meterItem("Show Loudness Relative to Target");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked()) << "off by default";

    item->trigger();
    EXPECT_EQ(store->boolean("relativeToTarget"), true);
    tickAfter(1.0 / 30);
    EXPECT_TRUE(a.panel->relative);
    EXPECT_TRUE(panelShows("+9.0"));
    EXPECT_FALSE(panelShows("LUFS"));
    EXPECT_TRUE(readout.relative);
    EXPECT_TRUE(a.historyView->relative) << "the history reads in LU too";
    EXPECT_EQ(a.tray->text(), "+9");
    EXPECT_EQ(a.tray->toolTip().rfind("Sonvale: +9.0 LU (target -23 LUFS)\nMax M: +", 0), 0u)
        << a.tray->toolTip();
    EXPECT_TRUE(meterItem("Show Loudness Relative to Target")->isChecked());

    app.reset();
    AppDelegate& next = launch();
    ASSERT_TRUE(runEventsUntil([&] { return next.window->isOnScreen(); }, 2.0));
    tickAfter(1.0 / 30);
    EXPECT_TRUE(next.panel->relative) << "read from the store at launch";
    meterItem("Show Loudness Relative to Target")->trigger();
    EXPECT_EQ(store->boolean("relativeToTarget"), false);
    tickAfter(1.0 / 30);
    EXPECT_FALSE(next.panel->relative);
    EXPECT_FALSE(next.historyView->relative);
    EXPECT_TRUE(panelShows("LUFS"));
}

// The loudness bars' scale is chosen in the menu, stored and read at the next launch; the bars
// show the first meter's readings and follow the relative switch as the panel does.
TEST_F(App, TheLoudnessScaleIsChosenStoredAndShowsTheReadings)
{
    AppDelegate& a = launch();
    showEveryDisplay();
    ASSERT_FALSE(HasFailure()) << "every display on screen";
    play(3.0, 0.2);
    tickAfter(1.0 / 30);
    LoudnessScaleView& scale = *a.content->scale;
    EXPECT_FALSE(scale.isHidden());
    ASSERT_NEAR(scale.shortTerm, -14.0, 0.05);
    EXPECT_EQ(scale.momentary, a.panel->snap.momentary);
    EXPECT_EQ(scale.range, LoudnessScaleView::Range::ebu9) << "EBU +9 by default";
    QAction* item = meterItem("Loudness Scale EBU +18");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isCheckable());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_EQ(store->string("loudnessScale"), "ebu18");
    EXPECT_EQ(scale.range, LoudnessScaleView::Range::ebu18);
    meterItem("Show Loudness Relative to Target")->trigger();
    tickAfter(1.0 / 30);
    EXPECT_TRUE(scale.relative);

    app.reset();
    AppDelegate& next = launch();
    ASSERT_TRUE(runEventsUntil([&] { return next.window->isOnScreen(); }, 2.0));
    EXPECT_EQ(next.content->scale->range, LoudnessScaleView::Range::ebu18) << "read from the store at launch";
    EXPECT_TRUE(meterItem("Loudness Scale EBU +18")->isChecked());
    meterItem("Loudness Scale EBU +18")->trigger();
    EXPECT_EQ(store->string("loudnessScale"), "ebu9");
    EXPECT_EQ(next.content->scale->range, LoudnessScaleView::Range::ebu9);
}

// The range row counts as stable once a minute of programme has been measured since the reset;
// paused stretches do not count.
TEST_F(App, TheRangeIsStableAfterAMinuteOfMeasuredProgramme)
{
    AppDelegate& a = launch();
    ASSERT_TRUE(runEventsUntil([&] { return a.window->isOnScreen(); }, 2.0));
    struct Step {
        const char* what;
        std::function<void()> act;
        bool stable;
    };
    // The steps build on each other and must run in this order: 30 s, then nothing for the pause,
    // then 29.9 s make 59.9 s, just under the minute. The last tenth completes it and the reset
    // starts over.
    const Step steps[] = {
        {"30 s", [&] { play(30.0, 0.2); }, false},
        {"paused for 40 s", [&] { a.togglePause(); play(40.0, 0.2); }, false},
        {"continued for 29.9 s", [&] { a.togglePause(); play(29.9, 0.2); }, false},
        {"the last tenth of the minute", [&] { play(0.1, 0.2); }, true},
        {"a reset", [&] { a.resetMeter(); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        tickAfter(1.0 / 60);
        EXPECT_EQ(a.panel->rangeStable, step.stable);
        // The note is drawn exactly while the flag is false, so both are checked against the same
        // column.
        EXPECT_EQ(panelShows("not yet stable"), !step.stable);
    }
}

TEST_F(App, SourceSelection)
{
    struct Case {
        const char* name;
        std::function<void(App&)> arrange;
        std::string expectedAlert;  // empty: none
        std::string panelLine;
        bool running;
        std::string recorded;  // the one request to the server, if any
    };
    const std::vector<Case> cases = {
        {"system", [](App&) {}, "", "System audio (all apps)", true,
         "record monitor speakers 48000x2/480 on sonvale.meter"},
        {"system recording refused",
         [](App& t) { t.soundServer->recordError = AudioError{AudioError::Kind::noTarget, "No such entity"}; },
         systemMessage, "No audio source", false, "record monitor speakers 48000x2/480 on sonvale.meter"},
        {"no default output for now", [](App& t) { t.soundServer->state.defaultSink.clear(); }, "",
         "Waiting for system audio\u2026", false, ""},
        // A server that is not there yet (a login that starts the meter first) is waited for.
        {"no sound server",
         [](App& t) { t.soundServer->state.connection = ServerModel::Connection::unreachable; }, "",
         "No sound server — retrying", false, ""},
        // A server without a capture of everything: said, whatever inputs it has.
        {"no capture of everything", [](App& t) { t.systemAudioCapture = false; }, olderSystemMessage,
         "No audio source", false, ""},
        {"device", [](App& t) { t.store->setObject("source", std::string("device:mic-uid")); }, "", "Desk Mic", true,
         "record source mic-uid 48000x1/1024 on sonvale.meter"},
        {"device not present", [](App& t) { t.store->setObject("source", std::string("device:gone")); },
         notFoundMessage, "No audio source", false, ""},
        {"device refused",
         [](App& t) {
             t.store->setObject("source", std::string("device:mic-uid"));
             t.soundServer->recordError = AudioError{AudioError::Kind::failed, "Device or resource busy"};
         },
         "Could not open Desk Mic: Start recording failed: the sound server refused the request (Device or resource "
         "busy)\n\nCheck that the device is still connected and that the sound server runs (\"pactl info\" "
         "answers in a terminal), or choose another source in Audio Source.",
         "No audio source", false, "record source mic-uid 48000x1/1024 on sonvale.meter"},
        {"Device: with a capital", [](App& t) { t.store->setObject("source", std::string("Device:mic-uid")); }, "", "",
         false, ""},
        // An application that plays nothing now is waited for, not an error.
        {"application not playing", [](App& t) { t.store->setObject("source", std::string("app:Firefox")); }, "",
         "Waiting for Firefox\u2026", true, ""},
        {"application playing",
         [](App& t) {
             t.store->setObject("source", std::string("app:Firefox"));
             t.soundServer->addSinkInput(40, "Firefox", "Lo-fi beats");
         },
         "", "Firefox", true, "record stream speakers #40 48000x2/480 on sonvale.meter"},
        {"application, no sound server",
         [](App& t) {
             t.store->setObject("source", std::string("app:Firefox"));
             t.soundServer->state.connection = ServerModel::Connection::unreachable;
         },
         "", "No sound server \u2014 retrying", false, ""},
        {"app: without a name", [](App& t) { t.store->setObject("source", std::string("app:")); }, "", "", false, ""},
        {"anything else", [](App& t) { t.store->setObject("source", std::string("speakers")); }, "", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        store = std::make_shared<MemorySettingsStore>();
        soundServer = std::make_shared<FakeSoundServer>();
        alerts = std::make_shared<RecordingAlerts>();
        SetUp();
        c.arrange(*this);
        const std::optional<DefaultsValue> setting = store->object("source");
        AppDelegate& a = launch();
        if (c.expectedAlert.empty()) {
            EXPECT_TRUE(alerts->shown.empty());
        } else {
            ASSERT_EQ(alerts->shown.size(), 1u);
            EXPECT_EQ(alerts->shown[0].messageText, "Sonvale");
            EXPECT_EQ(alerts->shown[0].informativeText, c.expectedAlert);
        }
        EXPECT_EQ(a.panel->sourceName, c.panelLine);
        EXPECT_EQ(a.sources->source != nullptr, c.running);
        std::vector<std::string> records;
        std::copy_if(soundServer->calls.begin(), soundServer->calls.end(), std::back_inserter(records),
                     [](const std::string& call) { return call.rfind("record", 0) == 0; });
        EXPECT_EQ(records, c.recorded.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.recorded});
        EXPECT_EQ(store->object("source"), setting) << "the setting is never changed by a start";
        EXPECT_TRUE(a.refreshLoop && a.refreshLoop->timer().isActive()) << "start-up goes on after a failure";
    }
}

// A server still being reached at launch is waited for; what it then refuses is shown as at once.
TEST_F(App, ASourceChosenBeforeTheServerAnswersStartsWhenItDoes)
{
    // Connecting is not the same as unreachable: the panel waits for the chosen device by name and
    // does not yet say that there is no server.
    soundServer->state.connection = ServerModel::Connection::connecting;
    store->setObject("source", std::string("device:gone"));
    AppDelegate& a = launch();
    EXPECT_EQ(a.panel->sourceName, "Waiting for gone\u2026");
    EXPECT_TRUE(alerts->shown.empty());

    soundServer->state.connection = ServerModel::Connection::ready;
    // The state is changed before the listeners are told, because they look at the state when they
    // are called.
    soundServer->tell(SoundServer::Change::connection);
    ASSERT_EQ(alerts->shown.size(), 1u) << "the device chosen is not there: said as at launch";
    EXPECT_EQ(alerts->shown[0].informativeText, notFoundMessage);

    a.pickSource(SourceChoice::device("mic-uid"));
    EXPECT_EQ(a.panel->sourceName, "Desk Mic");
    ASSERT_TRUE(soundServer->streamOf(CaptureTarget::Kind::source, "mic-uid"));
}

// A recording the server ends is waited for, as a device that went; one the user just chose
// that never delivered is said.
TEST_F(App, ARecordingTheServerEndsIsAwaitedOrShown)
{
    AppDelegate& a = launch();
    FakeSoundServer::Stream* stream = soundServer->streamOf(CaptureTarget::Kind::monitor, "speakers");
    ASSERT_TRUE(stream);
    stream->recording();
    // Samples that arrived make the difference in this test: a recording that ends after
    // delivering is waited for, one that ends before is an error.
    stream->deliver(0.5f, 480);
    tickAfter(0.1);
    ASSERT_EQ(a.panel->sourceName, "System audio (all apps)");
    stream->end(AudioError{AudioError::Kind::noTarget, "No such entity"});
    // The end is handled through the event loop, not inside the call, so the source is still there
    // until the events have run.
    EXPECT_TRUE(runEventsUntil([&] { return a.sources->source == nullptr; }, 2.0));
    EXPECT_EQ(a.panel->sourceName, "Waiting for system audio\u2026");
    EXPECT_TRUE(alerts->shown.empty()) << "it had delivered";

    // Tried again a moment later, though the server tells nothing more.
    EXPECT_TRUE(runEventsUntil([&] { return a.sources->source != nullptr; }, 2.0));
    EXPECT_EQ(monitorRecordings(), 2);

    // Chosen by the user and refused before it delivered anything.
    a.pickSource(SourceChoice::device("mic-uid"));
    // Fetched again, as the earlier pointer belongs to a recording that has ended.
    stream = soundServer->streamOf(CaptureTarget::Kind::source, "mic-uid");
    ASSERT_TRUE(stream);
    stream->end(AudioError{AudioError::Kind::unsupported, "Not supported"});
    EXPECT_TRUE(runEventsUntil([&] { return !alerts->shown.empty(); }, 2.0));
    EXPECT_EQ(alerts->shown[0].informativeText,
              "Could not open Desk Mic: Record mic-uid failed: the sound server cannot deliver the sample format (Not "
              "supported)\n\nCheck that the device is still connected and that the sound server runs (\"pactl "
              "info\" answers in a terminal), or choose another source in Audio Source.");
    EXPECT_EQ(a.panel->sourceName, "No audio source");
}

// A server that goes is said on the panel; when it answers again, what ran starts again.
TEST_F(App, AServerThatGoesIsWaitedForAndTheSourceStartsAgain)
{
    AppDelegate& a = launch();
    soundServer->state.connection = ServerModel::Connection::unreachable;
    soundServer->tell(SoundServer::Change::connection);
    EXPECT_EQ(a.panel->sourceName, "No sound server \u2014 retrying");
    EXPECT_FALSE(a.sources->source);
    EXPECT_TRUE(soundServer->streams.empty());
    // Said where the user looks: the headline, the strip, the tray.
    ASSERT_TRUE(a.strip->isVisible());
    ASSERT_TRUE(runEventsUntil([&] { return a.window->isOnScreen(); }, 2.0));
    tickAfter(0.1);
    EXPECT_EQ(a.panel->notice, "No sound server");
    EXPECT_EQ(a.strip->readout().notice, "No sound server");
    EXPECT_EQ(a.tray->text(), "--");
    EXPECT_EQ(a.tray->toolTip().rfind("Sonvale: No sound server\n", 0), 0u) << a.tray->toolTip();

    soundServer->state.connection = ServerModel::Connection::ready;
    soundServer->tell(SoundServer::Change::connection);
    EXPECT_TRUE(a.sources->source);
    EXPECT_EQ(monitorRecordings(), 2);
    EXPECT_TRUE(alerts->shown.empty());
    tickAfter(0.1);
    EXPECT_EQ(a.panel->notice, "") << "measuring again";
}

// The window's title and the tray's tooltip say which application alone is metered.
TEST_F(App, TheWindowTitleAndTheTrayTooltipNameTheApplicationMetered)
{
    store->setObject("source", std::string("app:Firefox"));
    AppDelegate& a = launch();
    EXPECT_EQ(a.window->windowTitle(), "Sonvale \u2014 Firefox");
    EXPECT_EQ(a.panel->sourceName, "Waiting for Firefox\u2026");
    tickAfter(1.0 / 60);
    EXPECT_EQ(a.tray->toolTip(), "Sonvale: Waiting for Firefox\u2026\nMax M: \u2013 LUFS\nApplication: Firefox")
        << "nothing plays: said first";

    a.pickSource(SourceChoice::systemAudio());
    EXPECT_EQ(a.window->windowTitle(), "Sonvale");
    tickAfter(1.0 / 60);
    EXPECT_EQ(a.tray->toolTip(), "Sonvale: \u2013 LUFS\nMax M: \u2013 LUFS");
}

TEST_F(App, OutputChangesMoveTheSystemAudioRecording)
{
    // A second output at another rate, so the next request shows whether the format was read from
    // the new output.
    soundServer->state.sinks.push_back({2, "headphones", "Headphones", "headphones.monitor", 44100, 2});
    AppDelegate& a = launch();
    ASSERT_EQ(soundServer->listening(SoundServer::Change::defaultSink), 1u);
    auto changeTo = [&](const std::string& sink) {
        soundServer->state.defaultSink = sink;
        soundServer->tell(SoundServer::Change::defaultSink);
    };

    changeTo("headphones");
    // A change is acted on only after a short delay, which lets several in a row end in a single
    // restart.
    EXPECT_EQ(monitorRecordings(), 1) << "not at once";
    EXPECT_TRUE(runEventsUntil([&] { return monitorRecordings() == 2; }, 2.0));
    // Both numbers follow the new output: 44100, and 441 as a hundredth of it, where the speakers
    // had 48000 and 480.
    EXPECT_EQ(soundServer->calls.back(), "record monitor headphones 44100x2/441 on sonvale.meter");

    changeTo("headphones");  // told again, the same output
    // The condition is never true, so this simply runs events for 0.4 s, longer than the 0.3 s
    // delay. A restart that was wrongly planned would have happened by then.
    runEventsUntil([] { return false; }, 0.4);
    EXPECT_EQ(monitorRecordings(), 2) << "already recorded";

    changeTo("speakers");
    changeTo("headphones");  // two changes within 0.3 s, back where it was: nothing to do
    runEventsUntil([] { return false; }, 0.4);
    EXPECT_EQ(monitorRecordings(), 2);

    a.pickSource(SourceChoice::device("mic-uid"));
    ASSERT_EQ(a.panel->sourceName, "Desk Mic");
    changeTo("speakers");
    runEventsUntil([] { return false; }, 0.5);
    EXPECT_EQ(monitorRecordings(), 2) << "an input device does not follow the output";
}

// A server with no default output for now (just started, or its last output went) names one
// later: system audio waits for it, and says no error.
TEST_F(App, SystemAudioWithoutADefaultOutputStartsWhenOneIsNamed)
{
    // Cleared before the launch. The source setting stays at its default, so the wait concerns
    // system audio and not a device.
    soundServer->state.defaultSink.clear();
    AppDelegate& a = launch();
    EXPECT_EQ(a.panel->sourceName, "Waiting for system audio\u2026");
    EXPECT_EQ(monitorRecordings(), 0);

    soundServer->state.defaultSink = "speakers";
    soundServer->tell(SoundServer::Change::defaultSink);
    EXPECT_TRUE(runEventsUntil([&] { return monitorRecordings() == 1; }, 2.0));
    EXPECT_EQ(a.panel->sourceName, "System audio (all apps)");
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(App, PickingASourceStoresItAndRestartsEvenTheActiveOne)
{
    AppDelegate& a = launch();
    // The launch has already logged a recording, so only the calls after this point belong to the
    // pick.
    const size_t before = soundServer->calls.size();
    a.pickSource(SourceChoice::systemAudio());
    const std::vector<std::string> after(soundServer->calls.begin() + static_cast<long>(before),
                                         soundServer->calls.end());
    EXPECT_EQ(after, (std::vector<std::string>{"end monitor speakers",
                                                "record monitor speakers 48000x2/480 on sonvale.meter"}))
        << "the old one stopped, and the same started again";
    EXPECT_EQ(store->string("source"), "system");
}

TEST_F(App, ShutDownStopsTheCaptureAndTakesTheStripDown)
{
    AppDelegate& a = launch();
    a.applicationWillTerminate();
    EXPECT_EQ(soundServer->calls.back(), "end monitor speakers");
    EXPECT_TRUE(soundServer->streams.empty());
    EXPECT_FALSE(a.strip->isVisible());
}

TEST(ContentView, SplitsTheWidthBetweenTheLeftSideAndThePanel)
{
    auto meter = std::make_shared<MeterEngine>();
    auto* wave = new WaveformView(meter, false);
    auto* history = new LoudnessHistoryView(meter);
    auto* panel = new MeterPanelView;
    ContentView content(wave, history, panel);
    // A taller window grows the panel by its height, up to half the width. The loudness scale
    // stands at the panel's left, 58 points wide where the waveform keeps a third of the width.
    const std::tuple<int, int, int, int, int> cases[] = {
        // width, height, the waveform's width, the scale's, the panel's
        {300, 230, 100, 50, 150},  {420, 230, 162, 58, 200},   {760, 230, 502, 58, 200},
        {400, 230, 142, 58, 200},  {760, 190, 502, 58, 200},   {760, 460, 322, 58, 380},
        {1520, 460, 1062, 58, 400}, {1520, 345, 1162, 58, 300},
    };
    for (const auto& [width, height, waveWidth, scaleWidth, panelWidth] : cases) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        content.resize(width, height);
        content.layout();
        EXPECT_EQ(wave->geometry(), QRect(0, 0, waveWidth, height));
        EXPECT_EQ(history->geometry(), wave->geometry());
        EXPECT_EQ(content.scale->geometry(), QRect(waveWidth, 0, scaleWidth, height));
        EXPECT_EQ(panel->geometry(), QRect(waveWidth + scaleWidth, 0, panelWidth, height));
    }
    EXPECT_FALSE(content.showsHistory());
    EXPECT_TRUE(history->isHidden());
    content.showHistory(true);
    EXPECT_TRUE(content.showsHistory());
    EXPECT_TRUE(wave->isHidden());
    content.showHistory(false);
    EXPECT_TRUE(history->isHidden());
    EXPECT_FALSE(wave->isHidden());
}

// Each shot is aimed at the next multiple of the interval since the start: never early, and
// the lateness a busy machine adds does not pile up, as it would with a whole-millisecond
// period (16 ms runs fast, 17 ms falls 60 ms behind in three seconds). Waited for by count, not
// by time.
TEST(RepeatingTimer, SixtyASecondStaysSixty)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> lateness;  // of each shot behind its multiple of 1/60 s
    Clock::time_point started;
    RepeatingTimer timer(1.0 / 60, [&] {
        const double at = std::chrono::duration<double>(Clock::now() - started).count();
        // The first shot is due after one interval, not at zero, hence size() + 1. The result is
        // negative for a shot that came early.
        lateness.push_back(at - static_cast<double>(lateness.size() + 1) / 60.0);
    });
    // Taken before start, so the measured times can only be too long, and a punctual shot does not
    // look early.
    started = Clock::now();
    timer.start();
    ASSERT_TRUE(runEventsUntil([&] { return lateness.size() >= 180; }, 30.0));
    timer.stop();
    for (size_t k = 0; k < lateness.size(); ++k)
        ASSERT_GE(lateness[k], -0.001) << "shot " << k + 1 << " came early";
    // Works on its own copy, as nth_element reorders what it is given. The median ignores a few
    // shots that a busy machine held up.
    auto medianOf = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    const double first = medianOf({lateness.begin(), lateness.begin() + 20});
    const double last = medianOf({lateness.end() - 20, lateness.end()});
    // The two groups lie 160 shots apart. A period of 17 ms loses a third of a millisecond per
    // shot, about 53 ms over that distance, and fails here; one of 16 ms already fails the check
    // for early shots.
    EXPECT_LT(last - first, 0.03) << "the lateness piles up";
}

// Start at Login writes the XDG autostart entry, which starts this program with its window
// hidden, and takes it away again; the menu's check mark follows the entry.
TEST_F(App, StartAtLoginWritesAndRemovesTheAutostartEntry)
{
    QTemporaryDir config;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // Runs on every way out of the test, including the return a failed ASSERT makes. Otherwise
    // later tests would look for settings in a folder that is gone.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", previous); });
    const QString entry = config.path() + "/autostart/com.quenfold.sonvale.desktop";

    launch();
    ASSERT_FALSE(meterItem("Start at Login")->isChecked()) << "off by default";
    meterItem("Start at Login")->trigger();
    QFile written(entry);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << entry.toStdString();
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Exec=")) << text.toStdString();
    EXPECT_TRUE(text.contains(" --hidden\n")) << text.toStdString();
    EXPECT_TRUE(meterItem("Start at Login")->isChecked());
    QProcess validate;
    validate.start("desktop-file-validate", {entry});
    // Also fails if the program cannot be started, so the test needs desktop-file-validate to be
    // installed.
    ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate did not run";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();

    meterItem("Start at Login")->trigger();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(meterItem("Start at Login")->isChecked());

    // A desktop's own settings may keep the file and switch it off inside: that is off, and
    // turning it on writes the entry afresh.
    for (const QByteArray off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        // Writes the entry by hand, as a desktop's settings would leave it: the file is there, but
        // one line in it says off.
        QFile switched(entry);
        ASSERT_TRUE(switched.open(QIODevice::WriteOnly));
        switched.write("[Desktop Entry]\nType=Application\nName=Sonvale\nExec=sonvale --hidden\n" + off + "\n");
        switched.close();
        EXPECT_FALSE(meterItem("Start at Login")->isChecked()) << off.toStdString();
        // If the file's mere presence counted as on, this would remove the entry instead of
        // writing it afresh.
        meterItem("Start at Login")->trigger();
        EXPECT_TRUE(meterItem("Start at Login")->isChecked()) << off.toStdString();
        ASSERT_TRUE(switched.open(QIODevice::ReadOnly));
        EXPECT_FALSE(switched.readAll().contains(off)) << off.toStdString();
        switched.close();
    }
}

// A program path with spaces and the characters an Exec line reserves is quoted as the format
// wants; a backslash is then escaped once more as the value of the entry.
TEST(Autostart, AnExecLineQuotesWhatThePathHolds)
{
    // Two rounds of escaping add up. Quoting puts a backslash before a quote, a dollar sign or a
    // backslash; writing the value then doubles every backslash. So one backslash in the path ends
    // up as four and "$" as two backslashes and "$". A percent sign is doubled, and a line break
    // becomes a backslash and "n". The plain path gets no quotes.
    const struct {
        QByteArray program, exec;
    } cases[] = {
        {"/usr/bin/sonvale", "Exec=/usr/bin/sonvale --hidden"},
        {"/home/a b/100% \"x\"/sonvale", "Exec=\"/home/a b/100%% \\\\\"x\\\\\"/sonvale\" --hidden"},
        {"/opt/a\\b/$HOME/sonvale", "Exec=\"/opt/a\\\\\\\\b/\\\\$HOME/sonvale\" --hidden"},
        {"/opt/line\nbreak/sonvale", "Exec=\"/opt/line\\nbreak/sonvale\" --hidden"},
    };
    for (const auto& c : cases) {
        const QByteArray entry = platform::Autostart::entryFor(c.program);
        // The line breaks on both sides make it match a complete line, so nothing may come before
        // Exec= or after --hidden.
        EXPECT_TRUE(entry.contains("\n" + c.exec + "\n")) << entry.toStdString();
    }
}

// A 5.1 output: the window's bars show each of its channels, labelled, at their own levels, and
// the pair again once the output is stereo.
TEST_F(App, TheWindowsBarsShowEachChannelOfTheOutputRecorded)
{
    using S = Loudspeaker;
    soundServer->state.sinks[0].channels = 6;
    soundServer->state.sinks[0].channelMap = {S::frontLeft, S::frontRight, S::frontCentre,
                                              S::lowFrequency, S::backLeft, S::backRight};
    AppDelegate& a = launch();
    ASSERT_TRUE(runEventsUntil([&] { return a.window->isOnScreen(); }, 2.0));
    ASSERT_EQ(soundServer->streams.size(), 1u);
    FakeSoundServer::Stream& stream = *soundServer->streams[0];
    stream.recording();
    stream.deliver({0.5f, 0.25f, 0.125f, 0.0f, 1.0f, 0.0625f}, 480);
    tickAfter(1.0 / 60);
    EXPECT_EQ(a.panel->channelLabels, (std::vector<std::string>{"L", "R", "C", "LFE", "Ls", "Rs"}));
    const std::vector<double> expected = {-6.02, -12.04, -18.06, -100.0, 0.0, -24.08};
    ASSERT_EQ(a.panel->channelLevels.size(), expected.size());
    for (size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(a.panel->channelLevels[c], expected[c], 0.01) << a.panel->channelLabels[c];
    EXPECT_TRUE(panelShows("LFE"));

    soundServer->state.sinks[0].channels = 2;
    soundServer->state.sinks[0].channelMap = {S::frontLeft, S::frontRight};
    soundServer->tell(SoundServer::Change::devices);
    ASSERT_EQ(soundServer->streams.size(), 1u);
    soundServer->streams[0]->recording();
    soundServer->streams[0]->deliver({0.5f, 0.25f}, 480);
    tickAfter(1.0 / 60);
    EXPECT_EQ(a.panel->channelLabels, (std::vector<std::string>{"L", "R"}));
    EXPECT_NEAR(a.panel->peakL, -6.02, 0.01);
    EXPECT_FALSE(panelShows("LFE"));
}

// Two meters side by side in the window, at its usual size and a larger one: each panel its own
// meter's readings in its own place (the first on target in green, the second, 9 LU under,
// in blue), headed by its source, the waveform keeping the rest.
TEST_F(App, TheMetersPanelsStandSideBySide)
{
    AppDelegate& a = launch();
    a.addMeter(SourceChoice::device("mic-uid"));
    ASSERT_EQ(a.meters.size(), 2u);
    ASSERT_TRUE(a.meters[1]->panel);
    auto tone = [](double dB) {
        std::vector<float> samples(48000 * 4);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(std::pow(10.0, dB / 20.0) *
                                            std::sin(2 * M_PI * 997 * static_cast<double>(i) / 48000));
        return samples;
    };
    const std::vector<float> onTarget = tone(-14.0), under = tone(-23.0);
    a.meters[0]->engine->process(onTarget.data(), onTarget.data(), 1, onTarget.size());
    a.meters[1]->engine->process(under.data(), under.data(), 1, under.size());

    auto count = [](const QImage& image, const QRect& area, platform::Rgba colour) {
        const QColor wanted = QColor::fromRgbF(static_cast<float>(colour.r), static_cast<float>(colour.g),
                                               static_cast<float>(colour.b));
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += std::abs(c.red() - wanted.red()) <= 12 && std::abs(c.green() - wanted.green()) <= 12 &&
                     std::abs(c.blue() - wanted.blue()) <= 12;
            }
        return n;
    };
    for (const QSize size : {QSize(760, 230), QSize(1300, 460)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        a.window->resize(size);
        QCoreApplication::processEvents();
        tickAfter(1.0 / 60);
        const QImage shot = a.content->grab().toImage();
        const QRect first = a.panel->geometry(), second = a.meters[1]->panel->geometry();
        EXPECT_EQ(first.width(), second.width());
        EXPECT_EQ(second.left(), first.right() + 1) << "side by side";
        EXPECT_EQ(second.right(), a.content->width() - 1);
        EXPECT_GE(a.wave->width(), a.content->width() / 3) << "the waveform keeps a third";
        // The integrated headline at the panel's top left, scaled as the panel draws.
        const double zoom = MeterPanelView::zoomFor(first.width(), first.height());
        auto headline = [&](const QRect& panel) {
            return QRect(panel.left() + static_cast<int>(14 * zoom), panel.top() + static_cast<int>(22 * zoom),
                         static_cast<int>(110 * zoom), static_cast<int>(38 * zoom));
        };
        const int area = headline(first).width() * headline(first).height();
        EXPECT_GT(count(shot, headline(first), palette::onTarget), area / 30);
        EXPECT_EQ(count(shot, headline(first), palette::under), 0);
        EXPECT_GT(count(shot, headline(second), palette::under), area / 30);
        EXPECT_EQ(count(shot, headline(second), palette::onTarget), 0);
    }
    a.content->grab().toImage().save("meters-side-by-side.png");
    EXPECT_EQ(a.meters[1]->panel->sourceName, "Desk Mic");

    // The strip's readout: the first meter, then the second's integrated loudness.
    ASSERT_TRUE(a.strip->isVisible());
    StripReadout& readout = a.strip->readout();
    tickAfter(1.0 / 30);
    EXPECT_EQ(readout.snap.integrated, a.meters[0]->engine->snapshot().integrated);
    EXPECT_EQ(readout.others, std::vector<double>{a.meters[1]->engine->snapshot().integrated});

    // Four meters: the window widens for their panels at full width, as far as the screen has room.
    a.window->resize(760, 230);
    a.addMeter(SourceChoice::systemAudio());
    a.addMeter(SourceChoice::systemAudio());
    const int room = a.window->screen()->availableGeometry().width();
    EXPECT_EQ(a.window->width(), std::min(ContentView::widthFor(4, 230), room));
    QCoreApplication::processEvents();
    if (room >= ContentView::widthFor(4, 230)) {
        EXPECT_EQ(a.meters[3]->panel->width(), static_cast<int>(MeterPanelView::naturalWidth));
    }
}

// Sound on a further meter wakes the resting refresh at once, as the first's does.
TEST_F(App, SoundOnAFurtherMeterWakesTheRestingRefresh)
{
    AppDelegate& a = launch();
    ASSERT_TRUE(runEventsUntil([&] { return a.window->isOnScreen(); }, 2.0));
    a.addMeter(SourceChoice::device("mic-uid"));
    ASSERT_EQ(a.meters.size(), 2u);
    const std::vector<float> silence(800, 0.0f);
    int ticks = 0;
    while (a.refreshLoop->timer().currentInterval() != 0.25 && ticks < 60 * 20) {
        for (const auto& meter : a.meters)
            meter->engine->process(silence.data(), silence.data(), 1, 800);
        tickAfter(1.0 / 60);
        ++ticks;
    }
    ASSERT_EQ(a.refreshLoop->timer().currentInterval(), 0.25) << "resting after " << ticks << " ticks";

    const std::vector<float> tone(480, 0.5f);
    a.meters[1]->engine->process(tone.data(), tone.data(), 1, tone.size());
    // The wake-up alone, already pending: no tick of the resting rate is waited for.
    QCoreApplication::processEvents();
    EXPECT_EQ(a.refreshLoop->timer().currentInterval(), 1.0 / 60) << "the second meter's sound brings the full rate back";
}
