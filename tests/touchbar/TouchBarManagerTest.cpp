#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>

#include <filesystem>
#include <functional>
#include <memory>

#include "Views/Readings.h"
#include "Views/TouchBarLoudnessView.h"
#include "Views/WaveformView.h"
#include "engine/MeterEngine.h"
#include "platform/ui/ClassMethods.h"
#include "platform/ui/SystemStrip.h"
#include "support/Signals.h"
#include "touchbar/TouchBarManager.h"

using namespace platform;

namespace {

const char* const presentNames[] = {"presentSystemModalTouchBar:systemTrayItemIdentifier:",
                                    "presentSystemModalFunctionBar:systemTrayItemIdentifier:"};
const char* const hideNames[] = {"minimizeSystemModalTouchBar:", "minimizeSystemModalFunctionBar:",
                                 "dismissSystemModalTouchBar:", "dismissSystemModalFunctionBar:"};

// A registry of recording class methods: each call is logged as its selector name.
class RecordedMethods {
public:
    void present(const char* name)
    {
        registry->add<TouchBar*, const std::string&>(
            touchBarClass, name, [this, name](TouchBar* bar, const std::string& tray) {
                calls.push_back(name);
                presentedBars.push_back(bar);
                trays.push_back(tray);
            });
    }
    void hide(const char* name)
    {
        registry->add<TouchBar*>(touchBarClass, name, [this, name](TouchBar*) { calls.push_back(name); });
    }
    void addTray()
    {
        registry->add<std::shared_ptr<TouchBarItem>>(touchBarItemClass, "addSystemTrayItem:",
                                                     [this](std::shared_ptr<TouchBarItem> item) {
                                                         calls.push_back("addSystemTrayItem:");
                                                         trayItems.push_back(item);
                                                     });
    }

    std::shared_ptr<ClassMethods> registry = std::make_shared<ClassMethods>();
    std::vector<std::string> calls;
    std::vector<TouchBar*> presentedBars;
    std::vector<std::string> trays;
    std::vector<std::shared_ptr<TouchBarItem>> trayItems;
};

// Centred along its edge where the screen is wider than the strip; from the screen's left edge
// where it is not (the offscreen screen of these tests is 800 points wide), never off it.
void expectCentredOrFromTheLeft(const QWidget& strip, const QRect& area)
{
    if (strip.width() <= area.width()) {
        EXPECT_LE(std::abs(strip.geometry().center().x() - area.center().x()), 1) << "centred";
    } else {
        EXPECT_EQ(strip.x(), area.left()) << "from the left edge";
    }
}

}  // namespace

TEST(TouchBarManager, BarsAndItems)
{
    auto meter = std::make_shared<MeterEngine>();
    TouchBarManager manager(meter, std::make_shared<ClassMethods>());
    EXPECT_EQ(TouchBarManager::waveID, "com.quenfold.sonvale.tb.wave");
    EXPECT_EQ(TouchBarManager::trayID, "com.quenfold.sonvale.tb.tray");

    const std::unique_ptr<TouchBar> bar = manager.makeTouchBar();
    EXPECT_EQ(bar->delegate, &manager);
    EXPECT_EQ(bar->defaultItemIdentifiers,
              (std::vector<std::string>{TouchBarManager::waveID, TouchBarManager::loudID, TouchBarManager::resetID}));
    EXPECT_NE(manager.makeTouchBar(), nullptr) << "a new bar every call";

    EXPECT_EQ(manager.touchBar(*bar, TouchBarManager::trayID), nullptr);
    EXPECT_EQ(manager.touchBar(*bar, "com.quenfold.sonvale.tb.other"), nullptr);
    EXPECT_EQ(manager.touchBar(*bar, "COM.QUENFOLD.SONVALE.TB.WAVE"), nullptr) << "exact, case-sensitive";

    const auto first = manager.touchBar(*bar, TouchBarManager::waveID);
    const auto second = manager.touchBar(*bar, TouchBarManager::waveID);
    ASSERT_EQ(manager.waveViews.size(), 2u);
    EXPECT_NE(first->view(), second->view());
    for (const auto& view : manager.waveViews) {
        EXPECT_EQ(view->minimumSize(), QSize(330, 30));
        EXPECT_EQ(view->maximumSize(), QSize(330, 30));
        EXPECT_EQ(view->seconds, 3.0);
        EXPECT_TRUE(view->compact);
    }
    const auto loud = manager.touchBar(*bar, TouchBarManager::loudID);
    ASSERT_EQ(manager.loudViews.size(), 1u);
    EXPECT_EQ(loud->view(), manager.loudViews[0].get());
    EXPECT_EQ(manager.loudViews[0]->maximumSize(), QSize(420, 30));

    const auto reset = manager.touchBar(*bar, TouchBarManager::resetID);
    auto* button = dynamic_cast<PushButton*>(reset->view());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8("↺"));
    EXPECT_EQ(button->bezelColor(), Rgba::grey(0.25));
    button->click();  // no callback yet: nothing
    int resets = 0;
    manager.onReset = [&] { ++resets; };
    button->click();
    button->click();
    EXPECT_EQ(resets, 2) << "once per press";
}

