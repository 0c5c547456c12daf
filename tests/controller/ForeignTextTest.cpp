#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include <memory>

#include "Views/ForeignText.h"
#include "controller/AppDelegate.h"
#include "controller/MeterMenu.h"
#include "platform/desktop/AlertPresenter.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/Window.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "support/ForeignNames.h"
#include "support/MenuTitles.h"

using namespace platform;

namespace {

constexpr QChar ellipsis(0x2026);

// The item of `menu` whose title, as the menu shows it, starts with `start`.
QAction* itemStarting(QMenu* menu, const QString& start)
{
    for (QAction* item : menu->actions())
        if (shownTitle(item).startsWith(start))
            return item;
    return nullptr;
}

// How large the tooltip `text` opens on screen, in pixels.
QSize toolTipSize(const QString& text)
{
    QToolTip::showText(QPoint(0, 0), text);
    QSize size;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            size = top->size();
    QToolTip::hideText();
    return size;
}

// What a message box shows: its headline and the text under it, as its labels show them.
struct ShownAlert {
    QString headline, below;
};

// Shows `message` as the meter's alerts show a warning, and reads the box back before it is closed.
ShownAlert shownWarning(const std::string& message)
{
    ShownAlert shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible())
                continue;
            const auto label = [&](const char* name) {
                const QLabel* l = box->findChild<QLabel*>(name);
                return l ? asLabelShows(l->text(), l->textFormat()) : QString();
            };
            shown = {label("qt_msgbox_label"), label("qt_msgbox_informativelabel")};
            box->close();
        }
    });
    closer.start(10);
    messageBoxAlerts()->runWarning("Sonvale", message);
    return shown;
}

// Launches the meter on a server that calls a device, what a player plays and the
// application chosen `name`, and checks every text of the meter's that shows it.
class ForeignNames : public FakeDesktop {
public:
    void checkEverywhereShown(const std::string& name);
};

}  // namespace

// Names another program gives, as hostile as it likes (markup, right-to-left marks, overrides
// and letters, line breaks, 3,000 characters), wherever the meter shows one: the Audio Source
// menu, the tray's tooltip, the window's title, an alert. Each shows it as plain text, on one
// line, cut short with the whole name in the item's tooltip, and the meter's own words around
// it keep their order, left to right.
TEST_F(ForeignNames, ShowAsPlainTextOnOneLineAndLeaveTheTextAroundThemAsItReads)
{
    for (const ForeignName& foreign : foreignNames()) {
        SCOPED_TRACE(foreign.what);
        app.reset();
        soundServer = std::make_shared<FakeSoundServer>();
        store = std::make_shared<MemorySettingsStore>();
        alerts = std::make_shared<RecordingAlerts>();
        FakeDesktop::SetUp();
        checkEverywhereShown(foreign.name);
        if (app)
            app->applicationWillTerminate();
    }
}

