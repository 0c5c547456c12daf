#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Views/Readings.h"
#include "Views/WaveformView.h"
#include "engine/MeterEngine.h"
#include "strip/StripReadout.h"
#include "strip/StripWindow.h"
#include "support/Pixels.h"
#include "support/Signals.h"

namespace {

// Centred along its edge where the screen is wider than the strip; from the screen's left edge
// where it is not (the offscreen screen of these tests is 800 pixels wide), never off it.
void expectCentredOrFromTheLeft(const QWidget& strip, const QRect& area)
{
    if (strip.width() <= area.width()) {
        EXPECT_LE(std::abs(strip.geometry().center().x() - area.center().x()), 1) << "centred";
    } else {
        EXPECT_EQ(strip.x(), area.left()) << "from the left edge";
    }
}

// The strip's pixels at a device pixel ratio, saved as <name>.png for people to look at.
QImage picture(QWidget& strip, double ratio, const std::string& name)
{
    QImage image(strip.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    strip.render(&image);
    const std::string path = (std::filesystem::current_path() / (name + ".png")).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
    return image;
}

// Pixels of a region in the strip's own pixels, whatever the picture's ratio.
int count(const QImage& image, QRect area, const std::function<bool(const QColor&)>& match)
{
    const double ratio = image.devicePixelRatio();
    int found = 0;
    for (int y = static_cast<int>(area.top() * ratio); y < static_cast<int>((area.bottom() + 1) * ratio); ++y)
        for (int x = static_cast<int>(area.left() * ratio); x < static_cast<int>((area.right() + 1) * ratio); ++x)
            found += x < image.width() && y < image.height() && match(image.pixelColor(x, y)) ? 1 : 0;
    return found;
}

bool amber(const QColor& c)
{
    return near(c, 255, 168, 26, 10);
}

}  // namespace

// The strip stands along the bottom of the primary screen, above every window and out of the
// keyboard's way: the compact waveform, the readout, the reset button, and the hide button at
// its right end, each button with a tooltip and a signal of its own.
TEST(StripWindow, StandsAtTheBottomWithItsViewsAndButtons)
{
    auto meter = std::make_shared<MeterEngine>();
    StripWindow strip(meter);
    int resets = 0, hides = 0;
    QObject::connect(&strip, &StripWindow::resetClicked, [&] { ++resets; });
    QObject::connect(&strip, &StripWindow::hideClicked, [&] { ++hides; });
    strip.show();

    EXPECT_EQ(strip.windowTitle(), "Sonvale strip");
    EXPECT_EQ(strip.height(), 30);
    EXPECT_TRUE(strip.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(strip.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(strip.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(strip.testAttribute(Qt::WA_X11NetWmWindowTypeDock));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(strip.geometry().bottom(), area.bottom());
    expectCentredOrFromTheLeft(strip, area);
    EXPECT_EQ(strip.waveform().seconds, StripWindow::waveformSeconds);
    EXPECT_TRUE(strip.waveform().compact);
    EXPECT_LT(strip.waveform().geometry().right(), strip.readout().geometry().left());
    EXPECT_LT(strip.readout().geometry().right(), strip.resetButton().geometry().left());

    EXPECT_EQ(strip.resetButton().text(), QString::fromUtf8("\u21BA"));
    EXPECT_EQ(strip.resetButton().toolTip(), "Reset Integrated / Peak (Ctrl+R)");
    EXPECT_TRUE(strip.hideButton().toolTip().startsWith("Hide the strip")) << strip.hideButton().toolTip().toStdString();
    EXPECT_EQ(strip.resetButton().focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(strip.hideButton().focusPolicy(), Qt::NoFocus);
    strip.resetButton().click();
    strip.resetButton().click();
    EXPECT_EQ(resets, 2) << "once per press";
    EXPECT_EQ(hides, 0);
    strip.hideButton().click();
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(strip.isVisible()) << "it tells; whoever keeps the setting hides it";
}

// Real pixels at 1x and 2x: the newest audio at the waveform's right end, the readings handed
// over, the target after them, and an amber badge while paused.
TEST(StripWindow, ItsPixelsAtTwoSizes)
{
    auto meter = std::make_shared<MeterEngine>();
    for (double frequency : {100.0, 1000.0, 10000.0})
        feedMono(*meter, sine(frequency, 0.8, 48000, 24000));
    StripWindow strip(meter);
    strip.resize(strip.sizeHint());
    strip.show();
    Readings readings;
    readings.snap = {-14.3, -14.6, -14.0, 5.0, -1.5, 48000};
    readings.maxima = {-12.1, -13.9};
    readings.target = -14.0;
    strip.refresh(10.0, 0.0, readings);

    const QRect wave = strip.waveform().geometry();
    const QRect readout = strip.readout().geometry();
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const std::string size = ratio == 1.0 ? "1x" : "2x";
        const QImage measuring = picture(strip, ratio, "strip-" + size);
        EXPECT_EQ(count(measuring, strip.rect(), [](const QColor& c) { return c == QColor(Qt::magenta); }), 0)
            << "nothing left unpainted";
        EXPECT_GT(count(measuring, {wave.right() - 6, 13, 4, 4}, [](const QColor& c) { return c.blue() > 200; }), 0)
            << "the newest audio (10 kHz) at the waveform's right end";
        const auto onTarget = [](const QColor& c) { return c.green() > 150 && c.red() < 120; };
        EXPECT_GT(count(measuring, {readout.left(), 0, 70, 30}, onTarget), 20 * ratio * ratio)
            << "the integrated value, on target";
        const auto lightGrey = [](const QColor& c) { return near(c, 153, 153, 153, 40); };
        EXPECT_GT(count(measuring, {readout.left() + 280, 0, 160, 30}, lightGrey), 10 * ratio * ratio)
            << "the target after the readings";
        EXPECT_EQ(count(measuring, readout, amber), 0);
    }
    readings.paused = true;
    strip.refresh(11.0, 0.0, readings);
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage paused = picture(strip, ratio, ratio == 1.0 ? "strip-paused-1x" : "strip-paused-2x");
        EXPECT_GT(count(paused, readout, amber), 150 * ratio * ratio) << "an amber PAUSED badge";
    }
}

// The strip stands along the edge it is given, and a drag from any of its views takes it to the
// nearer edge of the screen it is dropped on, which it tells; a right click opens its menu.
TEST(StripWindow, MovesToTheEdgeItIsDroppedNearAndOpensItsMenu)
{
    StripWindow strip(std::make_shared<MeterEngine>());
    std::vector<std::pair<StripEdge, QString>> moves;
    QObject::connect(&strip, &StripWindow::moved,
                     [&](StripEdge edge, const QString& screen) { moves.emplace_back(edge, screen); });
    QMenu menu;
    menu.addAction("Reset Integrated / Peak");
    strip.setMenu(&menu);
    strip.show();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();

    strip.setPlace({StripEdge::top, ""});
    EXPECT_EQ(strip.geometry().top(), area.top());
    strip.setPlace({StripEdge::bottom, "a screen long gone"});
    EXPECT_EQ(strip.geometry().bottom(), area.bottom()) << "the primary screen's bottom";
    EXPECT_EQ(strip.placedScreen(), screen);

    // Pressed on the waveform, dragged past the threshold to the top half, released.
    QWidget* wave = &strip.waveform();
    auto mouse = [&](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(wave->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(wave, &event);
    };
    const QPoint grabbed = wave->mapToGlobal(QPoint(20, 15));
    const QPoint dropped(area.center().x() + 100, area.top() + area.height() / 4);
    const QPoint before = strip.pos();
    mouse(QEvent::MouseButtonPress, grabbed, Qt::LeftButton);
    mouse(QEvent::MouseMove, grabbed + QPoint(2, -1), Qt::LeftButton);
    EXPECT_EQ(strip.pos(), before) << "not moved within the threshold";
    mouse(QEvent::MouseMove, dropped, Qt::LeftButton);
    EXPECT_EQ(strip.pos(), before + (dropped - grabbed)) << "it follows the mouse";
    mouse(QEvent::MouseButtonRelease, dropped, Qt::NoButton);
    EXPECT_EQ(strip.geometry().top(), area.top()) << "settled along the top edge";
    expectCentredOrFromTheLeft(strip, area);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_pair(StripEdge::top, screen->name()));
    EXPECT_EQ(strip.place(), (StripPlace{StripEdge::top, screen->name()}));

    // A click is no drag: nothing moves, nothing is told.
    const QPoint click = wave->mapToGlobal(QPoint(20, 15));
    mouse(QEvent::MouseButtonPress, click, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, click, Qt::NoButton);
    EXPECT_EQ(strip.geometry().top(), area.top());
    EXPECT_EQ(moves.size(), 1u);

    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(20, 15), wave->mapToGlobal(QPoint(20, 15)));
    QApplication::sendEvent(wave, &rightClick);
    EXPECT_TRUE(menu.isVisible()) << "the menu, from a right click on a view of the strip";
    menu.hide();
}

// A click on the readout while a reading flashes for an alarm says the user has seen it; any
// other click is the strip's own (the start of a drag).
TEST(StripWindow, AClickOnAFlashingReadoutSaysTheAlarmWasSeen)
{
    StripWindow strip(std::make_shared<MeterEngine>());
    int seen = 0;
    QObject::connect(&strip, &StripWindow::alarmsSeen, [&] { ++seen; });
    strip.show();
    auto click = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 15), strip.readout().mapToGlobal(QPointF(20, 15)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&strip.readout(), &press);
    };
    Readings readings;
    strip.refresh(1.0, 0.0, readings);
    click();
    EXPECT_EQ(seen, 0) << "nothing flashes";
    readings.alarmsFlashing.truePeak = true;
    readings.flashLit = true;
    strip.refresh(2.0, 0.0, readings);
    click();
    EXPECT_EQ(seen, 1);
}