TEST(TouchBarManager, SystemBarFollowsTheMethodsTheRegistryHas)
{
    struct Case {
        const char* name;
        std::vector<const char*> presenting;  // registered presenting names
        std::vector<const char*> hiding;      // registered hiding names
        bool tray;
        std::vector<std::string> showCalls;   // after one show
        bool visibleAfterShow;
        std::vector<std::string> hideCalls;   // after the following hide
    };
    const std::vector<Case> cases = {
        {"everything", {presentNames[0], presentNames[1]}, {hideNames[0], hideNames[3]}, true,
         {"addSystemTrayItem:", presentNames[0]}, true, {hideNames[0]}},
        {"only the later names", {presentNames[1]}, {hideNames[3]}, true,
         {"addSystemTrayItem:", presentNames[1]}, true, {hideNames[3]}},
        {"no tray item", {presentNames[0]}, {hideNames[1]}, false, {presentNames[0]}, true, {hideNames[1]}},
        {"no presenting method", {}, {hideNames[0]}, true, {"addSystemTrayItem:"}, false, {hideNames[0]}},
        {"nothing at all", {}, {}, false, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedMethods methods;
        for (const char* name : c.presenting)
            methods.present(name);
        for (const char* name : c.hiding)
            methods.hide(name);
        if (c.tray)
            methods.addTray();
        TouchBarManager manager(std::make_shared<MeterEngine>(), methods.registry);

        manager.hideSystemBar();
        EXPECT_TRUE(methods.calls.empty()) << "a hide before any show does nothing";
        EXPECT_FALSE(manager.systemBarVisible);

        manager.showSystemBar();
        EXPECT_EQ(methods.calls, c.showCalls);
        EXPECT_EQ(manager.systemBarVisible, c.visibleAfterShow);
        ASSERT_NE(manager.systemBar, nullptr) << "the bar is made whatever the registry holds";
        EXPECT_EQ(manager.trayInstalled, c.tray);
        EXPECT_EQ(manager.dfrLoaded(), c.tray) << "the library is loaded with the tray item";
        EXPECT_EQ(manager.dfr(), nullptr) << "no DFRFoundation on this system";
        if (!methods.presentedBars.empty()) {
            EXPECT_EQ(methods.presentedBars[0], manager.systemBar.get());
            EXPECT_EQ(methods.trays[0], TouchBarManager::trayID);
        }
        if (c.tray) {
            ASSERT_EQ(methods.trayItems.size(), 1u);
            EXPECT_EQ(methods.trayItems[0]->identifier(), TouchBarManager::trayID);
            auto* lufs = dynamic_cast<PushButton*>(methods.trayItems[0]->view());
            ASSERT_NE(lufs, nullptr);
            EXPECT_EQ(lufs->text(), "LUFS");
            EXPECT_TRUE(lufs->font().bold());
        }

        methods.calls.clear();
        manager.hideSystemBar();
        EXPECT_EQ(methods.calls, c.hideCalls);
        EXPECT_FALSE(manager.systemBarVisible) << "hidden even where no hiding method exists";

        // Shown again: the same bar, and no second tray item.
        TouchBar* bar = manager.systemBar.get();
        manager.showSystemBar();
        EXPECT_EQ(manager.systemBar.get(), bar);
        EXPECT_EQ(methods.trayItems.size(), c.tray ? 1u : 0u);
    }
}

TEST(TouchBarManager, TrayItemIsTriedAgainUntilTheMethodExists)
{
    RecordedMethods methods;
    methods.present(presentNames[0]);
    methods.hide(hideNames[0]);
    TouchBarManager manager(std::make_shared<MeterEngine>(), methods.registry);
    manager.showSystemBar();
    EXPECT_FALSE(manager.trayInstalled);

    methods.addTray();
    manager.showSystemBar();
    EXPECT_TRUE(manager.trayInstalled) << "also without the DFRFoundation library";
    manager.showSystemBar();
    EXPECT_EQ(std::count(methods.calls.begin(), methods.calls.end(), "addSystemTrayItem:"), 1);

    // The control-strip button toggles the bar and writes nothing else.
    auto* lufs = dynamic_cast<PushButton*>(methods.trayItems.at(0)->view());
    ASSERT_NE(lufs, nullptr);
    ASSERT_TRUE(manager.systemBarVisible);
    lufs->click();
    EXPECT_FALSE(manager.systemBarVisible);
    lufs->click();
    EXPECT_TRUE(manager.systemBarVisible);
}

TEST(TouchBarManager, ButtonsOutlivingTheManagerDoNothing)
{
    RecordedMethods methods;
    methods.present(presentNames[0]);
    methods.addTray();
    std::shared_ptr<TouchBarItem> tray;
    {
        TouchBarManager manager(std::make_shared<MeterEngine>(), methods.registry);
        manager.showSystemBar();
        tray = methods.trayItems.at(0);
    }
    methods.calls.clear();
    dynamic_cast<PushButton*>(tray->view())->click();
    EXPECT_TRUE(methods.calls.empty());
}

TEST(TouchBarManager, TheStripShowsTheBarAtTheBottomOfTheScreen)
{
    auto methods = std::make_shared<ClassMethods>();
    SystemStrip::registerPresentation(*methods);
    auto meter = std::make_shared<MeterEngine>();
    for (double frequency : {100.0, 1000.0, 10000.0})
        feedMono(*meter, sine(frequency, 0.8, 48000, 24000));
    TouchBarManager manager(meter, methods);
    manager.showSystemBar();
    ASSERT_TRUE(manager.systemBarVisible);
    ASSERT_TRUE(manager.trayInstalled);
    ASSERT_EQ(manager.loudViews.size(), 1u);
    manager.loudViews[0]->snap = {-14.3, -14.6, -14.0, 5.0, -1.5, 48000};

    SystemStrip& strip = SystemStrip::shared();
    EXPECT_TRUE(strip.isVisible());
    EXPECT_EQ(strip.presented(), manager.systemBar.get());
    EXPECT_EQ(strip.height(), 30);
    EXPECT_TRUE(strip.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(strip.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(strip.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(strip.geometry().bottom(), screen.bottom());
    expectCentredOrFromTheLeft(strip, screen);
    // The items side by side, then the control-strip button at the right end.
    QWidget* wave = manager.waveViews.at(0).get();
    QWidget* loud = manager.loudViews.at(0).get();
    EXPECT_EQ(wave->parentWidget(), &strip);
    EXPECT_LT(wave->geometry().right(), loud->geometry().left());
    auto children = strip.findChildren<PushButton*>();
    ASSERT_EQ(children.size(), 2);
    const auto lufs = std::find_if(children.begin(), children.end(), [](auto* b) { return b->text() == "LUFS"; });
    ASSERT_NE(lufs, children.end());
    EXPECT_GE((*lufs)->geometry().right(), strip.width() - 1 - 6);

    const QImage image = strip.grab().toImage();
    EXPECT_TRUE(image.save(QString::fromStdString((std::filesystem::current_path() / "strip.png").string())));
    const QColor blueAtWaveEnd = image.pixelColor(wave->geometry().right() - 4, 15);
    EXPECT_GT(blueAtWaveEnd.blue(), 200) << "the newest audio (10 kHz) at the waveform's right end";

    // Paused, through the readings the controller hands over: the badge shows in the readout.
    auto amber = [](const QColor& c) {
        return std::abs(c.red() - 255) <= 10 && std::abs(c.green() - 168) <= 10 && std::abs(c.blue() - 26) <= 10;
    };
    auto amberIn = [&](const QImage& picture) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = loud->geometry().left(); x <= loud->geometry().right(); ++x)
                count += amber(picture.pixelColor(x, y)) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(amberIn(image), 0);
    Readings readings;
    readings.snap = manager.loudViews[0]->snap;
    readings.maxima = {-12.1, -13.9};
    readings.paused = true;
    manager.loudViews[0]->setReadings(readings);
    const QImage paused = strip.grab().toImage();
    EXPECT_TRUE(paused.save(QString::fromStdString((std::filesystem::current_path() / "strip-paused.png").string())));
    EXPECT_GT(amberIn(paused), 150) << "an amber PAUSED badge";

    manager.hideSystemBar();
    EXPECT_FALSE(strip.isVisible());
    EXPECT_EQ(strip.presented(), nullptr) << "minimised, it keeps no bar whose owner may go";
    EXPECT_EQ(wave->parentWidget(), nullptr);
}

// The strip stands along the edge it is given, and a drag from any of its views takes it to
// the nearer edge of the screen it is dropped on, which is told for the settings; a right
// click opens the menu it was given.
TEST(TouchBarManager, TheStripMovesToTheEdgeItIsDroppedNearAndOpensItsMenu)
{
    auto methods = std::make_shared<ClassMethods>();
    SystemStrip::registerPresentation(*methods);
    auto meter = std::make_shared<MeterEngine>();
    TouchBarManager manager(meter, methods);
    std::vector<std::pair<std::string, std::string>> moves;
    manager.onMoved = [&](const std::string& edge, const std::string& screen) { moves.emplace_back(edge, screen); };
    QMenu menu;
    menu.addAction("Reset Integrated / Peak");
    manager.setSystemBarMenu(&menu);
    manager.showSystemBar();
    SystemStrip& strip = SystemStrip::shared();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    auto restore = qScopeGuard([&] {
        manager.placeSystemBar("bottom", "");
        manager.hideSystemBar();
    });

    manager.placeSystemBar("top", "");
    EXPECT_EQ(strip.geometry().top(), area.top());
    manager.placeSystemBar("bottom", "a screen long gone");
    EXPECT_EQ(strip.geometry().bottom(), area.bottom()) << "the primary screen's bottom";
    EXPECT_EQ(strip.placedScreen(), screen);

    // Pressed on the waveform, dragged past the threshold to the top half, released.
    QWidget* wave = manager.waveViews.at(0).get();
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
    EXPECT_EQ(moves[0], std::make_pair(std::string("top"), screen->name().toStdString()));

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
