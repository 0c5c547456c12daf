#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include "engine/ChannelLayout.h"
#include "engine/DialogueMeasurement.h"
#include "engine/MultichannelMeter.h"
#include "platform/audio/OpenSpeechDetector.h"
#include "support/PulseServer.h"
#include "support/SpeechFixtures.h"
#include "support/TonePlayer.h"

// The built meter, run for real: under Xvfb, on a private PulseAudio server, with empty
// settings, looked at through screenshots.
namespace {

// The seconds of `mono` (played on both channels) the speech detector takes for speech,
// measured as file analysis measures it.
double speechFoundInFile(const std::vector<float>& mono, double rate)
{
    std::vector<float> stereo(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i)
        stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    const ChannelLayout layout = ChannelLayout::usual(2);
    MultichannelMeter file(rate, layout.weights());
    file.measureDialogue(std::make_unique<DialogueMeasurement>(rate, DialogueMeasurement::speechMix(layout),
                                                               platform::OpenSpeechDetector::make()));
    file.process(stereo.data(), static_cast<int64_t>(mono.size()));
    return file.dialogue()->speechPercent() / 100.0 * static_cast<double>(mono.size()) / rate;
}

using Clock = std::chrono::steady_clock;

// With no window manager the meter's window sits centred on the 1280×800 screen.
const QRect windowArea(260, 285, 760, 230);
const QRect headline(834, 307, 110, 38);   // the panel's integrated value
const QRect momentary(900, 375, 100, 20);  // the panel's momentary value
const QRect stripArea(0, 770, 1280, 30);   // the system-wide strip at the bottom

class RunningMeter : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Never reset: an X server resets when its last client leaves, and the meter's first client
        // is its check that the display answers, gone just before Qt connects. A connection made
        // while the server resets may be dropped, and the meter then ends for want of a display.
        xvfb.setProgram("Xvfb");
        xvfb.setArguments({"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
        xvfb.start();
        ASSERT_TRUE(xvfb.waitForStarted(5000));
        ASSERT_TRUE(xvfb.waitForReadyRead(10000)) << "Xvfb did not start";
        display = ":" + QString::fromUtf8(xvfb.readLine()).trimmed();

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("PULSE_SERVER", QString::fromStdString(server.address()));
        environment.insert("XDG_CONFIG_HOME", folder.path() + "/config");
        environment.insert("XDG_RUNTIME_DIR", folder.path() + "/runtime");
        // The meter's texts as written, whatever the language of whoever runs the tests.
        environment.insert("LANGUAGE", "en");
        QDir().mkpath(folder.path() + "/runtime");
        QFile::setPermissions(folder.path() + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void TearDown() override
    {
        if (meter.state() != QProcess::NotRunning) {
            meter.kill();
            meter.waitForFinished(5000);
        }
        if (manager.state() != QProcess::NotRunning) {
            manager.terminate();
            manager.waitForFinished(5000);
        }
        // Gone for good before the next test's display server starts: one still shutting down
        // keeps its display's socket, and the next one, given the same number, is not reached.
        xvfb.terminate();
        if (!xvfb.waitForFinished(10000)) {
            xvfb.kill();
            xvfb.waitForFinished(-1);
        }
    }

    void launch(const QStringList& arguments = {})
    {
        meter.setProcessEnvironment(environment);
        meter.setProgram(SONVALE_BINARY);
        meter.setArguments(arguments);
        meter.setProcessChannelMode(QProcess::ForwardedChannels);
        meter.start();
        ASSERT_TRUE(meter.waitForStarted(5000));
    }

    QImage screenshot(const QString& name = {})
    {
        const QString path = folder.path() + "/shot.png";
        QProcess grab;
        QProcessEnvironment screen = environment;
        screen.insert("DISPLAY", display);  // the test's own display, whatever the meter runs on
        grab.setProcessEnvironment(screen);
        grab.start(SCREEN_GRAB, {path});
        grab.waitForFinished(10000);
        QImage image(path);
        if (!name.isEmpty())
            image.save(QDir::current().filePath(name));
        return image;
    }

    static int count(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& match)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (match(image.pixelColor(x, y)))
                    ++n;
        return n;
    }
    static bool near(const QColor& c, int r, int g, int b, int tolerance = 12)
    {
        return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
               std::abs(c.blue() - b) <= tolerance;
    }
    static bool onTargetGreen(const QColor& c) { return near(c, 89, 242, 115); }
    static bool underBlue(const QColor& c) { return near(c, 115, 191, 255); }

    // What the display server and a fresh client of it say, for a failure's message.
    std::string displayReport()
    {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start("xdotool", {"getdisplaygeometry"});
        probe.waitForFinished(10000);
        QProcess sockets;
        sockets.setProcessChannelMode(QProcess::MergedChannels);
        sockets.start("sh", {"-c", "ls -la /tmp/.X11-unix; ls -la /tmp/.X*-lock; ss -xlp | grep X11"});
        sockets.waitForFinished(10000);
        return "display " + display.toStdString() + "; the display server said: " +
               xvfb.readAllStandardError().toStdString() + "; xdotool getdisplaygeometry (exit " +
               std::to_string(probe.exitCode()) + "): " + probe.readAll().toStdString() +
               "; sockets: " + sockets.readAll().toStdString();
    }

    // Screenshots until `seen` holds or `seconds` pass; the time it took, or -1.
    double waitToSee(const std::function<bool(const QImage&)>& seen, double seconds)
    {
        const auto start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
            if (seen(screenshot()))
                return std::chrono::duration<double>(Clock::now() - start).count();
        }
        return -1;
    }

    // What a tool of the X display prints, run on the test's display.
    QString x11(const QString& program, const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(program, arguments);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    // Waited for: on a busy machine the window manager may take seconds to come up, and to
    // act on a request. True as soon as the condition holds once, its answer kept: a condition on
    // live readings may hold only for a moment, and asked again it reads anew; a window looked
    // for while another closes can be missed.
    static bool waitFor(const std::function<bool()>& condition)
    {
        const auto start = Clock::now();
        for (;;) {
            if (condition())
                return true;
            if (Clock::now() - start >= std::chrono::seconds(30))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The meter's window on screen titled as `title` matches, once there is exactly one.
    QString windowTitled(const QString& title)
    {
        QString id;
        waitFor([&] {
            id = x11("xdotool", {"search", "--onlyvisible", "--name", title});
            return !id.isEmpty() && !id.contains('\n');
        });
        return id;
    }
    // Where a window is on the screen, without its frame.
    QRect geometryOf(const QString& window)
    {
        const QStringList values =
            x11("xdotool", {"getwindowgeometry", "--shell", window}).split(QRegularExpression("[\\s=]+"));
        auto value = [&](const char* key) { return values.value(values.indexOf(key) + 1).toInt(); };
        return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    }
    static std::string text(const QRect& r)
    {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
               std::to_string(r.height());
    }
    // How many of the meter's windows are on screen: its window and strip, and each menu or
    // dialog open.
    int meterWindowsShown()
    {
        return static_cast<int>(x11("xdotool", {"search", "--onlyvisible", "--class", "sonvale"}).split('\n').size());
    }
    // The settings file's object.
    QJsonObject storedSettings()
    {
        QFile file(folder.path() + "/config/Quenfold/Sonvale/settings.json");
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    // Drags with the left button from `from` through `to`, as a hand would.
    void drag(QPoint from, QPoint to)
    {
        const QPoint between = (from + to) / 2;
        x11("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1", "mousemove",
                        QString::number(between.x()), QString::number(between.y()), "mousemove",
                        QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    }

    // A window manager with four desktops, as a desktop session has; false when it never
    // set them up.
    bool startWindowManager()
    {
        QProcessEnvironment home = environment;
        home.insert("HOME", folder.path());
        manager.setProcessEnvironment(home);
        manager.start("openbox", {});
        return manager.waitForStarted(5000) &&
               waitFor([&] { return x11("xdotool", {"get_num_desktops"}).toInt() >= 2; });
    }

    QTemporaryDir folder;
    PulseServer server;
    QProcess xvfb;
    QProcess manager;
    QString display;
    QProcessEnvironment environment;
    QProcess meter;
};

}  // namespace

TEST_F(RunningMeter, MetersWhatPlaysFollowsTheOutputAndQuitsCleanly)
{
    // 997 Hz at −14 dBFS on both channels: −14 LUFS.
    auto first = std::make_unique<TonePlayer>(server.address(), "sonvale_main", 997.0, std::pow(10.0, -14.0 / 20.0), 30.0);
    launch();
    ASSERT_GE(waitToSee([&](const QImage& s) { return count(s, headline, onTargetGreen) > 150; }, 15.0), 0)
        << "the integrated headline never turned on-target green";
    const QImage window = screenshot("running-meter.png");
    EXPECT_TRUE(near(window.pixelColor(windowArea.left() + 20, windowArea.bottom() - 20), 14, 14, 14, 3))
        << "the waveform's background at the window's lower left";
    EXPECT_TRUE(near(window.pixelColor(windowArea.left() - 5, windowArea.top() + 100), 0, 0, 0, 2))
        << "nothing left of the 760-point window";
    EXPECT_GT(count(window, stripArea, onTargetGreen), 20) << "the strip's readout";

    // Another tone, 6 dB quieter, already plays on the second sink; the default output moves
    // there. (The first tone stops: the server would move it to the new default with us.)
    first.reset();
    // (How soon it follows is the capture latency benchmark's to measure.)
    TonePlayer second(server.address(), "sonvale_second", 440.0, std::pow(10.0, -20.0 / 20.0), 30.0);
    ASSERT_TRUE(server.setDefaultSink("sonvale_second"));
    const double followed = waitToSee([&](const QImage& s) { return count(s, momentary, underBlue) > 20; }, 15.0);
    screenshot("running-meter-followed.png");
    ASSERT_GE(followed, 0) << "the meter did not follow the new default output";
    std::printf("followed the new output in %.2f s\n", followed);

    // One meter per session: a second launch hands over to the running one and leaves.
    QProcess again;
    again.setProcessEnvironment(environment);
    again.start(SONVALE_BINARY, {});
    ASSERT_TRUE(again.waitForFinished(5000));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_EQ(meter.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(meter.processId()), SIGTERM);
    ASSERT_TRUE(meter.waitForFinished(5000));
    EXPECT_EQ(meter.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(meter.exitCode(), 0);
    EXPECT_EQ(server.pactl("list short source-outputs"), "") << "its capture stopped";
    const QImage after = screenshot("running-meter-quit.png");
    EXPECT_EQ(count(after, stripArea, [](const QColor& c) { return c != QColor(Qt::black); }), 0)
        << "no strip left behind";
}

// A 5.1 output as the default, a tone on its left surround alone (997 Hz at −38.06 dBFS: FFmpeg's
// sine 20 dB down): measured as surround, the channel with its weight of 1.41 (−39.58 LUFS), said
// so by --status --json, and the window's bars show each channel, the tone on the left
// surround's bar alone.
TEST_F(RunningMeter, ASurroundOutputIsMeasuredAsSurround)
{
    const char* map = "front-left,front-right,front-center,lfe,rear-left,rear-right";
    ASSERT_TRUE(server.pactl(std::string("load-module module-null-sink sink_name=sonvale_51 rate=48000 "
                                         "format=float32le channels=6 channel_map=") +
                             map));
    ASSERT_TRUE(server.setDefaultSink("sonvale_51"));
    TonePlayer tone(server.address(), "sonvale_51", TonePlayer::sine(997.0, 0.0125), 60.0,
                    TonePlayer::Channels{map, 4});
    launch();
    auto status = [&] {
        QProcess command;
        command.setProcessEnvironment(environment);
        command.start(SONVALE_BINARY, {"--status", "--json"});
        command.waitForFinished(10000);
        return QJsonDocument::fromJson(command.readAllStandardOutput()).object();
    };
    QJsonObject now;
    EXPECT_TRUE(waitFor([&] {
        now = status();
        return now["channels"] == QJsonValue(6) && std::fabs(now["integrated"].toDouble() + 39.58) <= 0.1;
    })) << QJsonDocument(now).toJson().toStdString();
    EXPECT_EQ(now["layout"].toString(), "5.1");

    // The panel stands at the window's right; its bars two to a row from 154 points down, 9 apart,
    // the tracks at 34-96 and 124-186 points across.
    const QPoint panel(windowArea.right() + 1 - 200, windowArea.top());
    auto cell = [&](int channel) {
        return QRect(panel.x() + (channel % 2 == 0 ? 34 : 124), panel.y() + 154 + 9 * (channel / 2), 62, 5);
    };
    auto green = [](const QColor& c) { return c.green() > 150 && c.red() < 150; };
    EXPECT_GE(waitToSee([&](const QImage& s) { return count(s, cell(4), green) > 40; }, 15.0), 0)
        << "the left surround's bar";
    const QImage shot = screenshot("running-meter-surround.png");
    for (const int channel : {0, 1, 2, 3, 5})
        EXPECT_EQ(count(shot, cell(channel), green), 0) << "channel " << channel << " is silent";
}

// Started at login (--hidden), its strip meters and its window stays away until the meter is
// launched again.
TEST_F(RunningMeter, StartedHiddenItMetersOnTheStripUntilItsWindowIsAskedFor)
{
    TonePlayer tone(server.address(), "sonvale_main", 997.0, std::pow(10.0, -14.0 / 20.0), 30.0);
    launch({"--hidden"});
    ASSERT_GE(waitToSee([&](const QImage& s) { return count(s, stripArea, onTargetGreen) > 20; }, 15.0), 0)
        << "the strip never read the tone";
    auto lit = [](const QColor& c) { return c != QColor(Qt::black); };
    // The strip is built after the window: once it reads, a window that was to show has shown.
    EXPECT_EQ(count(screenshot("running-meter-hidden.png"), windowArea, lit), 0) << "the window showed";

    QProcess again;
    again.setProcessEnvironment(environment);
    again.start(SONVALE_BINARY, {});
    ASSERT_TRUE(again.waitForFinished(10000));
    EXPECT_EQ(again.exitCode(), 0);
    EXPECT_GE(waitToSee([&](const QImage& s) { return count(s, headline, onTargetGreen) > 150; }, 15.0), 0)
        << "a second launch did not bring the window up";
}

TEST_F(RunningMeter, ItsTrayIconJoinsATrayThatStartsLaterAndReadsOnALightPanel)
{
    launch();
    ASSERT_GE(waitToSee([&](const QImage& s) { return count(s, windowArea, [](const QColor& c) { return c != QColor(Qt::black); }) > 1000; }, 10.0), 0)
        << "the window never appeared";

    // A freedesktop system tray on a white panel along the top right, started after the meter.
    const QRect trayArea(1180, 0, 100, 32);
    auto badge = [](const QColor& c) { return near(c, 28, 28, 30, 10); };  // the icon's dark badge
    EXPECT_EQ(count(screenshot(), trayArea, badge), 0);
    QProcess tray;
    tray.setProcessEnvironment(environment);
    tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                          "--transparent", "true", "--alpha", "0", "--tint", "0xffffff", "--SetDockType", "true"});
    ASSERT_TRUE(tray.waitForStarted(5000));
    const double docked = waitToSee([&](const QImage& s) { return count(s, trayArea, badge) > 100; }, 10.0);
    const QImage shot = screenshot("running-meter-tray.png");
    tray.kill();
    tray.waitForFinished(5000);
    ASSERT_GE(docked, 0) << "the icon never joined the tray";
    EXPECT_GT(count(shot, trayArea, [](const QColor& c) { return near(c, 255, 255, 255, 8); }), 100) << "the light panel";
}

// The badge grows with the tray: in a tall tray it is as tall as the tray gives the icon and
// wider than that, not the 22 pixels Qt's icon window asks for by default.
TEST_F(RunningMeter, ItsTrayBadgeGrowsWithTheTray)
{
    launch();
    ASSERT_GE(waitToSee([&](const QImage& s) { return count(s, windowArea, [](const QColor& c) { return c != QColor(Qt::black); }) > 1000; }, 10.0), 0)
        << "the window never appeared";
    auto badge = [](const QColor& c) { return near(c, 28, 28, 30, 10); };  // the icon's dark badge
    for (const int height : {24, 48}) {
        SCOPED_TRACE(height);
        const QRect trayArea(1280 - 200, 0, 200, height);
        QProcess tray;
        tray.setProcessEnvironment(environment);
        tray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                              QString::number(height), "--transparent", "true", "--alpha", "0", "--tint", "0xffffff",
                              "--SetDockType", "true"});
        ASSERT_TRUE(tray.waitForStarted(5000));
        // Docked, then widened to the badge's shape once the tray has told the icon its height.
        QRect extent;
        const double grown = waitToSee(
            [&](const QImage& s) {
                extent = QRect();
                for (int y = trayArea.top(); y <= trayArea.bottom(); ++y)
                    for (int x = trayArea.left(); x <= trayArea.right(); ++x)
                        if (badge(s.pixelColor(x, y)))
                            extent |= QRect(x, y, 1, 1);
                return extent.width() > (height - 2) * 1.1;
            },
            10.0);
        screenshot(QString("running-meter-tray-%1.png").arg(height));
        tray.kill();
        tray.waitForFinished(5000);
        EXPECT_GE(grown, 0) << "the badge stayed " << extent.width() << " x " << extent.height();
        EXPECT_GE(extent.height(), (height - 2) * 0.6) << extent.width() << " x " << extent.height();
    }
}

// Asked to quit, it quits cleanly whatever the server does, never waiting on a server that is
// gone or frozen (how soon is the outage benchmark's to measure: under a second here).
TEST_F(RunningMeter, QuitsCleanlyWhateverTheServerIsDoing)
{
    struct Case {
        const char* name;
        std::function<void(PulseServer&)> arrange;
    };
    const Case cases[] = {
        {"server running", [](PulseServer&) {}},
        {"server gone", [](PulseServer& s) { s.stop(); }},
        {"server frozen", [](PulseServer& s) { s.freeze(); }},
    };
    auto lit = [](const QColor& p) { return p != QColor(Qt::black); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!server.running())
            server.restart();
        // The last meter's window gone from the screen first, so that only this one's counts.
        ASSERT_GE(waitToSee([&](const QImage& s) { return count(s, windowArea, lit) < 100; }, 10.0), 0);
        launch();
        const bool shown = waitToSee([&](const QImage& s) { return count(s, windowArea, lit) > 1000; }, 10.0) >= 0;
        ASSERT_TRUE(shown && meter.state() == QProcess::Running)
            << (shown ? "the window showed" : "no window") << "; the meter "
            << (meter.state() == QProcess::Running ? "runs" : "ended (exit " + std::to_string(meter.exitCode()) + ")")
            << "; " << displayReport();
        c.arrange(server);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // long enough to notice

        ::kill(static_cast<pid_t>(meter.processId()), SIGTERM);
        ASSERT_TRUE(meter.waitForFinished(10000));
        EXPECT_EQ(meter.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(meter.exitCode(), 0);
        server.thaw();
    }
}

TEST_F(RunningMeter, ItsWindowAndStripStayOnEveryDesktop)
{
    ASSERT_TRUE(startWindowManager()) << "the window manager never set up its desktops: "
                                      << manager.readAllStandardError().toStdString() << "; " << displayReport();
    auto desktop = [&](const QStringList& arguments) { return x11("xdotool", arguments); };

    launch();
    auto lit = [](const QColor& c) { return c != QColor(Qt::black); };
    ASSERT_GE(waitToSee([&](const QImage& s) { return count(s, windowArea, lit) > 1000; }, 10.0), 0);
    desktop({"set_desktop", "1"});
    ASSERT_TRUE(waitFor([&] { return desktop({"get_desktop"}) == "1"; }));
    // Once the window manager has mapped the window there (its desktop name may show over it
    // for a moment).
    auto waveformGrey = [](const QColor& c) { return near(c, 14, 14, 14, 3); };
    waitToSee([&](const QImage& s) { return count(s, windowArea, waveformGrey) > 50000 && count(s, stripArea, lit) > 20; },
              10.0);
    const QImage shot = screenshot("running-meter-other-desktop.png");
    // The waveform's dark grey over most of the window (the window manager's desktop name
    // may show over it for a moment).
    EXPECT_GT(count(shot, windowArea, waveformGrey), 50000)
        << "the window on the other desktop";
    EXPECT_GT(count(shot, stripArea, lit), 20) << "the strip on the other desktop";
}

// Driven by keys under a window manager, as a person without a mouse would: Always on Top off
// and on again, minimising and restoring, leave the window on every desktop, above the others
// only while it should be; About and File Analysis open above the meter, centred on it and
// tied to it.
TEST_F(RunningMeter, DrivenByKeysItsWindowKeepsItsPlaceAndWhatItOpensComesAboveIt)
{
    ASSERT_TRUE(startWindowManager()) << manager.readAllStandardError().toStdString() << "; " << displayReport();
    launch();
    const QString meterWindow = windowTitled("^Sonvale$");
    ASSERT_FALSE(meterWindow.isEmpty());
    auto state = [&](const QString& id) { return x11("xprop", {"-id", id, "_NET_WM_STATE", "_NET_WM_DESKTOP"}); };
    auto onEveryDesktop = [&] { return state(meterWindow).contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295"); };
    auto above = [&] { return state(meterWindow).contains("_NET_WM_STATE_ABOVE"); };
    ASSERT_TRUE(waitFor([&] { return onEveryDesktop() && above() && meterWindowsShown() == 2; }))
        << state(meterWindow).toStdString();

    // Each key once what it opens is there: a key pressed before its menu has the keyboard goes
    // to the window instead.
    auto keys = [&](const QStringList& sequence) {
        int open = meterWindowsShown();
        for (const QString& key : sequence) {
            x11("xdotool", {"key", key});
            if (&key != &sequence.back()) {
                EXPECT_TRUE(waitFor([&] { return meterWindowsShown() > open; })) << "nothing opened on " << key.toStdString();
                open = meterWindowsShown();
            }
        }
    };
    auto setting = [&](const char* key) { return storedSettings().value(key); };

    auto focusMeter = [&] { x11("xdotool", {"windowactivate", "--sync", meterWindow}); };
    focusMeter();
    keys({"F10", "m", "t"});  // Meter > Always on Top
    EXPECT_TRUE(waitFor([&] { return !above() && setting("onTop") == QJsonValue(false); })) << state(meterWindow).toStdString();
    EXPECT_TRUE(onEveryDesktop()) << state(meterWindow).toStdString();
    focusMeter();
    keys({"alt+m", "t"});
    EXPECT_TRUE(waitFor([&] { return above() && setting("onTop") == QJsonValue(true); })) << state(meterWindow).toStdString();
    EXPECT_TRUE(onEveryDesktop()) << state(meterWindow).toStdString();

    // The target and the waveform's length from the keyboard alone.
    focusMeter();
    keys({"F10", "m", "l", "b"});  // Meter > Loudness Target > Broadcast EBU R128
    EXPECT_TRUE(waitFor([&] { return setting("targetPreset") == QJsonValue("ebuR128"); }));
    focusMeter();
    keys({"F10", "m", "w", "3"});  // Meter > Waveform Length > 30 seconds
    EXPECT_TRUE(waitFor([&] { return setting("seconds") == QJsonValue(30.0); }));

    focusMeter();
    keys({"ctrl+m"});  // minimised, and restored as a taskbar would
    EXPECT_TRUE(waitFor([&] { return state(meterWindow).contains("_NET_WM_STATE_HIDDEN"); }));
    x11("xdotool", {"windowactivate", meterWindow});
    EXPECT_TRUE(waitFor([&] { return !state(meterWindow).contains("_NET_WM_STATE_HIDDEN"); }));
    EXPECT_TRUE(above() && onEveryDesktop()) << state(meterWindow).toStdString();

    // A window of the meter's: tied to it, its centre near the meter's (its title bar aside),
    // and stacked above it.
    auto checkOpenedOver = [&](const QString& title) {
        QString id;
        EXPECT_TRUE(waitFor([&] {
            id = x11("xdotool", {"search", "--onlyvisible", "--name", title});
            return !id.isEmpty();
        })) << title.toStdString();
        if (id.isEmpty())
            return id;
        EXPECT_TRUE(x11("xprop", {"-id", id, "WM_TRANSIENT_FOR"})
                        .endsWith(QString("0x%1").arg(meterWindow.toULongLong(), 0, 16)))
            << title.toStdString() << " is tied to the meter";
        const QPoint offset = geometryOf(id).center() - geometryOf(meterWindow).center();
        EXPECT_LE(std::abs(offset.x()), 4) << title.toStdString();
        EXPECT_LE(std::abs(offset.y()), 30) << title.toStdString();
        const QString stacking = x11("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        const QString meterHex = QString("0x%1").arg(meterWindow.toULongLong(), 0, 16);
        const QString openedHex = QString("0x%1").arg(id.toULongLong(), 0, 16);
        EXPECT_GT(stacking.indexOf(openedHex), stacking.indexOf(meterHex))
            << title.toStdString() << " above the meter: " << stacking.toStdString();
        return id;
    };

    focusMeter();
    keys({"F10", "s", "a"});  // Sonvale > About Sonvale
    checkOpenedOver("^About Sonvale$");
    screenshot("running-meter-about.png");
    keys({"Escape"});
    EXPECT_TRUE(waitFor([&] { return x11("xdotool", {"search", "--onlyvisible", "--name", "^About Sonvale$"}).isEmpty(); }));

    QFile notes(folder.path() + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not audio");
    notes.close();
    focusMeter();
    keys({"F10", "m", "f"});  // Meter > Analyze File…
    checkOpenedOver("^Analyze File$");
    x11("xdotool", {"type", "--delay", "20", notes.fileName()});
    x11("xdotool", {"key", "Return"});
    checkOpenedOver("File Analysis$");
    screenshot("running-meter-file-analysis.png");
}

// The meter in its user's language, asked for as a desktop asks (LANG) or as a user prefers
// (LANGUAGE): a German user's strip and about box are titled in German and the panel's captions
// drawn in German, the same either way; a user whose language has no catalogue reads English.
TEST_F(RunningMeter, SpeaksGermanToAGermanUserAndEnglishToOthers)
{
    ASSERT_TRUE(startWindowManager()) << manager.readAllStandardError().toStdString() << "; " << displayReport();
    struct Case {
        const char* name;
        QStringList variables;
        QString strip, about;
        const char* aboutKey;  // its mnemonic in the Sonvale menu, in the language's words
    };
    const Case cases[] = {
        {"German", {"LANG=de_DE.UTF-8"}, "^Sonvale-Leiste$", QString::fromUtf8("^Über Sonvale$"), "r"},
        {"German preferred",
         {"LANG=C.UTF-8", "LANGUAGE=fr:de"},
         "^Sonvale-Leiste$",
         QString::fromUtf8("^Über Sonvale$"),
         "r"},
        {"French, which has no catalogue", {"LANG=fr_FR.UTF-8"}, "^Sonvale strip$", "^About Sonvale$", "a"},
    };
    std::vector<QImage> captions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            environment.remove(variable);
        for (const QString& variable : c.variables)
            environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
        launch();
        const QString meterWindow = windowTitled("^Sonvale$");
        ASSERT_FALSE(meterWindow.isEmpty());
        EXPECT_FALSE(windowTitled(c.strip).isEmpty()) << "no strip titled " << c.strip.toStdString();

        x11("xdotool", {"windowactivate", "--sync", meterWindow});
        x11("xdotool", {"key", "F10"});
        EXPECT_TRUE(waitFor([&] { return meterWindowsShown() == 3; })) << "the menu bar did not open";
        x11("xdotool", {"key", "s"});
        EXPECT_TRUE(waitFor([&] { return meterWindowsShown() == 4; })) << "the Sonvale menu did not open";
        x11("xdotool", {"key", c.aboutKey});  // Sonvale > About Sonvale
        EXPECT_FALSE(windowTitled(c.about).isEmpty()) << "no about box titled " << c.about.toStdString();
        x11("xdotool", {"key", "Escape"});

        // The row captions of the panel at the window's right, from SHORT-TERM to TRUE PEAK.
        const QRect window = geometryOf(meterWindow);
        const QRect rows(window.right() - 186, window.top() + 68, 110, 80);
        captions.push_back(screenshot(QString("running-meter-language-%1.png").arg(captions.size())).copy(rows));
        meter.terminate();
        ASSERT_TRUE(meter.waitForFinished(10000));
    }
    auto differing = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (!near(a.pixelColor(x, y), b.pixelColor(x, y).red(), b.pixelColor(x, y).green(),
                          b.pixelColor(x, y).blue(), 40))
                    ++n;
        return n;
    };
    EXPECT_LT(differing(captions[0], captions[1]), 20) << "German drawn the same, however asked for";
    EXPECT_GT(differing(captions[0], captions[2]), 300) << "the German captions are not the English";
}

// The strip under a window manager: it keeps clear of a panel that comes after it and goes
// back down when the panel leaves; on two monitors it is dragged to the other one's top edge,
// stays there, waits on the first while that monitor is away and comes back with it, and the
// next launch puts it there again. A right click on it opens the Meter menu.
TEST_F(RunningMeter, TheStripFollowsTheWorkAreaAndStaysWhereItIsDragged)
{
    ASSERT_TRUE(startWindowManager()) << manager.readAllStandardError().toStdString() << "; " << displayReport();
    launch();
    QString strip = windowTitled("^Sonvale strip$");
    ASSERT_FALSE(strip.isEmpty());
    auto placed = [&] { return geometryOf(strip); };
    auto where = [&] { return text(placed()); };
    ASSERT_TRUE(waitFor([&] { return placed().bottom() == 799; })) << where();

    // A bottom panel that reserves its 40 rows, started after the meter, and gone again.
    QProcess panel;
    panel.setProcessEnvironment(environment);
    panel.start("trayer", {"--edge", "bottom", "--SetDockType", "true", "--SetPartialStrut", "true", "--height", "40",
                           "--widthtype", "percent", "--width", "100"});
    ASSERT_TRUE(panel.waitForStarted(5000));
    EXPECT_TRUE(waitFor([&] { return placed().bottom() == 759; })) << "above the panel: " << where();
    screenshot("running-meter-strip-above-panel.png");
    panel.terminate();
    panel.waitForFinished(5000);
    EXPECT_TRUE(waitFor([&] { return placed().bottom() == 799; })) << "down again: " << where();

    // Two monitors side by side, the left one first.
    auto monitors = [&](const QStringList& arguments) {
        QProcess xrandr;
        xrandr.setProcessEnvironment(environment);
        xrandr.start("xrandr", arguments);
        xrandr.waitForFinished(10000);
    };
    monitors({"--setmonitor", "sonvale-left", "640/170x800/212+0+0", "screen"});
    monitors({"--setmonitor", "sonvale-right", "640/170x800/212+640+0", "none"});
    ASSERT_TRUE(waitFor([&] { return placed().left() < 640 && placed().bottom() == 799; })) << where();

    // Dragged by its waveform (its left end) to the right monitor's upper half.
    drag(placed().topLeft() + QPoint(40, 15), QPoint(960, 150));
    EXPECT_TRUE(waitFor([&] { return placed().left() >= 640 && placed().top() == 0; })) << where();
    auto stored = [&] {
        return storedSettings().value("stripEdge").toString() + " " + storedSettings().value("stripScreen").toString();
    };
    EXPECT_TRUE(waitFor([&] { return stored() == "top sonvale-right"; })) << stored().toStdString();

    monitors({"--delmonitor", "sonvale-right"});
    EXPECT_TRUE(waitFor([&] { return placed().left() < 640 && placed().top() == 0; })) << "on the one left: " << where();
    monitors({"--setmonitor", "sonvale-right", "640/170x800/212+640+0", "none"});
    EXPECT_TRUE(waitFor([&] { return placed().left() >= 640 && placed().top() == 0; })) << "back: " << where();
    screenshot("running-meter-strip-moved.png");

    // A right click opens the Meter menu.
    const int windows = meterWindowsShown();
    x11("xdotool", {"mousemove", QString::number(placed().left() + 40), QString::number(placed().top() + 15), "click", "3"});
    EXPECT_TRUE(waitFor([&] { return meterWindowsShown() == windows + 1; })) << "a menu opened";
    screenshot("running-meter-strip-menu.png");
    x11("xdotool", {"key", "Escape"});

    ::kill(static_cast<pid_t>(meter.processId()), SIGTERM);
    ASSERT_TRUE(meter.waitForFinished(5000));
    launch();
    strip = windowTitled("^Sonvale strip$");
    EXPECT_TRUE(waitFor([&] { return placed().left() >= 640 && placed().top() == 0; })) << "the next launch: " << where();
}

TEST_F(RunningMeter, OnAWaylandDesktopItRunsOnXWaylandWhereEverythingBelongs)
{
    // A Wayland desktop nested in the test's display: weston with XWayland, its output filling
    // the screen, as a session sets it up.
    QProcess weston;
    QProcessEnvironment session = environment;
    session.remove("QT_QPA_PLATFORM");
    weston.setProcessEnvironment(session);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start("weston", {"--backend=x11-backend.so", "--xwayland", "--width=1280", "--height=800",
                            "--socket=sonvale-wayland", "--idle-time=0"});
    ASSERT_TRUE(weston.waitForStarted(5000));
    QString log;
    QString xwayland;
    const auto starting = Clock::now();
    while (xwayland.isEmpty() && Clock::now() - starting < std::chrono::seconds(10) &&
           weston.state() == QProcess::Running) {
        weston.waitForReadyRead(200);
        log += QString::fromUtf8(weston.readAll());
        const qsizetype at = log.indexOf("xserver listening on display ");
        if (at >= 0 && log.indexOf('\n', at) > at)
            xwayland = log.mid(at + 29, log.indexOf('\n', at) - at - 29).trimmed();
    }
    ASSERT_FALSE(xwayland.isEmpty()) << log.toStdString();
    session.insert("WAYLAND_DISPLAY", "sonvale-wayland");
    session.insert("DISPLAY", xwayland);  // what a desktop sets: both, and no platform
    auto stopWeston = qScopeGuard([&] {
        weston.terminate();
        weston.waitForFinished(5000);
    });

    // The meter's windows that live on XWayland.
    auto onXWayland = [&] {
        QProcess search;
        search.setProcessEnvironment(session);
        search.start("xdotool", {"search", "--name", "^Sonvale$"});
        search.waitForFinished(5000);
        return !search.readAllStandardOutput().trimmed().isEmpty();
    };

    // 997 Hz at −14 dBFS on both channels: −14 LUFS, on-target green.
    TonePlayer tone(server.address(), "sonvale_main", 997.0, std::pow(10.0, -14.0 / 20.0), 60.0);
    environment = session;
    launch();
    // Centred on weston's output, below its title bar; the strip along the bottom centre.
    const QRect centre(260, 260, 760, 300);
    EXPECT_GE(waitToSee([&](const QImage& s) { return count(s, centre, onTargetGreen) > 150; }, 15.0), 0)
        << "the window, centred, reads the tone";
    const QImage placed = screenshot("running-meter-xwayland.png");
    EXPECT_TRUE(onXWayland());
    const QRect stripCentre(400, 770, 480, 30);
    EXPECT_GT(count(placed, stripCentre, [](const QColor& c) { return near(c, 0, 0, 0, 4); }), 8000)
        << "the strip's black along the bottom centre";
    // Keys and the strip as on X11: F10 opens the menus, and the strip dragged up settles along
    // the top. (This compositor tells X clients no work area, desktops or stacking states.)
    const QString meterWindow = windowTitled("^Sonvale$");
    const int windows = meterWindowsShown();
    x11("xdotool", {"windowactivate", "--sync", meterWindow});
    x11("xdotool", {"key", "F10"});
    EXPECT_TRUE(waitFor([&] { return meterWindowsShown() == windows + 1; })) << "the menus, from F10";
    x11("xdotool", {"key", "Escape"});
    const QString strip = windowTitled("^Sonvale strip$");
    drag(geometryOf(strip).topLeft() + QPoint(40, 15), QPoint(640, 100));
    EXPECT_TRUE(waitFor([&] { return geometryOf(strip).top() == 0; })) << text(geometryOf(strip));
    EXPECT_TRUE(waitFor([&] { return storedSettings().value("stripEdge") == QJsonValue("top"); }));
    ::kill(static_cast<pid_t>(meter.processId()), SIGTERM);
    ASSERT_TRUE(meter.waitForFinished(5000));
    EXPECT_EQ(meter.exitCode(), 0);

    // Native Wayland when the user asks for it: the compositor places the windows, and the
    // meter meters all the same.
    environment.insert("QT_QPA_PLATFORM", "wayland");
    launch();
    EXPECT_GE(waitToSee([&](const QImage& s) { return count(s, QRect(0, 0, 1280, 800), onTargetGreen) > 150; }, 15.0), 0)
        << "metering on native Wayland";
    screenshot("running-meter-wayland.png");
    EXPECT_FALSE(onXWayland()) << "a native Wayland client";
    EXPECT_EQ(meter.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(meter.processId()), SIGTERM);
    ASSERT_TRUE(meter.waitForFinished(5000));
    EXPECT_EQ(meter.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(meter.exitCode(), 0);
}

// On air, a true peak over the ceiling: the running meter tells the desktop's notification
// service once (a private session bus, a service that records what it is told) and lists the
// alarm in `--status --json` and on the status line.
TEST_F(RunningMeter, AnAlarmIsToldToTheDesktopOnceAndListedByStatus)
{
    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(bus.waitForStarted(5000));
    ASSERT_TRUE(bus.waitForReadyRead(10000)) << "no session bus";
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    auto stopBus = qScopeGuard([&] {
        bus.terminate();
        bus.waitForFinished(5000);
    });
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);

    const QString told = folder.path() + "/notifications.txt";
    QProcess service;
    service.setProcessEnvironment(environment);
    service.start(NOTIFICATION_RECORDER, {told});
    ASSERT_TRUE(service.waitForStarted(5000));
    ASSERT_TRUE(service.waitForReadyRead(10000)) << service.readAllStandardError().toStdString();
    ASSERT_EQ(service.readLine().trimmed(), "ready");
    auto stopService = qScopeGuard([&] {
        service.terminate();
        service.waitForFinished(5000);
    });
    auto notifications = [&] {
        QFile file(told);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    };

    // Only the true peak's alarm: the source's would be told too where the meter takes over three
    // seconds to reach its server on a busy machine, and the tone is loud enough for the loudness
    // alarm ten seconds on.
    QDir().mkpath(folder.path() + "/config/Quenfold/Sonvale");
    QFile settings(folder.path() + "/config/Quenfold/Sonvale/settings.json");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"alarms": {"source": false, "loudness": false}})");
    settings.close();
    // 997 Hz at -0.5 dBFS: a true peak of -0.5 dBTP, over the -1 dBTP ceiling.
    TonePlayer tone(server.address(), "sonvale_main", 997.0, std::pow(10.0, -0.5 / 20.0), 60.0);
    launch();
    auto status = [&](const QStringList& arguments) {
        QProcess command;
        command.setProcessEnvironment(environment);
        command.start(SONVALE_BINARY, arguments);
        command.waitForFinished(10000);
        return QString::fromUtf8(command.readAllStandardOutput());
    };
    auto alarms = [&] {
        return QJsonDocument::fromJson(status({"--status", "--json"}).toUtf8()).object().value("alarms").toArray();
    };
    EXPECT_TRUE(waitFor([&] { return alarms() == QJsonArray{"truePeak"}; })) << status({"--status", "--json"}).toStdString();
    EXPECT_TRUE(waitFor([&] { return notifications().size() == 1; })) << notifications().join(" | ").toStdString();
    ASSERT_FALSE(notifications().isEmpty());
    // The meter's icon and desktop entry, critical, and what happened.
    const QRegularExpressionMatch first = QRegularExpression(
        "^com\\.quenfold\\.sonvale\tcom\\.quenfold\\.sonvale\t2\tTrue peak over the ceiling\t"
        "True peak ([-+]\\d+\\.\\d) dBTP over the -1 dBTP ceiling at \\d\\d:\\d\\d:\\d\\d$")
        .match(notifications()[0]);
    ASSERT_TRUE(first.hasMatch()) << notifications()[0].toStdString();
    // The tone's -0.5 dBTP; a null sink of PipeWire's that drops or repeats a block puts a step
    // in the tone, whose true peak is higher.
    EXPECT_GE(first.captured(1).toDouble(), -0.5) << notifications()[0].toStdString();
    EXPECT_TRUE(status({"--status"}).trimmed().endsWith("  ALARM truePeak")) << status({"--status"}).toStdString();
    // The tone plays on, and the meter asked many times over: still the one notification.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(alarms(), QJsonArray{"truePeak"});
    EXPECT_EQ(notifications().size(), 1);
}

namespace {

struct Ran {
    int exitCode;
    QString out, err;
};

}  // namespace

// A constant tone broken by what befalls a live meter (its server killed and started again, the
// output changed under the tone, the server frozen for seconds) reads as the tone alone: what came
// between is cut out of the programme, so neither the range nor the integrated loudness moves,
// right after each return and long after.
TEST_F(RunningMeter, AnOutageAChangeOfOutputAndAFrozenServerLeaveTheProgrammeWhole)
{
    auto status = [&] {
        QProcess command;
        command.setProcessEnvironment(environment);
        command.start(SONVALE_BINARY, {"--status", "--json"});
        command.waitForFinished(10000);
        return QJsonDocument::fromJson(command.readAllStandardOutput()).object();
    };
    // 997 Hz at -20 dBFS on both channels: -20 LUFS.
    const double amplitude = std::pow(10.0, -20.0 / 20.0);
    auto tone = std::make_unique<TonePlayer>(server.address(), "sonvale_main", 997.0, amplitude, 120.0, "ToneA");
    launch();
    QJsonObject now;
    ASSERT_TRUE(waitFor([&] {
        now = status();
        return now["duration"].toDouble() >= 5.0 && std::fabs(now["integrated"].toDouble() + 20.0) < 0.1;
    })) << QJsonDocument(now).toJson().toStdString();
    const double integrated = now["integrated"].toDouble();

    // Three seconds of programme after the tone is heard again, then the readings as before.
    auto heardAgainFor = [&](double seconds, const char* after) {
        SCOPED_TRACE(after);
        double heardAt = 0.0;
        ASSERT_TRUE(waitFor([&] {
            now = status();
            heardAt = now["duration"].toDouble();
            return std::fabs(now["momentary"].toDouble(-100) + 20.0) < 0.3;
        })) << QJsonDocument(now).toJson().toStdString();
        ASSERT_TRUE(waitFor([&] {
            now = status();
            return now["duration"].toDouble() >= heardAt + seconds;
        })) << QJsonDocument(now).toJson().toStdString();
        EXPECT_NEAR(now["range"].toDouble(-1), 0.0, 0.1) << QJsonDocument(now).toJson().toStdString();
        // Both to a tenth as --status gives them: within 0.05 of each other, they may round 0.1 apart.
        EXPECT_NEAR(now["integrated"].toDouble(), integrated, 0.1 + 1e-9) << QJsonDocument(now).toJson().toStdString();
    };

    // The server killed for four seconds, started again, the tone played again.
    server.stop();
    tone.reset();
    ASSERT_TRUE(waitFor([&] { return status()["state"].toString() == "no server"; }));
    std::this_thread::sleep_for(std::chrono::seconds(4));  // the outage itself
    server.restart();
    tone = std::make_unique<TonePlayer>(server.address(), "sonvale_main", 997.0, amplitude, 120.0, "ToneA");
    heardAgainFor(3.0, "the server came back");

    // The output changed: the tone moves with it, and so does the meter. The old output's
    // silence after the tone left it, and the new one's before the tone arrives, are no part of
    // the programme.
    ASSERT_TRUE(server.setDefaultSink("sonvale_second"));
    const std::optional<std::string> stream = server.playbackStreamOf("ToneA");
    ASSERT_TRUE(stream);
    ASSERT_TRUE(server.moveStream(*stream, "sonvale_second"));
    heardAgainFor(3.0, "the output changed");

    // The server frozen for five seconds: the meter hears nothing, then the server runs again.
    // PulseAudio's null sink then renders the five seconds at once, the player's last
    // milliseconds and its underrun silence; PipeWire goes on in real time.
    server.freeze();
    ASSERT_TRUE(waitFor([&] { return status()["state"].toString() == "waiting"; }));
    std::this_thread::sleep_for(std::chrono::seconds(5));  // the freeze itself
    server.thaw();
    heardAgainFor(3.0, "the server ran again");
    heardAgainFor(20.0, "long after");
}

// The command line asks the running meter: readings, a reset, a report; without a meter it
// says so and fails; it refuses what it does not know; the meter's socket survives bad requests.
TEST_F(RunningMeter, AnswersTheCommandLine)
{
    auto run = [&](const QStringList& arguments, const QString& workingFolder = {}) {
        QProcess command;
        command.setProcessEnvironment(environment);
        if (!workingFolder.isEmpty())
            command.setWorkingDirectory(workingFolder);
        command.start(SONVALE_BINARY, arguments);
        command.waitForFinished(10000);
        return Ran{command.exitCode(), QString::fromUtf8(command.readAllStandardOutput()),
                   QString::fromUtf8(command.readAllStandardError())};
    };

    const Ran none = run({"--status"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "sonvale: no meter is running\n");
    const Ran bogus = run({"--loudest"});
    EXPECT_EQ(bogus.exitCode, 2);
    EXPECT_TRUE(bogus.err.contains("Usage: sonvale")) << bogus.err.toStdString();
    EXPECT_EQ(run({"--help"}).exitCode, 0);
    EXPECT_TRUE(run({"--version"}).out.startsWith("Sonvale "));
    EXPECT_EQ(meter.state(), QProcess::NotRunning) << "no command starts a meter";

    TonePlayer tone(server.address(), "sonvale_main", 997.0, std::pow(10.0, -14.0 / 20.0), 60.0);
    launch();
    // The line's shape exactly; its live readings as numbers. A tone at -14 reads -14.0 within
    // what a block the server drops now and then costs: 256 frames of silence in the momentary
    // window lower it by 0.06 LU, in the short-term window by 0.01. (The true peak is not
    // compared: the step of a dropped block rings over the tone's peak. The exact text of a
    // fixed state is the remote control's own test.)
    // The range is a dash until there is one; the line ends with the time measured.
    const QRegularExpression line(R"(^I (-?\d+\.\d) LUFS  S (-?\d+\.\d)  M (-?\d+\.\d)  LRA (\d+\.\d|–) LU  )"
                                  R"(TP (-?\d+\.\d) dBTP  target -14  (\d+):(\d\d):(\d\d)\n$)");
    auto reading = [&](const QRegularExpressionMatch& match, int i) { return match.captured(i).toDouble(); };
    const auto start = Clock::now();
    Ran status{};
    QRegularExpressionMatch readings;
    while (std::chrono::duration<double>(Clock::now() - start).count() < 30.0) {
        status = run({"--status"});
        readings = line.match(status.out);
        if (readings.hasMatch() && std::fabs(reading(readings, 1) + 14.0) <= 0.1)
            break;
    }
    EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();
    ASSERT_TRUE(readings.hasMatch()) << status.out.toStdString();
    EXPECT_NEAR(reading(readings, 1), -14.0, 0.1) << status.out.toStdString();
    EXPECT_NEAR(reading(readings, 2), -14.0, 0.1) << status.out.toStdString();
    EXPECT_NEAR(reading(readings, 3), -14.0, 0.1) << status.out.toStdString();

    const double lineSeconds = reading(readings, 6) * 3600 + reading(readings, 7) * 60 + reading(readings, 8);

    const Ran json = run({"--status", "--json"});
    const QJsonObject summary = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_NEAR(summary["integrated"].toDouble(), -14.0, 0.1) << json.out.toStdString();
    EXPECT_GE(summary["duration"].toDouble() + 1e-9, lineSeconds) << "the line's time, whole seconds, then more";
    EXPECT_EQ(summary["paused"].toBool(true), false);
    EXPECT_EQ(summary["source"].toString(), "System audio (all apps)") << "the source by name, however it goes";
    EXPECT_EQ(summary["state"].toString(), "measuring");

    // A folder relative to where the command runs.
    QDir(folder.path()).mkdir("reports");
    const Ran saved = run({"--save-report", "reports"}, folder.path());
    EXPECT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    const QDir reports(folder.path() + "/reports");
    const QStringList files = reports.entryList(QDir::Files);
    EXPECT_EQ(files.size(), 4) << files.join(' ').toStdString();
    EXPECT_EQ(saved.out.count('\n'), 4);
    EXPECT_EQ(QImage(reports.filePath(reports.entryList({"*.png"}).value(0))).size(), QSize(1600, 500));
    QFile page(reports.filePath(reports.entryList({"*.pdf"}).value(0)));
    EXPECT_TRUE(page.open(QIODevice::ReadOnly) && page.read(5) == "%PDF-") << "the page, from the running meter";
    EXPECT_EQ(run({"--save-report", folder.path() + "/nowhere"}).exitCode, 1);

    // Bad requests straight on the socket: answered with an error, the meter unharmed.
    const QString socket = folder.path() + "/runtime/sonvale-" + QString::number(::getuid());
    for (const QByteArray& bad : {QByteArray(9000, 'z'), QByteArray("\x01\x02\xff\n"), QByteArray("save-report ../x\n")}) {
        QLocalSocket raw;
        raw.connectToServer(socket);
        ASSERT_TRUE(raw.waitForConnected(2000)) << socket.toStdString();
        raw.write(bad);
        raw.waitForBytesWritten(2000);
        QByteArray answer;
        while (raw.state() == QLocalSocket::ConnectedState && raw.waitForReadyRead(3000))
            answer += raw.readAll();
        answer += raw.readAll();
        EXPECT_TRUE(answer.startsWith("error\n")) << answer.toStdString();
    }

    // Watching: a line a second until stopped.
    QProcess watch;
    watch.setProcessEnvironment(environment);
    watch.start(SONVALE_BINARY, {"--status", "--watch"});
    QByteArray lines;
    while (lines.count('\n') < 2 && watch.waitForReadyRead(3000))
        lines += watch.readAllStandardOutput();
    watch.kill();
    watch.waitForFinished(5000);
    EXPECT_GE(lines.count('\n'), 2);

    // A reset starts a new measurement: three seconds later than a command's round trip.
    EXPECT_EQ(run({"--reset"}).exitCode, 0);
    const QJsonObject after = QJsonDocument::fromJson(run({"--status", "--json"}).out.toUtf8()).object();
    EXPECT_TRUE(after["maxShortTerm"].isNull()) << "no whole short-term window since the reset";
    EXPECT_EQ(meter.state(), QProcess::Running);
}

// Two meters, system audio and an input (the second output's monitor), each read its own tone
// against its own target, and each panel shows its tone on target once the second is given its
// own (a hand edit of its entry in the settings); a reset of one leaves the other's measurement;
// an outage of the server is cut out of both measurements; they are kept in the settings, each
// with its target, and come back at the next launch; the second goes when asked.
TEST_F(RunningMeter, SeveralMetersReadTheirOwnTonesAgainstTheirOwnTargetsAndComeBack)
{
    auto run = [&](const QStringList& arguments) {
        QProcess command;
        command.setProcessEnvironment(environment);
        command.start(SONVALE_BINARY, arguments);
        command.waitForFinished(10000);
        return Ran{command.exitCode(), QString::fromUtf8(command.readAllStandardOutput()),
                   QString::fromUtf8(command.readAllStandardError())};
    };
    auto status = [&] { return QJsonDocument::fromJson(run({"--status", "--json"}).out.toUtf8()).object(); };
    // -14 LUFS on the default output, -23 on the other.
    auto play = [&](const char* sink, double loudness) {
        return std::make_unique<TonePlayer>(server.address(), sink, 997.0, std::pow(10.0, loudness / 20.0), 120.0);
    };
    auto programme = play("sonvale_main", -14.0);
    auto microphone = play("sonvale_second", -23.0);
    const QString input = "device:sonvale_second.monitor";
    QJsonObject now;
    // Each its tone, over a whole short-term window.
    auto eachReadsItsTone = [&](double secondTarget) {
        return waitFor([&] {
            now = status();
            const QJsonArray meters = now["meters"].toArray();
            return meters.size() == 2 && now["integrated"] == meters[0].toObject()["integrated"] &&
                   !meters[0].toObject()["maxShortTerm"].isNull() && !meters[1].toObject()["maxShortTerm"].isNull() &&
                   std::fabs(meters[0].toObject()["integrated"].toDouble() + 14.0) <= 0.1 &&
                   std::fabs(meters[1].toObject()["integrated"].toDouble() + 23.0) <= 0.1 &&
                   meters[0].toObject()["target"] == QJsonValue(-14.0) &&
                   meters[1].toObject()["target"] == QJsonValue(secondTarget);
        });
    };
    // The two panels side by side at the window's right, each with its integrated headline.
    const QRect firstHeadline = headline.translated(-200, 0), secondHeadline = headline;
    auto bothOnTarget = [&](const QImage& s) {
        return count(s, firstHeadline, onTargetGreen) > 150 && count(s, secondHeadline, onTargetGreen) > 150;
    };

    launch();
    ASSERT_TRUE(waitFor([&] { return status()["state"].toString() == "measuring"; }));
    const Ran added = run({"--add-meter", input});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    ASSERT_TRUE(eachReadsItsTone(-14.0)) << QJsonDocument(now).toJson().toStdString();
    EXPECT_EQ(now["meters"].toArray()[0].toObject()["source"].toString(), "System audio (all apps)");
    EXPECT_EQ(storedSettings()["meters"].toArray(),
              (QJsonArray{QJsonObject{{"source", "system"}}, QJsonObject{{"source", input}}}));
    EXPECT_EQ(run({"--status"}).out.count('\n'), 2) << "a line per meter";
    // At the first's target, the second's tone is under it.
    EXPECT_GE(waitToSee([&](const QImage& s) { return count(s, secondHeadline, underBlue) > 150; }, 15.0), 0)
        << "the second panel never read under the first's target";

    // The second given a target of its own by hand: its panel shows its tone on it, the
    // first's stays.
    QJsonObject edited = storedSettings();
    edited["meters"] = QJsonArray{QJsonObject{{"source", "system"}},
                                  QJsonObject{{"source", input}, {"target", -23.0}, {"targetPreset", "ebuR128"}}};
    {
        const QString path = folder.path() + "/config/Quenfold/Sonvale/settings.json";
        QFile aside(path + ".new");
        ASSERT_TRUE(aside.open(QIODevice::WriteOnly));
        aside.write(QJsonDocument(edited).toJson());
        aside.close();
        ASSERT_EQ(::rename(QFile::encodeName(aside.fileName()).constData(), QFile::encodeName(path).constData()), 0);
    }
    ASSERT_TRUE(eachReadsItsTone(-23.0)) << QJsonDocument(now).toJson().toStdString();
    EXPECT_GE(waitToSee(bothOnTarget, 15.0), 0) << "each panel on its own target";
    screenshot("running-meter-two-targets.png");
    // The first panel has its meter's menu too, on a right click (which resets nothing).
    const int windows = meterWindowsShown();
    const QPoint firstPanel = firstHeadline.center() + QPoint(0, 120);
    x11("xdotool", {"mousemove", QString::number(firstPanel.x()), QString::number(firstPanel.y()), "click", "3"});
    EXPECT_TRUE(waitFor([&] { return meterWindowsShown() == windows + 1; })) << "the first panel's menu opened";
    const QImage menu = screenshot("running-meter-first-panel-menu.png");
    EXPECT_GT(count(menu, QRect(firstPanel, QSize(150, 100)), [](const QColor& c) { return c.lightness() > 200; }), 200)
        << "its menu drawn where it was asked for";
    x11("xdotool", {"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return meterWindowsShown() == windows; })) << "the menu closed";
    EXPECT_FALSE(status()["meters"].toArray()[0].toObject()["maxShortTerm"].isNull()) << "nothing was reset";

    // The server gone for four seconds and started again, the tones played again: both meters
    // measure on, the outage cut out of each.
    server.stop();
    programme.reset();
    microphone.reset();
    ASSERT_TRUE(waitFor([&] {
        now = status();
        return now["meters"].toArray().size() == 2 && now["meters"].toArray()[0].toObject()["state"] == "no server" &&
               now["meters"].toArray()[1].toObject()["state"] == "no server";
    })) << QJsonDocument(now).toJson().toStdString();
    std::this_thread::sleep_for(std::chrono::seconds(4));  // the outage itself
    server.restart();
    programme = play("sonvale_main", -14.0);
    microphone = play("sonvale_second", -23.0);
    ASSERT_TRUE(waitFor([&] {
        now = status();
        const QJsonArray meters = now["meters"].toArray();
        return meters.size() == 2 && meters[0].toObject()["state"] == "measuring" &&
               meters[1].toObject()["state"] == "measuring" && std::fabs(meters[0].toObject()["momentary"].toDouble(-100) + 14.0) < 0.3 &&
               std::fabs(meters[1].toObject()["momentary"].toDouble(-100) + 23.0) < 0.3;
    })) << QJsonDocument(now).toJson().toStdString();
    ASSERT_TRUE(eachReadsItsTone(-23.0)) << "after the outage: " << QJsonDocument(now).toJson().toStdString();
    EXPECT_GE(waitToSee(bothOnTarget, 15.0), 0) << "each panel on its own target after the outage";

    // A reset of the second alone: no whole short-term window of its own since, the first's kept.
    ASSERT_EQ(run({"--reset", "2"}).exitCode, 0);
    now = status();
    EXPECT_TRUE(now["meters"].toArray()[1].toObject()["maxShortTerm"].isNull()) << QJsonDocument(now).toJson().toStdString();
    EXPECT_FALSE(now["maxShortTerm"].isNull()) << QJsonDocument(now).toJson().toStdString();
    EXPECT_EQ(run({"--reset", "3"}).exitCode, 1) << "no third meter";

    // Quit and launched again: both meters come back, each on its own tone.
    ::kill(static_cast<pid_t>(meter.processId()), SIGTERM);
    ASSERT_TRUE(meter.waitForFinished(5000));
    EXPECT_EQ(meter.exitCode(), 0);
    launch();
    ASSERT_TRUE(eachReadsItsTone(-23.0)) << QJsonDocument(now).toJson().toStdString();
    EXPECT_GE(waitToSee(bothOnTarget, 15.0), 0) << "each panel on its own target at the next launch";

    ASSERT_EQ(run({"--remove-meter", "2"}).exitCode, 0);
    EXPECT_EQ(status()["meters"].toArray().size(), 1);
    EXPECT_EQ(storedSettings()["meters"].toArray(), (QJsonArray{QJsonObject{{"source", "system"}}}));
    EXPECT_EQ(run({"--remove-meter", "1"}).exitCode, 1) << "the first stays";
}

// Dialogue loudness live: off by default, and --status --json says so with nulls. Turned on by a
// hand edit of the settings, it starts a new measurement; espeak-ng's speech with pink noise
// 12 LU under it, played into the output, reads within 1 LU of the speech alone, and the speech
// the detector found near what was spoken (over noise it finds a little less of it than over
// silence: 58 % of the file benchmark's 65 %). The report says what --status says.
TEST_F(RunningMeter, DialogueLoudnessOfSpeechOverABed)
{
    constexpr double rate = 48000.0;
    const speech::Spoken spoken = speech::dialogue(speech::someLines(), 2.0, rate);
    ASSERT_FALSE(spoken.samples.empty()) << "espeak-ng and ffmpeg make the speech";
    const double seconds = static_cast<double>(spoken.samples.size()) / rate;
    const double speechAlone = speech::loudnessOf(spoken.samples, rate) + 10.0 * std::log10(2.0);  // both channels
    auto programme = std::make_shared<std::vector<float>>(
        speech::bedUnder(spoken.samples, speech::pinkNoise(seconds, rate), 12.0, rate));
    for (size_t i = 0; i < programme->size(); ++i)
        (*programme)[i] += spoken.samples[i];

    auto run = [&](const QStringList& arguments) {
        QProcess command;
        command.setProcessEnvironment(environment);
        command.start(SONVALE_BINARY, arguments);
        command.waitForFinished(10000);
        return QString::fromUtf8(command.readAllStandardOutput());
    };
    QJsonObject now;
    auto status = [&] {
        now = QJsonDocument::fromJson(run({"--status", "--json"}).toUtf8()).object();
        return now;
    };
    auto shown = [&] { return QJsonDocument(now).toJson().toStdString(); };

    launch();
    ASSERT_TRUE(waitFor([&] { return status().contains("integrated"); })) << "the meter answers";
    EXPECT_TRUE(now.contains("dialogue") && now["dialogue"].isNull()) << shown();
    EXPECT_TRUE(now.contains("dialoguePercent") && now["dialoguePercent"].isNull()) << shown();

    QJsonObject edited = storedSettings();
    edited["dialogueLoudness"] = true;
    {
        const QString path = folder.path() + "/config/Quenfold/Sonvale/settings.json";
        QDir().mkpath(QFileInfo(path).path());
        QFile aside(path + ".new");
        ASSERT_TRUE(aside.open(QIODevice::WriteOnly));
        aside.write(QJsonDocument(edited).toJson());
        aside.close();
        ASSERT_EQ(::rename(QFile::encodeName(aside.fileName()).constData(), QFile::encodeName(path).constData()), 0);
    }
    ASSERT_TRUE(waitFor([&] { return status()["dialoguePercent"].isDouble(); })) << shown();

    auto player = std::make_unique<TonePlayer>(
        server.address(), "sonvale_main",
        [programme](int64_t n) { return n < static_cast<int64_t>(programme->size()) ? (*programme)[n] : 0.0f; },
        seconds + 0.5);
    // Longer than waitFor waits: the programme plays in real time.
    for (const auto start = Clock::now(); !player->finished() && Clock::now() - start < std::chrono::seconds(120);)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(player->finished());
    ASSERT_FALSE(player->failed());
    // Its last hops measured too.
    const double played = status()["duration"].toDouble();
    ASSERT_TRUE(waitFor([&] { return status()["duration"].toDouble() >= played + 1.0; })) << shown();

    ASSERT_TRUE(now["dialogue"].isDouble()) << shown();
    EXPECT_NEAR(now["dialogue"].toDouble(), speechAlone, 1.0) << shown();
    // The programme measured holds silence before and after it: the speech found, in seconds,
    // against what the same detector finds in the programme measured as a file. (How near that
    // comes to the speech spoken is the dialogue benchmark's question, not this one's.)
    const double found = now["dialoguePercent"].toDouble() / 100.0 * now["duration"].toDouble();
    const double foundInFile = speechFoundInFile(*programme, rate);
    EXPECT_NEAR(found, foundInFile, 0.15 * foundInFile) << shown();

    QDir(folder.path()).mkdir("reports");
    const QStringList written = run({"--save-report", folder.path() + "/reports"}).split('\n', Qt::SkipEmptyParts);
    const auto json = std::find_if(written.begin(), written.end(), [](const QString& p) { return p.endsWith(".json"); });
    ASSERT_NE(json, written.end()) << written.join(' ').toStdString();
    QFile file(*json);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_NEAR(report["dialogue"].toDouble(), now["dialogue"].toDouble(), 0.1) << shown();
    EXPECT_NEAR(report["dialoguePercent"].toDouble(), now["dialoguePercent"].toDouble(), 1.0) << shown();
}