void ForeignNames::checkEverywhereShown(const std::string& name)
{
    const QFont font = QApplication::font();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    soundServer->addSource("foreign-uid", name, 2);
    soundServer->addSinkInput(7, "Player", name);
    store->setObject("source", "app:" + name);  // chosen, and playing nothing: waited for
    AppDelegate& a = launch();
    a.refresh();

    // The Audio Source menu: the device by its description, the player by what it plays, the
    // application chosen as not playing.
    emit a.menus->meterMenu->aboutToShow();
    QMenu* sources = nullptr;
    for (QAction* item : a.menus->meterMenu->actions())
        if (shownTitle(item) == "Audio Source")
            sources = item->menu();
    ASSERT_TRUE(sources);
    emit sources->aboutToShow();
    QAction* device = nullptr;
    QAction* chosen = nullptr;
    for (QAction* item : sources->actions()) {
        if (item->data() == QVariant(QString("device:foreign-uid")))
            device = item;
        if (item->data() == QVariant(QString::fromStdString("app:" + name)))
            chosen = item;
    }
    QAction* player = itemStarting(sources, "   Player \u2014 ");
    ASSERT_TRUE(device && player && chosen);
    const QString deviceTitle = shownTitle(device), playerTitle = shownTitle(player), chosenTitle = shownTitle(chosen);
    const QString shownDevice = withoutDirectionControls(deviceTitle).mid(3);
    EXPECT_TRUE(deviceTitle.startsWith("   "));
    EXPECT_TRUE(showsName(shownDevice, name, 64));
    EXPECT_TRUE(showsName(withoutDirectionControls(playerTitle).mid(12), name, 40));
    EXPECT_EQ(withoutDirectionControls(chosenTitle), "   " + shownDevice + " \u2014 not playing");
    EXPECT_TRUE(oursReadsInOrder(deviceTitle, 3, 0, sources->font()));
    EXPECT_TRUE(oursReadsInOrder(playerTitle, 12, 0, sources->font()));
    EXPECT_TRUE(oursReadsInOrder(chosenTitle, 3, 14, sources->font()));
    EXPECT_LE(sources->sizeHint().width(), screen.width());
    // What the menu cut is in the item's tooltip, whole, as plain text, and the tooltip fits on
    // the screen.
    if (shownDevice.endsWith(ellipsis)) {
        EXPECT_TRUE(sources->toolTipsVisible());
        QString whole = withoutDirectionControls(asLabelShows(device->toolTip()));
        whole.remove('\n');
        EXPECT_TRUE(showsName(whole, name, longestWhole));
        if (characterCount(namesLetters(name)) <= longestWhole) {
            EXPECT_EQ(whole, namesLetters(name));
        }
        EXPECT_TRUE(screen.contains(QRect(QPoint(0, 0), toolTipSize(device->toolTip()))));
    }

    // The tray's tooltip: what is awaited, and the application.
    const std::string toolTip = a.tray->toolTip();
    EXPECT_EQ(asLabelShows(a.tray->trayToolTip()), QString::fromStdString(toolTip)) << "as plain text";
    const QStringList lines = QString::fromStdString(toolTip).split('\n');
    ASSERT_EQ(lines.size(), 3) << toolTip;
    EXPECT_TRUE(lines[0].startsWith("Sonvale: Waiting for ") && lines[0].endsWith(ellipsis)) << toolTip;
    // A name cut short brings its own ellipsis, and the line adds none.
    const bool cut = shownDevice.endsWith(ellipsis);
    EXPECT_EQ(withoutDirectionControls(lines[0]).mid(21), cut ? shownDevice : shownDevice + ellipsis);
    EXPECT_TRUE(oursReadsInOrder(lines[0], 21, cut ? 0 : 1, font));
    EXPECT_TRUE(lines[2].startsWith("Application: ")) << toolTip;
    EXPECT_EQ(withoutDirectionControls(lines[2]).mid(13), shownDevice);
    EXPECT_TRUE(oursReadsInOrder(lines[2], 13, 0, font));
    EXPECT_TRUE(screen.contains(QRect(QPoint(0, 0), toolTipSize(a.tray->trayToolTip()))));

    // The window's title.
    const QString title = a.window->windowTitle();
    EXPECT_EQ(withoutDirectionControls(title), "Sonvale \u2014 " + shownDevice);
    EXPECT_TRUE(oursReadsInOrder(title, 10, 0, font));

    // An alert: the device chosen, which the server refuses to record.
    soundServer->recordError = AudioError{AudioError::Kind::failed, "Access denied"};
    device->trigger();
    ASSERT_EQ(alerts->shown.size(), 1u);
    const std::string message = alerts->shown[0].informativeText;
    const QString opening = QString::fromStdString(message).section('\n', 0, 0);
    const QString openingLetters = withoutDirectionControls(opening);
    EXPECT_TRUE(openingLetters.startsWith("Could not open " + shownDevice + ": ")) << opening.toStdString();
    EXPECT_TRUE(openingLetters.endsWith("(Access denied)")) << opening.toStdString();
    EXPECT_TRUE(oursReadsInOrder(opening, 15, openingLetters.size() - 15 - shownDevice.size(), font));
    const ShownAlert shown = shownWarning(message);
    EXPECT_EQ(shown.headline, "Sonvale");
    EXPECT_EQ(shown.below, QString::fromStdString(message)) << "as plain text";
}

// The notification service reads a body as markup where it says it does ("body-markup"): a
// body is then sent as the markup of its text, so that whatever it holds shows as it is. To one
// that reads none, it is sent as it is.
TEST(DesktopNotifications, ABodyShowsItsTextWhetherTheServiceReadsMarkupOrNot)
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    const QDBusConnection connection = QDBusConnection::connectToBus(address, "foreign-text-test");
    ASSERT_TRUE(connection.isConnected());
    auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus("foreign-text-test"); });

    QTemporaryDir folder;
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup ? "a service that reads markup" : "one that reads none");
        const QString told = folder.filePath(markup ? "markup.txt" : "plain.txt");
        QProcess service;
        service.setProcessEnvironment(environment);
        service.start(NOTIFICATION_RECORDER, markup ? QStringList{"--markup", told} : QStringList{told});
        ASSERT_TRUE(service.waitForStarted(5000));
        ASSERT_TRUE(service.waitForReadyRead(10000)) << service.readAllStandardError().toStdString();
        ASSERT_EQ(service.readLine().trimmed(), "ready");
        auto stopService = qScopeGuard([&] {
            service.terminate();
            service.waitForFinished(5000);
        });
        // The bodies, as the recorder wrote them, each as its service shows it.
        const auto shownBodies = [&] {
            QStringList bodies;
            QFile file(told);
            if (!file.open(QIODevice::ReadOnly))
                return bodies;
            for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
                QString body;
                const QString written = line.section('\t', 4);  // after the icon, the hints and the summary
                for (qsizetype i = 0; i < written.size(); ++i)
                    body += written[i] == '\\' && i + 1 < written.size() ? (written[++i] == 'n' ? QChar('\n') : written[i])
                                                                         : written[i];
                if (!markup) {
                    bodies << body;
                    continue;
                }
                // Markup's text, as a service reads it: an element in it would show as one, and
                // the characters markup gives a meaning are written as entities.
                if (body.contains('<')) {
                    bodies << "unread markup: " + body;
                    continue;
                }
                bodies << body.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'")
                              .replace("&amp;", "&");
            }
            return bodies;
        };

        const std::shared_ptr<DesktopNotifications> notifications = busNotifications(connection);
        QStringList sent;
        for (const ForeignName& foreign : foreignNames()) {
            const std::string body = "Nothing is measured from " + foreign.name + " since 21:14:03";
            notifications->notify("Nothing measured", body, DesktopNotifications::Urgency::normal);
            sent << QString::fromStdString(body);
        }
        EXPECT_TRUE(runEventsUntil([&] { return shownBodies().size() == sent.size(); }, 10.0));
        EXPECT_EQ(shownBodies(), sent);
    }
}
