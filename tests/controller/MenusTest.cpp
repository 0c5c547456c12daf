/*
 * Drives the meter's menus as a user would and checks what follows in the settings, the panels,
 * the windows and the alerts. The Menus tests launch the application on a fake desktop, open a
 * menu by sending its aboutToShow signal, trigger items by the title shown and read the outcome
 * back; the MenusForReal tests do the same with a settings file and a running Pulse server. What
 * the application should start with, such as another settings store in defaults, has to be set
 * before launch(). Check marks changed by a choice are read after the menu has been opened again.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <memory>

#include "Views/MeterPanelView.h"
#include "Views/WaveformView.h"
#include "capture/ApplicationSource.h"
#include "capture/InputDeviceSource.h"
#include "controller/MeterApp.h"
#include "controller/CustomTargetDialog.h"
#include "controller/DisplayRefresh.h"
#include "controller/MeterActions.h"
#include "controller/Meter.h"
#include "controller/MeterMenu.h"
#include "controller/RemoteControl.h"
#include "controller/SourceController.h"
#include "history/HistoryController.h"
#include "platform/audio/SoundServer.h"
#include "platform/files/SettingsStore.h"
#include "platform/files/SettingsFile.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/SystemServices.h"
#include "platform/desktop/Window.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "support/MenuTitles.h"
#include "support/PulseServer.h"
#include "support/RecordingAlerts.h"
#include "support/RecordingCanvas.h"
#include "support/TonePlayer.h"
#include "strip/StripWindow.h"
#include "tray/TrayBadge.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>

using namespace platform;

namespace {

// An opened menu: its items as title and check state, submenus by title. An item that is not
// there is a failure, and an action that does nothing in its place, so the test goes on.
struct Opened {
    // Null when the item asked for has no submenu, since submenu() passes on whatever menu the
    // item has. actions() then gives an empty list, so the other methods work on a null menu as on
    // an empty one.
    QMenu* menu;
    QList<QAction*> actions() const { return menu ? menu->actions() : QList<QAction*>{}; }
    QAction* item(const QString& title) const
    {
        // Titles are compared as the menu shows them, so callers leave out the ampersand that
        // marks a mnemonic. The first match is returned, which means two items with equal titles
        // cannot be told apart through this method.
        for (QAction* a : actions())
            if (shownTitle(a) == title)
                return a;
        ADD_FAILURE() << "no item " << title.toStdString();
        // One action shared by every miss. It is static, so the pointer returned stays valid, and
        // nothing is connected to it, so a test that triggers it does no harm. Its menu is null,
        // which makes submenu() of a missing title an empty menu.
        static QAction missing;
        return &missing;
    }
    bool has(const QString& title) const
    {
        const QList<QAction*> all = actions();
        return std::any_of(all.begin(), all.end(), [&](QAction* a) { return shownTitle(a) == title; });
    }
    Opened submenu(const QString& title) const { return {item(title)->menu()}; }
    // Goes down into submenus and returns one flat list in menu order: an item's own title comes
    // before the titles checked inside it. With the default settings "4 seconds" therefore comes
    // before "3 LU", which sits two levels down under Alarms.
    std::vector<QString> checked() const
    {
        std::vector<QString> out;
        for (QAction* a : actions()) {
            if (a->isChecked())
                out.push_back(shownTitle(a));
            if (a->menu())
                for (const QString& inner : Opened{a->menu()}.checked())
                    out.push_back(inner);
        }
        return out;
    }
    // Separators become a dash, so comparing a list of titles also fixes where the groups are
    // divided. Disabled headings are listed like other items.
    std::vector<QString> titles() const
    {
        std::vector<QString> out;
        for (QAction* a : actions())
            out.push_back(a->isSeparator() ? "—" : shownTitle(a));
        return out;
    }
};

// Nothing appears on screen: only the signal is sent, which lets the application bring the menu up
// to date. An Opened taken before a choice is not refreshed by itself, so the tests call this
// again before they look at check marks.
Opened open(QMenu* menu)
{
    emit menu->aboutToShow();  // what the desktop does before it shows the menu
    return {menu};
}

using Menus = FakeDesktop;  // a mic and an interface

// What a real launch is given, with its settings in `file` and its alerts recorded.
Services realServices(const QString& file, const PulseServer& server)
{
    // Two calls with the same file share its settings, which is how the tests below stand in for
    // two launches by the same user. Each call makes its own connection from the server's address.
    return {std::make_shared<SettingsFile>(file), std::make_shared<RecordingAlerts>(), mediaTime, true,
            connectToPulseServer(server.address()), nullptr};
}

}  // namespace

// Compares whole lists instead of looking for single items, so an item added, renamed or moved
// fails here, and so does a separator that has shifted.
TEST_F(Menus, TheMeterMenuItemByItem)
{
    MeterApp& a = launch();
    const Opened meter = open(a.menus()->meterMenu);
    // With a single meter running there is no Remove Meter item, and the pause item does not say
    // which meter it pauses. Both change once a second meter is added, as the tests further down
    // show.
    EXPECT_EQ(meter.titles(),
              (std::vector<QString>{"Reset Integrated / Peak", "Pause Measurement", "—", "Audio Source",
                                    "Add Meter", "Loudness Target", "Show Loudness Relative to Target",
                                    "Dialogue Loudness", "Loudness Scale EBU +18", "Show History",
                                    "Save Report…", "Analyze File…", "Waveform Length", "Alarms", "—",
                                    "Always on Top", "Meter Strip over All Apps", "Show Meter Window", "Start at Login",
                                    "—", "Quit Sonvale"}));
    EXPECT_EQ(meter.item("Reset Integrated / Peak")->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(meter.item("Pause Measurement")->shortcut(), QKeySequence("Ctrl+P"));
    // Opened again and again, it keeps one set of submenus, not one for every opening.
    const qsizetype submenus = a.menus()->meterMenu->findChildren<QMenu*>().size();
    // findChildren looks at every depth, so a submenu inside Alarms that was built again without
    // the old one being deleted would raise the count as well.
    for (int opening = 0; opening < 5; ++opening)
        open(a.menus()->meterMenu);
    EXPECT_EQ(a.menus()->meterMenu->findChildren<QMenu*>().size(), submenus);
    EXPECT_EQ(meter.item("Show History")->shortcut(), QKeySequence("Ctrl+G"));
    EXPECT_EQ(meter.item("Save Report…")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(meter.item("Quit Sonvale")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(meter.submenu("Audio Source").titles(),
              (std::vector<QString>{"System Audio — all apps (recommended)", "—",
                                    "Input devices (microphones, interfaces, monitors)", "   Desk Mic", "   USB Audio Interface",
                                    "—", "Applications (playing now)", "   None playing now", "—",
                                    "Mono Inputs as Dual Mono (+3 LU)"}));
    // Headings are ordinary items that have been disabled, so that they cannot be chosen as a
    // source. The line that fills in for an empty list of applications has to be disabled for the
    // same reason.
    EXPECT_FALSE(meter.submenu("Audio Source").item("Input devices (microphones, interfaces, monitors)")->isEnabled());
    EXPECT_FALSE(meter.submenu("Audio Source").item("Applications (playing now)")->isEnabled());
    EXPECT_FALSE(meter.submenu("Audio Source").item("   None playing now")->isEnabled());
    // The item carries its source in the form the "source" setting has: "device:" followed by the
    // device's uid, not the description shown in the title.
    EXPECT_EQ(meter.submenu("Audio Source").item("   Desk Mic")->data(), QVariant(QString("device:mic-uid")));
    EXPECT_EQ(meter.submenu("Loudness Target").titles(),
              (std::vector<QString>{"Spotify / YouTube / Tidal  (-14)", "Apple Music  (-16)", "Podcast  (-16)",
                                    "Speech AES TD1008  (-18)", "Broadcast EBU R128  (-23)",
                                    "Broadcast EBU R128 s1, short form  (-23)", "Broadcast ATSC A/85  (-24)",
                                    "Broadcast OP-59, Australia  (-24)",
                                    "Loud master / Club  (-9)",
                                    "—", "Custom…"}));
    EXPECT_EQ(meter.submenu("Waveform Length").titles(),
              (std::vector<QString>{"2 seconds", "4 seconds", "8 seconds", "15 seconds", "30 seconds"}));
    EXPECT_EQ(meter.submenu("Alarms").titles(),
              (std::vector<QString>{"True Peak over the Ceiling", "Loudness above Target", "Loudness below Target",
                                    "Source Lost", "—", "Above or below Target by", "For More Than"}));
    EXPECT_EQ(meter.submenu("Alarms").submenu("Above or below Target by").titles(),
              (std::vector<QString>{"1 LU", "2 LU", "3 LU", "4 LU", "6 LU"}));
    EXPECT_EQ(meter.submenu("Alarms").submenu("For More Than").titles(),
              (std::vector<QString>{"3 seconds", "5 seconds", "10 seconds", "20 seconds", "30 seconds"}));
    // Empty settings: the defaults carry the check marks.
    EXPECT_EQ(meter.checked(),
              (std::vector<QString>{"System Audio — all apps (recommended)", "Spotify / YouTube / Tidal  (-14)",
                                    "4 seconds", "True Peak over the Ceiling", "Loudness above Target", "Source Lost",
                                    "3 LU", "10 seconds", "Always on Top", "Meter Strip over All Apps"}));

    // The tray icon's menu is the same menu.
    ASSERT_TRUE(a.trayIcon());
    // The tray's menu is opened on its own before it is read, so its check marks are brought up to
    // date by its own signal and not by the opening above.
    const Opened status = open(a.trayIcon()->menu());
    EXPECT_EQ(status.titles(), meter.titles());
    EXPECT_EQ(status.checked(), meter.checked());
}

// A loudness no preset has is a target of one's own; a length the menu does not offer checks nothing.
TEST_F(Menus, StoredSettingsThatMatchNoEntry)
{
    // -30 is the loudness of no preset, so the Custom item takes the check mark and shows the
    // number. 10 seconds lies between the entries for 8 and 15, and neither neighbour is checked
    // in its place.
    store->setObject("target", -30.0);
    store->setObject("seconds", 10.0);
    store->setObject("source", std::string("device:usb-uid"));
    MeterApp& a = launch();
    const Opened meter = open(a.menus()->meterMenu);
    EXPECT_EQ(meter.submenu("Loudness Target").checked(), (std::vector<QString>{"Custom  (-30)…"}));
    EXPECT_TRUE(meter.submenu("Waveform Length").checked().empty());
    EXPECT_EQ(meter.submenu("Audio Source").checked(), (std::vector<QString>{"   USB Audio Interface"}));
}

// Both presets aim at -16, so the number alone cannot tell which was chosen. The preset's name is
// stored beside it and decides the check mark: going from Podcast to Apple Music leaves "target"
// at -16 and turns "targetPreset" from "podcast" into "appleMusic".
TEST_F(Menus, PodcastAndAppleMusicAreNeverBothChecked)
{
    MeterApp& a = launch();
    open(a.menus()->meterMenu).submenu("Loudness Target").item("Podcast  (-16)")->trigger();
    EXPECT_EQ(store->number("target"), -16.0);
    EXPECT_EQ(store->string("targetPreset"), "podcast");
    EXPECT_EQ(open(a.menus()->meterMenu).submenu("Loudness Target").checked(), (std::vector<QString>{"Podcast  (-16)"}));
    open(a.menus()->meterMenu).submenu("Loudness Target").item("Apple Music  (-16)")->trigger();
    EXPECT_EQ(store->number("target"), -16.0);
    EXPECT_EQ(store->string("targetPreset"), "appleMusic");
    EXPECT_EQ(open(a.menus()->meterMenu).submenu("Loudness Target").checked(), (std::vector<QString>{"Apple Music  (-16)"}));

    open(a.menus()->meterMenu).submenu("Waveform Length").item("30 seconds")->trigger();
    EXPECT_EQ(store->number("seconds"), 30.0);
    // The main waveform takes the new length at once, without a call to refresh().
    EXPECT_EQ(a.waveform()->seconds, 30.0);
    EXPECT_EQ(a.stripWindow()->waveform().seconds, 3.0) << "the strip keeps its own span";
}

// Custom… asks over the window for a loudness and a ceiling of one's own; every display then
// aims at them, and the menu names the target while it is chosen. Cancelling changes nothing.
TEST_F(Menus, ACustomTargetIsAskedForOverTheWindowAndAimedAt)
{
    MeterApp& a = launch();
    ASSERT_TRUE(runEventsUntil([&] { return a.mainWindow()->isOnScreen(); }, 2.0));
    // Searched for on each call and not kept, because the dialog leaves the window once it is
    // answered. Null therefore means that no question is open, which the waits below rely on.
    const auto dialog = [&] { return a.mainWindow()->findChild<CustomTargetDialog*>(); };
    // Found by its data, because its title changes: "Custom…" reads "Custom  (-24.5)…" while such
    // a target is chosen. The menu is opened on each call, so the action is the one the menu
    // offers at that moment.
    const auto custom = [&] {
        for (QAction* item : open(a.menus()->meterMenu).submenu("Loudness Target").menu->actions())
            if (item->data() == QVariant(QString("custom")))
                return item;
        return static_cast<QAction*>(nullptr);
    };
    // Asks one question from start to end: chooses the item, waits for the dialog, fills in both
    // fields, answers and waits until the dialog is gone. A failed ASSERT leaves only this lambda,
    // so the test itself goes on with its next check.
    const auto ask = [&](double loudness, double ceiling, bool confirm) {
        ASSERT_TRUE(custom());
        custom()->trigger();
        ASSERT_TRUE(runEventsUntil([&] { return dialog() && dialog()->isVisible(); }, 2.0));
        EXPECT_EQ(dialog()->parentWidget(), a.mainWindow()) << "tied to the meter's window";
        EXPECT_TRUE(dialog()->isModal());
        dialog()->loudness->setText(QString::number(loudness));
        dialog()->ceiling->setText(QString::number(ceiling));
        confirm ? dialog()->accept() : dialog()->reject();
        ASSERT_TRUE(runEventsUntil([&] { return !dialog(); }, 2.0)) << "gone once answered";
    };

    // -24.46 is taken to a tenth and stored as -24.5. The panel's target, its caption and the
    // menu's title then all show -24.5, so what is aimed at and what is read agree.
    ask(-24.46, -2.0, true);
    EXPECT_EQ(store->number("target"), -24.5);
    EXPECT_EQ(store->number("ceiling"), -2.0);
    EXPECT_EQ(store->string("targetPreset"), "custom");
    a.refresh();
    EXPECT_EQ(a.firstPanel()->target, -24.5);
    EXPECT_EQ(a.firstPanel()->ceiling, -2.0) << "the true peak is coloured against it";
    // The canvas records the texts drawn on it, so the caption is checked as the panel paints it
    // and not just as a field of the panel.
    RecordingCanvas canvas;
    a.firstPanel()->draw(canvas, 200, 230);
    EXPECT_EQ(canvas.text("target -24.5").text, "target -24.5");
    EXPECT_EQ(open(a.menus()->meterMenu).submenu("Loudness Target").checked(),
              (std::vector<QString>{"Custom  (-24.5)…"}));

    // Both numbers lie within their ranges, so only the cancelling can be what keeps them from
    // being stored.
    ask(-30.0, -5.0, false);
    EXPECT_EQ(store->number("target"), -24.5) << "cancelled";
    EXPECT_EQ(store->number("ceiling"), -2.0);

    // A preset comes with its own ceiling, here -1, which applies while the preset is chosen. The
    // -2 typed before is not lost by that: the dialog opened below offers it again.
    open(a.menus()->meterMenu).submenu("Loudness Target").item("Spotify / YouTube / Tidal  (-14)")->trigger();
    a.refresh();
    EXPECT_EQ(a.firstPanel()->ceiling, -1.0) << "the preset's own";
    EXPECT_EQ(shownTitle(custom()), "Custom…") << "named while it is chosen only";
    custom()->trigger();
    ASSERT_TRUE(runEventsUntil([&] { return dialog() && dialog()->isVisible(); }, 2.0));
    // The field shows the number as the locale writes it, so the expected text is made through
    // QLocale; a fixed "-2.0" would fail where the decimal sign is a comma.
    EXPECT_EQ(dialog()->ceiling->text(), QLocale().toString(-2.0, 'f', 1)) << "one's own ceiling, remembered";
    dialog()->reject();
}

namespace {

// The locale the application's texts follow, for the scope.
class ScopedQtLocale {
public:
    explicit ScopedQtLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~ScopedQtLocale() { QLocale::setDefault(saved); }

private:
    // Needs no initializer: a default-constructed QLocale takes the default in force at that
    // moment, and members are built before the constructor's body sets the new default. The
    // destructor can thus put the earlier one back.
    QLocale saved;
};

}  // namespace

// What is typed in the Custom dialog is taken as typed, to a tenth: with the locale's decimal
// comma, or a point. What is no number, or lies outside the range shown beside its field, is
// refused: the note beside the field says why as soon as the field is left, OK leaves the dialog
// open and the target as it was, and the field keeps what was typed. Nothing is put right to
// another number.
TEST_F(Menus, ACustomTargetIsTakenAsTypedOrRefusedBesideItsField)
{
    struct Case {
        const char* locale;
        const char* loudness;
        const char* ceiling;
        // Whether this holds a number decides which half of the checks runs after OK: the refusal,
        // with the dialog still open, or the stored target.
        std::optional<double> stored;   // the loudness stored, none where refused
        const char* loudnessNote;       // beside the field once it is left
        const char* ceilingNote;
    };
    // -50 and -4.9 lie outside -40 to -5 and are refused, but " -40.04 " is taken: the spaces do
    // not count, and to a tenth it is -40.0, the end of the range. "-1e1" is refused although it
    // could be read as -10. In German both "-24,5" and "-24.5" give -24.5, so the point is not
    // taken for a thousands separator. The typographic minus sign counts as a minus.
    const Case cases[] = {
        {"en_US", "-50", "-1", std::nullopt, "-50 is out of range: type a number from -40 to -5", "from -10 to 0"},
        {"en_US", "-4.9", "-1", std::nullopt, "-4.9 is out of range: type a number from -40 to -5", "from -10 to 0"},
        {"en_US", "abc", "-1", std::nullopt, "\u201Cabc\u201D is not a number: type one from -40 to -5",
         "from -10 to 0"},
        {"en_US", "", "-1", std::nullopt, "Type a number from -40 to -5", "from -10 to 0"},
        {"en_US", "-1e1", "-1", std::nullopt, "\u201C-1e1\u201D is not a number: type one from -40 to -5",
         "from -10 to 0"},
        {"en_US", "-18", "0.5", std::nullopt, "from -40 to -5", "0.5 is out of range: type a number from -10 to 0"},
        {"en_US", "-18", "-2..5", std::nullopt, "from -40 to -5",
         "\u201C-2..5\u201D is not a number: type one from -10 to 0"},
        {"de_DE", "-24,5", "-1,5", -24.5, "from -40 to -5", "from -10 to 0"},
        {"de_DE", "-24.5", "-1", -24.5, "from -40 to -5", "from -10 to 0"},
        {"en_US", "-24.5", "-1.5", -24.5, "from -40 to -5", "from -10 to 0"},
        {"en_US", " -40.04 ", "-10", -40.0, "from -40 to -5", "from -10 to 0"},
        {"en_US", "\u2212" "18", "0", -18.0, "from -40 to -5", "from -10 to 0"},
    };
    MeterApp& a = launch();
    ASSERT_TRUE(runEventsUntil([&] { return a.mainWindow()->isOnScreen(); }, 2.0));
    const auto dialog = [&] { return a.mainWindow()->findChild<CustomTargetDialog*>(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale << " \"" << c.loudness << "\" \"" << c.ceiling << "\"");
        // In force while the dialog is opened, typed into and answered, and undone at the end of
        // each pass, so no row inherits the locale of the row before.
        const ScopedQtLocale locale{QLocale(c.locale)};
        // Every row starts from the same target and preset. Without this, a number stored by an
        // earlier row could pass for one that a refusal had left alone.
        store->setObject("target", -14.0);
        store->setObject("targetPreset", std::string("streaming"));
        QAction* custom = nullptr;
        for (QAction* item : open(a.menus()->meterMenu).submenu("Loudness Target").menu->actions())
            if (item->data() == QVariant(QString("custom")))
                custom = item;
        ASSERT_TRUE(custom);
        custom->trigger();
        ASSERT_TRUE(runEventsUntil([&] { return dialog() && dialog()->isVisible(); }, 2.0));
        // Valid only until the dialog is answered. After accept or reject the code goes back to
        // dialog(), which looks again and gives null once the dialog is gone.
        CustomTargetDialog& asked = *dialog();
        // A field's note changes when the field loses the focus, and Qt gives widgets the focus
        // only in the active window. The window is made active here so that this does not depend
        // on a window manager.
        QApplication::setActiveWindow(&asked);
        // Replaces what a field holds the way a user would: selects all, deletes, types and leaves
        // with Tab. The deletion is a step of its own because one row types nothing at all, and
        // the old number would otherwise stay in the field.
        const auto type = [&](QLineEdit* field, const QString& text) {
            field->setFocus();
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            // Typed key by key where the keys are on the test's keyboard; the minus sign is not.
            if (text.toLatin1() == text.toUtf8())
                QTest::keyClicks(field, text);
            else
                field->insert(text);
            QTest::keyClick(field, Qt::Key_Tab);  // leaves it
            EXPECT_EQ(field->text(), text) << "as typed";
        };
        type(asked.loudness, QString::fromUtf8(c.loudness));
        type(asked.ceiling, QString::fromUtf8(c.ceiling));
        EXPECT_EQ(asked.loudnessNote->text(), QString::fromUtf8(c.loudnessNote));
        EXPECT_EQ(asked.ceilingNote->text(), QString::fromUtf8(c.ceilingNote));
        // Beside its own field: on its row, to its right.
        for (const auto& [field, note] :
             {std::pair{asked.loudness, asked.loudnessNote}, std::pair{asked.ceiling, asked.ceilingNote}}) {
            EXPECT_TRUE(note->isVisible());
            // The note must start to the right of the field's right edge, and its middle may be
            // off the field's middle by less than half the field's height, which puts the two on
            // one row.
            EXPECT_GT(note->geometry().left(), field->geometry().right());
            EXPECT_LT(std::abs(note->geometry().center().y() - field->geometry().center().y()), field->height() / 2);
        }
        // The button is clicked, and accept() is not called directly, so the way from OK to the
        // check of both fields is tested along with the check.
        asked.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        if (!c.stored) {
            EXPECT_TRUE(asked.isVisible()) << "refused: the dialog stays";
            // One bad field is enough to refuse both: in the row with "-18" and "0.5" the loudness
            // is fine, yet the target has to stay at -14.
            EXPECT_EQ(store->number("target"), -14.0) << "the target as it was";
            EXPECT_EQ(store->string("targetPreset"), "streaming");
            EXPECT_EQ(asked.loudness->text(), QString::fromUtf8(c.loudness)) << "never another number";
            EXPECT_EQ(asked.ceiling->text(), QString::fromUtf8(c.ceiling));
            asked.reject();
        } else {
            EXPECT_EQ(store->number("target"), *c.stored);
            EXPECT_EQ(store->string("targetPreset"), "custom");
        }
        ASSERT_TRUE(runEventsUntil([&] { return !dialog(); }, 2.0)) << "gone once answered";
    }
    // The table's last row types "0", the upper end of -10 to 0. It has to be stored as a number
    // like any other and not be taken for an empty answer.
    EXPECT_EQ(store->number("ceiling"), 0.0) << "the last one taken";
}

// The dialog's title is whole: it is wider than the title in the desktop's font, with room
// for a title bar's buttons.
TEST_F(Menus, TheCustomDialogsTitleIsWhole)
{
    MeterApp& a = launch();
    // Sends the signal directly, without going through a menu item. The dialog has to exist as
    // soon as the signal returns, but it may be shown a little later, so only its visibility is
    // waited for.
    emit a.menus()->customTargetAsked();
    CustomTargetDialog* dialog = a.mainWindow()->findChild<CustomTargetDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(runEventsUntil([&] { return dialog->isVisible(); }, 2.0));
    EXPECT_EQ(dialog->windowTitle(), "Custom Loudness Target");
    // The title bar belongs to the window manager, so the title is measured in the dialog's own
    // font instead. On top of that come 96 pixels, three times 32, for the buttons.
    EXPECT_GE(dialog->width(), QFontMetrics(dialog->font()).horizontalAdvance(dialog->windowTitle()) + 3 * 32);
    dialog->reject();
}

// Hand-edited numbers out of range show as the nearest sensible value (the menus then check
// whichever entry is that value, if any); the file keeps what the user wrote.
TEST_F(Menus, HandEditedValuesShowAsTheNearestSensibleOne)
{
    struct Case {
        const char* key;
        const char* written;  // as the user typed it into the file
        double shown;
        const char* checked;  // in the key's submenu; empty: nothing
        const char* caption;  // the panel's, for a target
    };
    // A target is held between -70 and 0, a length between 2 and 30 seconds: 1e308 shows as 0, -80
    // as -70 and 45 as 30. Values inside are left exact, so -18.25 is still aimed at as -18.25 and
    // only its texts are rounded, to -18.3. With no preset name in the file, -23 checks the first
    // preset of that loudness and not the short form.
    const Case cases[] = {
        {"target", "1e308", 0.0, "Custom  (0)…", "target 0"},
        {"target", "-1e9", -70.0, "Custom  (-70)…", "target -70"},
        {"target", "5", 0.0, "Custom  (0)…", "target 0"},
        {"target", "-80", -70.0, "Custom  (-70)…", "target -70"},
        {"target", "0.5", 0.0, "Custom  (0)…", "target 0"},
        {"target", "-70", -70.0, "Custom  (-70)…", "target -70"},
        {"target", "0", 0.0, "Custom  (0)…", "target 0"},
        {"target", "-18.25", -18.25, "Custom  (-18.3)…", "target -18.3"},
        {"target", "-23", -23.0, "Broadcast EBU R128  (-23)", "target -23"},
        {"seconds", "0", 2.0, "2 seconds", ""},
        {"seconds", "-3", 2.0, "2 seconds", ""},
        {"seconds", "1e9", 30.0, "30 seconds", ""},
        {"seconds", "1", 2.0, "2 seconds", ""},
        {"seconds", "2", 2.0, "2 seconds", ""},
        {"seconds", "30", 30.0, "30 seconds", ""},
        {"seconds", "45", 30.0, "30 seconds", ""},
        {"seconds", "10", 10.0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.written);
        // Each row has a folder and a file of its own. The file is written by hand and not through
        // a store, because the row's text, such as "-1e9", has to reach the parser exactly as a
        // user typed it.
        QTemporaryDir folder;
        const QString path = folder.path() + "/settings.json";
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("{\"") + c.key + "\": " + c.written + "}\n");
        }
        // Gives the next launch a store on the file just written, in place of the one the fixture
        // had.
        defaults = std::make_shared<SettingsFile>(path);
        MeterApp& a = launch();
        const bool isTarget = std::string(c.key) == "target";
        EXPECT_EQ(isTarget ? a.storedSettings().target() : a.storedSettings().seconds(), c.shown);
        const QString submenu = isTarget ? "Loudness Target" : "Waveform Length";
        const std::vector<QString> checked = open(a.menus()->meterMenu).submenu(submenu).checked();
        // An empty text in the row means that nothing is checked; *c.checked is then the
        // terminating zero, and the expected list is empty.
        EXPECT_EQ(checked, *c.checked ? std::vector<QString>{c.checked} : std::vector<QString>{});
        if (isTarget) {
            ASSERT_TRUE(runEventsUntil([&] { return a.mainWindow()->isOnScreen(); }, 2.0));
            a.refresh();
            EXPECT_EQ(a.firstPanel()->target, c.shown);
            RecordingCanvas canvas;
            a.firstPanel()->draw(canvas, 200, 230);
            EXPECT_EQ(canvas.text(c.caption).text, c.caption);
        } else {
            EXPECT_EQ(a.waveform()->seconds, c.shown) << "the waveform's span from launch";
        }
        // The application is gone before the file is read, so a corrected number written while it
        // ran or as it closed would be noticed.
        app.reset();

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonValue kept = QJsonDocument::fromJson(file.readAll()).object().value(c.key);
        // The row's text is turned into a number without any limits, so the file is compared with
        // what was written and not with what was shown: 45 has to be 45 still, though the waveform
        // shows 30 seconds.
        EXPECT_EQ(kept.toDouble(), std::strtod(c.written, nullptr)) << "the file keeps what the user wrote";
    }

    // Numbers no JSON file holds, from another store: the defaults.
    defaults = store;
    // These are not moved to the nearest end of the range, as 1e308 was above. Infinity does not
    // become 0 or 30; each setting falls back to its default, a target of -14 and a length of 4
    // seconds.
    for (const double odd : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        SCOPED_TRACE(odd);
        store->setObject("target", odd);
        store->setObject("seconds", odd);
        // Only built, not run through launch(), which is enough to read the settings. In each
        // later pass the new application exists before the assignment destroys the previous one.
        app = std::make_unique<MeterApp>(services());
        EXPECT_EQ(app->storedSettings().target(), -14.0);
        EXPECT_EQ(app->storedSettings().seconds(), 4.0);
    }

    // A length chosen from the menu reaches the waveform the same way.
    MeterApp& a = launch();
    // No entry offers 0 seconds, so the signal is sent by hand to show that the limits also hold
    // between a menu and the waveform: 0 becomes 2, while 15 passes unchanged.
    emit a.menus()->secondsChosen(0.0);
    EXPECT_EQ(a.waveform()->seconds, 2.0);
    emit a.menus()->secondsChosen(15.0);
    EXPECT_EQ(a.waveform()->seconds, 15.0);
}

// A choice that cannot be saved (here the settings folder's place is taken by a file, which
// stops even root) holds for the run, and the user hears of it once.
TEST_F(Menus, AChoiceThatCannotBeSavedHoldsForTheRunAndIsToldOnce)
{
    QTemporaryDir folder;
    {
        // With a plain file in the folder's place nothing can be created beneath it. The system's
        // reason for that is "Not a directory", which the alert is expected to repeat.
        QFile blocker(folder.path() + "/Sonvale");
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString path = folder.path() + "/Sonvale/settings.json";
    defaults = std::make_shared<SettingsFile>(path);
    MeterApp& a = launch();
    ASSERT_TRUE(runEventsUntil([&] { return a.mainWindow()->isOnScreen(); }, 2.0));
    // Nothing is told at launch, although the settings path cannot be used: the alert belongs to
    // the first choice that fails to be saved.
    ASSERT_TRUE(alerts->shown.empty());

    open(a.menus()->meterMenu).submenu("Loudness Target").item("Broadcast EBU R128  (-23)")->trigger();
    a.refresh();
    // The panel aims at -23 although the file could not be written, so the value is held in memory
    // for the run.
    EXPECT_EQ(a.firstPanel()->target, -23.0);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "Sonvale");
    const std::string& told = alerts->shown[0].informativeText;
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // with these words. What follows the reason is left open, apart from the sentence looked for
    // next.
    EXPECT_EQ(told.rfind("Sonvale could not save its settings to " + path.toStdString() + ": Not a directory", 0), 0u)
        << told;
    EXPECT_NE(told.find("Your choices apply until Sonvale quits."), std::string::npos) << told;

    // Three more choices, none of which can be saved either. They must work like the first, on the
    // panel, in the waveform and in the menu's check marks, while the count of alerts stays at
    // one.
    open(a.menus()->meterMenu).submenu("Loudness Target").item("Loud master / Club  (-9)")->trigger();
    open(a.menus()->meterMenu).submenu("Waveform Length").item("15 seconds")->trigger();
    open(a.menus()->meterMenu).submenu("Audio Source").item("   Desk Mic")->trigger();
    a.refresh();
    EXPECT_EQ(a.firstPanel()->target, -9.0);
    EXPECT_EQ(a.waveform()->seconds, 15.0);
    EXPECT_EQ(a.firstPanel()->sourceName, "Desk Mic");
    const Opened meter = open(a.menus()->meterMenu);
    EXPECT_EQ(meter.submenu("Loudness Target").checked(), (std::vector<QString>{"Loud master / Club  (-9)"}));
    EXPECT_EQ(meter.submenu("Waveform Length").checked(), (std::vector<QString>{"15 seconds"}));
    EXPECT_EQ(meter.submenu("Audio Source").checked(), (std::vector<QString>{"   Desk Mic"}));
    EXPECT_EQ(alerts->shown.size(), 1u) << "told once";
}

// Two inputs that share a description are told apart by their names, and the chosen one alone
// is checked.
TEST_F(Menus, InputsWithTheSameDescriptionAreToldApart)
{
    // Equal descriptions would give equal titles, so the name follows in brackets for both of
    // them. Desk Mic, whose description no other input has, keeps its plain title.
    soundServer->addSource("null1.monitor", "Monitor of Null Output", 2);
    soundServer->addSource("null2.monitor", "Monitor of Null Output", 2);
    store->setObject("source", std::string("device:null2.monitor"));
    MeterApp& a = launch();
    const Opened sources = open(a.menus()->meterMenu).submenu("Audio Source");
    const std::vector<QString> titles = sources.titles();
    for (const QString& title : {QString("   Monitor of Null Output  (null1.monitor)"),
                                 QString("   Monitor of Null Output  (null2.monitor)"), QString("   Desk Mic")})
        EXPECT_EQ(std::count(titles.begin(), titles.end(), title), 1) << title.toStdString();
    // Were the check mark decided by the description, both monitors would be listed here. It has
    // to follow the name stored after "device:".
    EXPECT_EQ(sources.checked(), (std::vector<QString>{"   Monitor of Null Output  (null2.monitor)"}));
}

TEST_F(Menus, SourcesOnAnOlderSystemAndWithoutDevices)
{
    // Set before the launch, together with the empty list of sources, so the application starts on
    // a server that offers neither system audio nor an input. One alert has been shown by the time
    // launch() returns.
    systemAudioCapture = false;
    soundServer->state.sources.clear();
    MeterApp& a = launch();
    ASSERT_EQ(alerts->shown.size(), 1u);
    const Opened sources = open(a.menus()->meterMenu).submenu("Audio Source");
    // The heading for input devices stays although no device follows it, while the list of
    // applications has a line saying that none is playing.
    EXPECT_EQ(sources.titles(), (std::vector<QString>{"System Audio — not offered by this sound server", "—",
                                                      "Input devices (microphones, interfaces, monitors)", "—",
                                                      "Applications (playing now)", "   None playing now", "—",
                                                      "Mono Inputs as Dual Mono (+3 LU)"}));
    EXPECT_FALSE(sources.item("System Audio — not offered by this sound server")->isEnabled());
    EXPECT_TRUE(sources.checked().empty());

    // A device that appears (the server reports it) is listed at the next opening, to be chosen.
    soundServer->addSource("usb-uid", "USB Audio Interface", 2);
    soundServer->tell(SoundServer::Change::devices);
    EXPECT_TRUE(open(a.menus()->meterMenu).submenu("Audio Source").checked().empty());
    // Index 3 is the first line below the heading for inputs; the system audio line, a separator
    // and the heading come before it. The device is offered but not taken up unasked, which is why
    // nothing is checked above.
    EXPECT_EQ(open(a.menus()->meterMenu).submenu("Audio Source").titles()[3], "   USB Audio Interface");
}

TEST_F(Menus, AlwaysOnTopTwiceRestoresTheLevelAndStoresIt)
{
    MeterApp& a = launch();
    // Nothing has been stored yet and the window already floats, so the first choice of the item
    // turns that off and the second turns it on again.
    ASSERT_TRUE(a.mainWindow()->isFloating());
    open(a.menus()->meterMenu).item("Always on Top")->trigger();
    EXPECT_FALSE(a.mainWindow()->isFloating());
    EXPECT_EQ(store->boolean("onTop"), false);
    // In Qt, changing the window flags of a widget on screen hides it until it is shown again, so
    // the switch is also checked for leaving the window visible.
    EXPECT_TRUE(a.mainWindow()->isVisible());
    open(a.menus()->meterMenu).item("Always on Top")->trigger();
    EXPECT_TRUE(a.mainWindow()->isFloating());
    EXPECT_EQ(store->boolean("onTop"), true) << "stored explicitly, though it was absent before";
}

// Dual mono is stored, told to the meter and to --status, and starts a new measurement: a mono
// input measured another way is another measurement. A mono input reads 3.01 LU louder with it.
TEST_F(Menus, DualMonoIsStoredAndMeasuresAMonoInputOnBothSides)
{
    MeterApp& a = launch();
    // Two seconds of a 997 Hz sine with amplitude 0.1 at 48 kHz. A full-scale sine of that
    // frequency in one channel measures -3.01 LUFS, and 0.1 is 20 dB below full scale, so about
    // -23.01 is expected, within the 0.05 allowed below.
    std::vector<float> tone(48000 * 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 997.0 * static_cast<double>(i) / 48000.0));
    // Feeds the same tone each time and returns the integrated loudness. That value covers
    // everything since the measurement began, so results with and without dual mono can be
    // compared only because each switch starts afresh.
    auto measured = [&] {
        a.firstMeter().engine->processMono(tone.data(), 1, static_cast<int64_t>(tone.size()));
        return a.firstMeter().engine->snapshot().integrated;
    };
    const double one = measured();
    EXPECT_NEAR(one, -23.0, 0.05);
    for (const bool dual : {true, false}) {
        SCOPED_TRACE(dual ? "on" : "off");
        // The same item is triggered in both passes: the first time it turns the setting on, the
        // second time off again.
        open(a.menus()->meterMenu).submenu("Audio Source").item("Mono Inputs as Dual Mono (+3 LU)")->trigger();
        EXPECT_EQ(store->boolean("dualMono"), dual);
        // Minus infinity is what the engine gives before it has measured anything. Seeing it here
        // shows that the tone measured the other way does not go into the next result.
        EXPECT_EQ(a.firstMeter().engine->snapshot().integrated, -std::numeric_limits<double>::infinity()) << "a new measurement";
        EXPECT_EQ(open(a.menus()->meterMenu).submenu("Audio Source").item("Mono Inputs as Dual Mono (+3 LU)")->isChecked(),
                  dual);
        // Three characters stand before the JSON in the answer; mid(3) skips them, so that the
        // parser gets only the object.
        const QJsonObject status = QJsonDocument::fromJson(a.answerRequest("status-json").mid(3)).object();
        EXPECT_EQ(status["dualMono"], QJsonValue(dual));
        // Counting the one channel on both sides doubles its energy, which adds 10·log10(2), or
        // 3.01 LU. With the setting off again the same tone has to come back to its first value.
        EXPECT_NEAR(measured() - one, dual ? 3.01 : 0.0, 0.01);
    }
}

// Dialogue Loudness is off by default, and --status says so with nulls; turned on, it is stored,
// the meter measures dialogue, and the Loudness Target menus offer the dialogue preset, which
// goes again when it is turned off.
TEST_F(Menus, DialogueLoudnessIsStoredAndOffersTheDialoguePreset)
{
    MeterApp& a = launch();
    ASSERT_TRUE(runEventsUntil([&] { return a.mainWindow()->isOnScreen(); }, 2.0)) << "the panel is shown";
    const QString preset = "Streaming drama (dialogue)  (-27)";
    auto status = [&] { return QJsonDocument::fromJson(a.answerRequest("status-json").mid(3)).object(); };
    EXPECT_FALSE(open(a.menus()->meterMenu).item("Dialogue Loudness")->isChecked());
    EXPECT_FALSE(open(a.menus()->meterMenu).submenu("Loudness Target").has(preset));
    EXPECT_TRUE(status()["dialogue"].isNull());
    EXPECT_TRUE(status()["dialoguePercent"].isNull());
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        open(a.menus()->meterMenu).item("Dialogue Loudness")->trigger();
        a.refresh();
        EXPECT_EQ(store->boolean("dialogueLoudness"), on);
        EXPECT_EQ(a.allMeters()[0]->engine->dialogue().measured, on);
        EXPECT_EQ(open(a.menus()->meterMenu).item("Dialogue Loudness")->isChecked(), on);
        EXPECT_EQ(open(a.menus()->meterMenu).submenu("Loudness Target").has(preset), on);
        // The percentage is a number as soon as dialogue is being measured, 0 while no speech was
        // found. The loudness itself stays null until there is speech to measure, so the two must
        // not be expected to appear together.
        EXPECT_EQ(status()["dialoguePercent"].isDouble(), on);
        EXPECT_TRUE(status()["dialogue"].isNull()) << "no speech yet";
        EXPECT_EQ(a.firstPanel()->toolTip().toStdString(), on ? "Dialogue -∞  0 % speech (under 15 %)\n"
                                           "Dialogue loudness from open speech detection"
                                         : "")
            << "the panel has no line for it: its tooltip says it";
        // The preset is chosen while it is offered, so in the second pass dialogue is turned off
        // with this very preset selected. It has to leave the menu even then.
        if (on) {
            open(a.menus()->meterMenu).submenu("Loudness Target").item(preset)->trigger();
            EXPECT_TRUE(a.storedSettings().deliveryTarget().dialogueGated);
        }
    }
}

// The check mark tells whether the strip is on screen, not what the setting says. The two agree as
// long as the item is used, so the test makes them differ on purpose.
TEST_F(Menus, TheStripToggleFollowsWhatIsOnScreen)
{
    MeterApp& a = launch();
    ASSERT_TRUE(a.stripWindow()->isVisible());
    open(a.menus()->meterMenu).item("Meter Strip over All Apps")->trigger();
    EXPECT_FALSE(a.stripWindow()->isVisible());
    EXPECT_EQ(store->boolean("globalTouchBar"), false);

    // A strip not on screen though the setting says true: unchecked, and choosing it shows it.
    open(a.menus()->meterMenu).item("Meter Strip over All Apps")->trigger();
    ASSERT_TRUE(a.stripWindow()->isVisible());
    // Hidden without going through the item, so the setting still says true. If the item went by
    // the setting alone, it would show a check mark, and choosing it would turn the strip off
    // instead of bringing it back.
    a.stripWindow()->hide();
    const Opened meter = open(a.menus()->meterMenu);
    EXPECT_EQ(store->boolean("globalTouchBar"), true);
    EXPECT_FALSE(meter.item("Meter Strip over All Apps")->isChecked());
    meter.item("Meter Strip over All Apps")->trigger();
    EXPECT_TRUE(a.stripWindow()->isVisible());
    EXPECT_EQ(store->boolean("globalTouchBar"), true);
}

TEST_F(Menus, HideLeavesTheStripUpWithItsCheckMarkAndTheNextLaunchBringsBoth)
{
    MeterApp& a = launch();
    ASSERT_TRUE(a.stripWindow()->isVisible());

    // The application's own menu is the first entry of the main menu, and hiding from there takes
    // away the main window only.
    Opened{a.menus()->mainMenu->actions()[0]->menu()}.item("Hide Sonvale")->trigger();
    EXPECT_FALSE(a.mainWindow()->isVisible());
    EXPECT_TRUE(a.stripWindow()->isVisible()) << "the strip stays over all apps";
    EXPECT_TRUE(open(a.menus()->meterMenu).item("Meter Strip over All Apps")->isChecked());
    // Nothing stored is as good as true here. What hiding must not do is write false, because the
    // next launch would then come up without the strip.
    EXPECT_NE(store->boolean("globalTouchBar"), std::optional<bool>(false));

    // Stopping takes the strip off the screen but must leave its setting alone; the launch below
    // depends on that to show it again.
    a.stop();
    EXPECT_FALSE(a.stripWindow()->isVisible());
    app.reset();
    MeterApp& next = launch();
    EXPECT_TRUE(next.mainWindow()->isVisible());
    EXPECT_TRUE(next.stripWindow()->isVisible());
    EXPECT_TRUE(open(next.menus()->meterMenu).item("Meter Strip over All Apps")->isChecked());
    next.stop();
}

TEST_F(Menus, MainMenuContextMenuAndKeys)
{
    MeterApp& a = launch();
    ASSERT_TRUE(a.menus()->mainMenu && a.menus()->contextMenu);
    auto titles = [](QMenu* m) { return Opened{m}.titles(); };
    const QList<QAction*> top = a.menus()->mainMenu->actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(shownTitle(top[1]), "Meter");
    EXPECT_EQ(titles(top[0]->menu()), (std::vector<QString>{"About Sonvale", "—", "Hide Sonvale", "Quit Sonvale"}));
    EXPECT_EQ(titles(top[2]->menu()), (std::vector<QString>{"Show Meter Window", "Minimize", "Close"}));
    const QList<QAction*> context = a.menus()->contextMenu->actions();
    ASSERT_EQ(context.size(), 3);
    // The right-click menu offers the same three menus as the main menu, in the same order. The
    // raw texts are compared here, mnemonics included, and not the titles as shown.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(context[i]->text(), top[i]->text());
    EXPECT_EQ(open(context[1]->menu()).titles(), open(a.menus()->meterMenu).titles());

    // The window carries the key equivalents.
    std::vector<QString> keys;
    // A shortcut works through the widgets its action was added to, so it is the window's own list
    // of actions that has to hold these keys. Having them in the menus alone would not show that
    // they work in the window.
    for (QAction* action : a.mainWindow()->actions())
        keys.push_back(action->shortcut().toString());
    for (const char* key : {"Ctrl+H", "Ctrl+Q", "Ctrl+1", "Ctrl+M", "Ctrl+W", "Ctrl+R", "Ctrl+P", "Ctrl+G", "Ctrl+S"})
        EXPECT_NE(std::find(keys.begin(), keys.end(), QString(key)), keys.end()) << key;

    // Close only hides the window: the application runs on, and Show Meter Window brings the same
    // window back.
    Opened{top[2]->menu()}.item("Close")->trigger();
    EXPECT_FALSE(a.mainWindow()->isVisible());
    Opened{top[2]->menu()}.item("Show Meter Window")->trigger();
    EXPECT_TRUE(a.mainWindow()->isVisible());
    Opened{top[0]->menu()}.item("About Sonvale")->trigger();
    ASSERT_EQ(alerts->abouts.size(), 1u);
    EXPECT_NE(alerts->abouts[0].informativeText.find("by Quenfold"), std::string::npos);
    Opened{top[0]->menu()}.item("Hide Sonvale")->trigger();
    EXPECT_FALSE(a.mainWindow()->isVisible());
}

// Each command is one action wherever it is offered: the main menu's, the right-click menu's,
// the tray's and the strip's menus show that same action, with its text and mnemonic, its key
// (which the window carries, so it works while the window has the focus) and its check mark.
TEST_F(Menus, EveryCommandIsOneActionWithItsTextMnemonicAndKey)
{
    MeterApp& a = launch();
    const MeterActions& actions = a.actions();
    struct Case {
        QAction* action;
        const char* text;  // "&" before the mnemonic
        const char* key;   // none: ""
        bool checkable;
    };
    const Case cases[] = {
        {actions.about, "&About Sonvale", "", false},
        {actions.hide, "&Hide Sonvale", "Ctrl+H", false},
        {actions.quit, "&Quit Sonvale", "Ctrl+Q", false},
        {actions.showWindow, "Sh&ow Meter Window", "Ctrl+1", false},
        {actions.minimize, "Mi&nimize", "Ctrl+M", false},
        {actions.close, "&Close", "Ctrl+W", false},
        {actions.reset, "&Reset Integrated / Peak", "Ctrl+R", false},
        {actions.pause, "&Pause Measurement", "Ctrl+P", false},
        {actions.saveReport, "&Save Report\u2026", "Ctrl+S", false},
        {actions.analyzeFiles, "Analyze &File\u2026", "", false},
        {actions.relativeToTarget, "Show Loudness Relati&ve to Target", "", true},
        {actions.dialogue, "Dialog&ue Loudness", "", true},
        {actions.wideScale, "Loudness Scale EBU +1&8", "", true},
        {actions.history, "Show &History", "Ctrl+G", true},
        {actions.alwaysOnTop, "Always on &Top", "", true},
        {actions.strip, "Meter Str&ip over All Apps", "", true},
        {actions.startAtLogin, "Start at Lo&gin", "", true},
        {actions.dualMono, "Mono Inputs as &Dual Mono (+3 LU)", "", true},
    };
    // A command added to the application fails here until it has a row in the table, so none can
    // go without a check of its text, its key and the menus it is in.
    EXPECT_EQ(actions.all().size(), static_cast<qsizetype>(std::size(cases))) << "every action in the table";

    // Every action a menu shows, with its submenus, opened as the desktop opens them.
    const std::function<QList<QAction*>(QMenu*)> shown = [&](QMenu* menu) {
        // Sent at each level before the items are read, so a submenu that is filled on opening is
        // complete by the time it is listed.
        emit menu->aboutToShow();
        QList<QAction*> all;
        for (QAction* item : menu->actions()) {
            all << item;
            if (item->menu())
                all << shown(item->menu());
        }
        return all;
    };
    QList<QAction*> mainMenu, contextMenu;
    // Only what lies inside the top menus is collected; the top entries themselves are no
    // commands.
    for (QAction* top : a.menus()->mainMenu->actions())
        mainMenu << shown(top->menu());
    for (QAction* top : a.menus()->contextMenu->actions())
        contextMenu << shown(top->menu());
    // The strip's menu, as a right click on it opens it.
    a.stripWindow()->show();
    // A right click made by hand, with its point given twice: in the strip's own coordinates and
    // on the screen. The menu it opens is then found as the active popup.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), a.stripWindow()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(a.stripWindow(), &click);
    ASSERT_TRUE(runEventsUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 2.0));
    QMenu* stripMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    const QList<QAction*> strip = shown(stripMenu);
    // An open popup takes the mouse and the keyboard for itself, so it is closed as soon as its
    // actions have been listed.
    stripMenu->hide();
    const QList<QAction*> tray = shown(a.trayIcon()->menu());
    const QList<QAction*> window = a.mainWindow()->actions();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(c.action);
        EXPECT_EQ(c.action->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.action->shortcut(), QKeySequence(QString::fromUtf8(c.key)));
        EXPECT_EQ(c.action->isCheckable(), c.checkable);
        // An action without a key must not be among the window's actions. *c.key is the first
        // character of the row's key, zero where the text is empty.
        EXPECT_EQ(window.contains(c.action), *c.key != 0) << "the window carries the keys";
        // contains() compares pointers, so a second action with the same text and key would not
        // pass: every menu has to show the very same object.
        EXPECT_TRUE(mainMenu.contains(c.action)) << "in the main menu";
        EXPECT_TRUE(contextMenu.contains(c.action)) << "in the right-click menu";
        // The tray and the strip show the Meter menu. These four commands are only in the menus
        // around it, while Quit and Show Meter Window are in both places and so are not excluded.
        const bool meterMenuItem = c.action != actions.about && c.action != actions.hide &&
                                   c.action != actions.minimize && c.action != actions.close;
        EXPECT_EQ(tray.contains(c.action), meterMenuItem) << "in the tray's menu";
        EXPECT_EQ(strip.contains(c.action), meterMenuItem) << "in the strip's menu";
    }
}

// The Alarms menu switches each alarm and sets how far and how long; each choice is stored in
// the alarms' object and checked when the menu opens again.
TEST_F(Menus, TheAlarmsAreSetFromTheirMenu)
{
    MeterApp& a = launch();
    auto alarms = [&] { return open(a.menus()->meterMenu).submenu("Alarms"); };
    // The two alarms start out differently: Loudness below Target is off and True Peak over the
    // Ceiling is on. One choice thus turns an alarm on and the other turns one off.
    alarms().item("Loudness below Target")->trigger();
    alarms().item("True Peak over the Ceiling")->trigger();
    alarms().submenu("Above or below Target by").item("6 LU")->trigger();
    alarms().submenu("For More Than").item("30 seconds")->trigger();
    EXPECT_EQ(store->object("alarms.quiet"), std::optional<DefaultsValue>(true));
    EXPECT_EQ(store->object("alarms.truePeak"), std::optional<DefaultsValue>(false));
    EXPECT_EQ(store->object("alarms.lu"), std::optional<DefaultsValue>(6.0));
    EXPECT_EQ(store->object("alarms.seconds"), std::optional<DefaultsValue>(30.0));
    // The two alarms not touched keep the state they had by default. 6 LU and 30 seconds have
    // taken the check marks of 3 LU and 10 seconds, since each of those submenus has one value at
    // a time.
    EXPECT_EQ(alarms().checked(),
              (std::vector<QString>{"Loudness above Target", "Loudness below Target", "Source Lost", "6 LU", "30 seconds"}));
}

// Every item a menu offers has a key of its own there (shared only where a menu of many
// sources runs out of letters), a name's "&" reads as itself, and the menus open from the
// keyboard: F10 and Alt with a menu's key at the window's top left, Shift+F10 and the Menu key
// as a right click would.
TEST_F(Menus, EveryItemHasAKeyAndTheMenusOpenFromTheKeyboard)
{
    // Qt reads a single "&" in an item's text as the mark of its key, so this name has to be
    // written with the sign doubled to show as it is.
    soundServer->addSource("rr-uid", "Rock & Roll Interface", 2);
    soundServer->addSource("rs-uid", "Rack Sampler", 2);  // its first letters taken: another of its own
    MeterApp& a = launch();
    const std::function<void(QMenu*, const std::string&)> check = [&](QMenu* menu, const std::string& path) {
        emit menu->aboutToShow();
        // A new map for every menu, so a letter has to be unique only among the items of one menu
        // and may be used again in a submenu.
        std::map<QChar, QString> keys;
        for (QAction* item : menu->actions()) {
            // Separators and disabled headings cannot be chosen, so they need no key.
            if (item->isSeparator() || !item->isEnabled())
                continue;
            QString text = item->text();
            // A doubled "&" is a literal one and is taken out first, which leaves the one that
            // marks the key: "&Rock && Roll" becomes "&Rock  Roll" with the key r. The text itself
            // is shortened, so the position found fits the lookup of the key below.
            const qsizetype at = text.remove("&&").indexOf('&');
            ASSERT_GE(at, 0) << path << " > " << shownTitle(item).toStdString() << ": no key";
            const QChar key = text[at + 1].toLower();
            EXPECT_FALSE(keys.count(key)) << path << ": " << shownTitle(item).toStdString() << " and "
                                          << keys[key].toStdString() << " share " << QString(key).toStdString();
            keys[key] = shownTitle(item);
            if (item->menu())
                check(item->menu(), path + " > " + shownTitle(item).toStdString());
        }
    };
    check(a.menus()->contextMenu.get(), "context");
    check(a.menus()->trayMenu.get(), "tray");
    for (QAction* top : a.menus()->mainMenu->actions())
        check(top->menu(), "main");
    EXPECT_TRUE(open(a.menus()->meterMenu).submenu("Audio Source").has("   Rock & Roll Interface"));

    a.mainWindow()->show();
    // Finds the window's action for a key so that it can be triggered directly. No key press is
    // sent, so the result does not depend on the window having the focus.
    auto key = [&](const QKeySequence& sequence) {
        for (QAction* action : a.mainWindow()->actions())
            if (action->shortcut() == sequence)
                return action;
        ADD_FAILURE() << "no key " << sequence.toString().toStdString();
        static QAction none;
        return &none;
    };
    const QPoint topLeft = a.mainWindow()->mapToGlobal(QPoint(0, 0));
    struct Case {
        QKeySequence key;
        QMenu* opens;
        bool atTopLeft;
    };
    // The right-click menu's three entries, in order, are the menus that Alt+S, Alt+M and Alt+W
    // are expected to open.
    const QList<QAction*> top = a.menus()->contextMenu->actions();
    const Case cases[] = {
        {QKeySequence(Qt::Key_F10), a.menus()->contextMenu.get(), true},
        {QKeySequence("Alt+S"), top[0]->menu(), true},
        {QKeySequence("Alt+M"), top[1]->menu(), true},
        {QKeySequence("Alt+W"), top[2]->menu(), true},
        {QKeySequence(Qt::SHIFT | Qt::Key_F10), a.menus()->contextMenu.get(), false},
        {QKeySequence(Qt::Key_Menu), a.menus()->contextMenu.get(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString());
        key(c.key)->trigger();
        ASSERT_TRUE(runEventsUntil([&] { return c.opens->isVisible(); }, 2.0));
        // Both sides are true or false, so this also fails if a menu that should open elsewhere
        // opens in the corner. Where exactly it opens in that case is left free.
        EXPECT_EQ(c.opens->pos() == topLeft, c.atTopLeft) << c.opens->pos().x() << "," << c.opens->pos().y();
        // Three of the rows open the same menu. If it stayed open, the next of them would find it
        // visible at once and prove nothing.
        c.opens->hide();
    }
}

// Chosen through the menus with the real settings file and a real server: the next launch
// starts on that device with that target.
TEST(MenusForReal, ChoicesPersistToTheNextLaunch)
{
    PulseServer server;
    QTemporaryDir folder;
    const QString settingsFile = folder.path() + "/settings.json";
    {
        // Lives only in this block, so the first launch is over before the file is read and before
        // the second one starts.
        MeterApp first(realServices(settingsFile, server));
        first.start();
        // The server answers through the event loop, so the name is not there when start()
        // returns. The test runs events until it appears and gives up after five seconds.
        EXPECT_TRUE(runEventsUntil([&] { return first.firstPanel()->sourceName == "System audio (all apps)"; }, 5.0))
            << first.firstPanel()->sourceName;
        open(first.menus()->meterMenu).submenu("Loudness Target").item("Podcast  (-16)")->trigger();
        // The server's devices are listed as it tells them, which may come after the first source.
        const QString second = "   Monitor of sonvale_second";
        EXPECT_TRUE(runEventsUntil([&] { return open(first.menus()->meterMenu).submenu("Audio Source").has(second); }, 5.0));
        open(first.menus()->meterMenu).submenu("Audio Source").item(second)->trigger();
        EXPECT_EQ(first.firstPanel()->sourceName, "Monitor of sonvale_second");
        first.stop();
    }
    QFile file(folder.path() + "/settings.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // Searched as text and not parsed, because the way the number is written matters. This search
    // alone would also accept "-16.01", which the next line rules out.
    EXPECT_TRUE(written.contains("\"target\": -16")) << written.toStdString();
    EXPECT_FALSE(written.contains("-16.01")) << "no made-up number";
    EXPECT_TRUE(written.contains("\"targetPreset\": \"podcast\"")) << written.toStdString();
    EXPECT_TRUE(written.contains("\"source\": \"device:sonvale_second.monitor\"")) << written.toStdString();

    MeterApp second(realServices(settingsFile, server));  // the file read again
    second.start();
    EXPECT_TRUE(runEventsUntil([&] { return second.firstPanel()->sourceName == "Monitor of sonvale_second"; }, 5.0))
        << second.firstPanel()->sourceName;
    // The name on the panel is only a text. The cast shows that the stored choice led to an input
    // device as the source; for another kind of source it would give null.
    EXPECT_NE(dynamic_cast<InputDeviceSource*>(second.firstMeter().sources->source.get()), nullptr);
    EXPECT_EQ(second.storedSettings().target(), -16.0);
    EXPECT_EQ(open(second.menus()->meterMenu).submenu("Loudness Target").checked(), (std::vector<QString>{"Podcast  (-16)"}));
    ASSERT_TRUE(runEventsUntil([&] { return second.mainWindow()->isOnScreen(); }, 2.0));
    second.refresh();
    EXPECT_EQ(second.firstPanel()->target, -16.0);
    second.stop();
}

// Two applications playing on a real server: the menu lists both by name; the one chosen is
// metered alone and named on the panel, in the window's title and in the tray's tooltip, and
// the next launch meters it again.
TEST(MenusForReal, PlayingApplicationsAreListedAndTheOneChosenIsMeteredAndNamed)
{
    PulseServer server;
    QTemporaryDir folder;
    const QString settingsFile = folder.path() + "/settings.json";
    TonePlayer a(server.address(), "sonvale_main", 997.0, 0.2, 30.0, "ToneA");  // -14 LUFS
    TonePlayer b(server.address(), "sonvale_main", 440.0, 0.6, 30.0, "ToneB");  // louder
    // Cuts out the lines between the heading for applications and the next separator. The search
    // for that separator starts at the heading because others come earlier in the menu. Without a
    // heading the list is empty, which also keeps header + 1 from going past the end.
    const auto applications = [](MeterApp& app) {
        const std::vector<QString> titles = open(app.menus()->meterMenu).submenu("Audio Source").titles();
        const auto header = std::find(titles.begin(), titles.end(), "Applications (playing now)");
        if (header == titles.end())
            return std::vector<QString>{};
        return std::vector<QString>(header + 1, std::find(header, titles.end(), QString("—")));
    };
    {
        MeterApp first(realServices(settingsFile, server));
        first.start();
        // With nothing playing the list still has one line, "None playing now", so only a size of
        // two shows that both players have been reported.
        EXPECT_TRUE(runEventsUntil([&] { return applications(first).size() == 2; }, 5.0));
        EXPECT_EQ(applications(first), (std::vector<QString>{"   ToneA \u2014 tone", "   ToneB \u2014 tone"}));

        open(first.menus()->meterMenu).submenu("Audio Source").item("   ToneA \u2014 tone")->trigger();
        // The menu's title adds what the application plays, as in "ToneA — tone". The panel, the
        // window's title and the stored "app:ToneA" use the application's name alone.
        EXPECT_EQ(first.firstPanel()->sourceName, "ToneA");
        EXPECT_EQ(first.mainWindow()->windowTitle(), "Sonvale \u2014 ToneA");
        EXPECT_EQ(open(first.menus()->meterMenu).submenu("Audio Source").checked(),
                  (std::vector<QString>{"   ToneA \u2014 tone"}));
        // ToneB goes on playing to the same output and is louder, so if it were still part of what
        // is measured, the reading would not stay within half a LU of -14.
        EXPECT_TRUE(runEventsUntil([&] { return std::fabs(first.firstMeter().engine->snapshot().momentary + 14.0) < 0.5; }, 5.0))
            << "ToneA alone: " << first.firstMeter().engine->snapshot().momentary;
        first.refresh();
        // The line break in front belongs to the search: the application has to have a line of its
        // own in the tooltip.
        EXPECT_NE(first.trayIcon()->toolTip().find("\nApplication: ToneA"), std::string::npos)
            << first.trayIcon()->toolTip();
        first.stop();
    }
    QFile file(folder.path() + "/settings.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"source\": \"app:ToneA\""));

    MeterApp second(realServices(settingsFile, server));  // the file read again
    second.start();
    EXPECT_TRUE(runEventsUntil([&] { return second.firstPanel()->sourceName == "ToneA"; }, 5.0)) << second.firstPanel()->sourceName;
    // Shows that the stored "app:" choice was taken up as an application; a source for the whole
    // system's audio would give null here.
    EXPECT_NE(dynamic_cast<ApplicationSource*>(second.firstMeter().sources->source.get()), nullptr);
    second.stop();
}

// Add Meter offers what the Audio Source menu does, nothing checked; a meter added measures
// beside the first and is kept, and goes from the Remove Meter menu, which lists the meters
// after the first; there are never more than the most at once.
TEST_F(Menus, AMeterIsAddedFromTheSourcesAndRemovedAgain)
{
    MeterApp& a = launch();
    const Opened meter = open(a.menus()->meterMenu);
    std::vector<QString> sources = meter.submenu("Audio Source").titles();
    // The last two titles are the dual-mono item and the separator above it.
    sources.resize(sources.size() - 2);  // not the dual-mono setting, which is every meter's
    EXPECT_EQ(meter.submenu("Add Meter").titles(), sources);
    EXPECT_TRUE(meter.submenu("Add Meter").checked().empty());
    EXPECT_FALSE(meter.has("Remove Meter"));

    meter.submenu("Add Meter").item("   Desk Mic")->trigger();
    ASSERT_EQ(a.allMeters().size(), 2u);
    EXPECT_EQ(a.allMeters()[1]->choice(), SourceChoice::device("mic-uid"));
    using Entries = std::vector<platform::DefaultsRecord>;
    // The stored list follows the order of the meters and includes the first, whose entry is
    // "system". It is written when a meter is added, without waiting for the application to stop.
    EXPECT_EQ(store->records("meters"), (Entries{{{"source", "system"}}, {{"source", "device:mic-uid"}}}));
    const Opened again = open(a.menus()->meterMenu);
    // The number is the meter's place counted from one, so the list begins with 2 while the same
    // meter has index 1 in allMeters().
    EXPECT_EQ(again.submenu("Remove Meter").titles(), std::vector<QString>{"2  Desk Mic"});

    // Counts for itself and does not ask for the number of meters again, so the loop ends even if
    // an addition has no effect, and the check after it reports that.
    for (size_t n = a.allMeters().size(); n < MeterApp::mostMeters; ++n)
        open(a.menus()->meterMenu).submenu("Add Meter").item("System Audio — all apps (recommended)")->trigger();
    EXPECT_EQ(a.allMeters().size(), MeterApp::mostMeters);
    EXPECT_FALSE(open(a.menus()->meterMenu).item("Add Meter")->isEnabled()) << "as many as run at once";

    // Takes the last entry each time, so the meters go from the end. The first is not in this
    // menu, which is why the loop stops at one and the menu then disappears.
    while (a.allMeters().size() > 1)
        open(a.menus()->meterMenu).submenu("Remove Meter").actions().back()->trigger();
    EXPECT_FALSE(open(a.menus()->meterMenu).has("Remove Meter"));
    EXPECT_EQ(store->records("meters"), (Entries{{{"source", "system"}}}));
}

// Each meter's own menu, on a right click of its panel (which resets nothing): it shows that
// meter in the waveform and the history (and the first again), pauses it alone, resets it
// alone, gives it a target of its own and removes it; the first's is the same, without Remove.
TEST_F(Menus, EachMetersOwnMenu)
{
    MeterApp& a = launch();
    emit a.menus()->meterToAddChosen(SourceChoice::device("mic-uid"));
    ASSERT_EQ(a.allMeters().size(), 2u);
    MeterPanelView& panel = *a.allMeters()[1]->panel;
    std::vector<float> tone(48000, 0.25f);
    a.allMeters()[1]->engine->process(tone.data(), tone.data(), 1, tone.size());
    const double integrated = a.allMeters()[1]->engine->snapshot().integrated;
    // The click and the request for the menu are sent separately, because the test's mouse click
    // does not bring the context menu event a desktop would add. The click is still needed: it
    // shows that the right button does not reset the meter.
    auto ownMenu = [&](MeterPanelView& of) {
        QTest::mouseClick(&of, Qt::RightButton);
        emit of.customContextMenuRequested({10, 10});  // what the right click asks for
        QMenu* menu = of.findChild<QMenu*>();
        EXPECT_TRUE(menu);
        return Opened{menu};
    };
    const std::vector<QString> titles{"Show in Waveform", "Pause Measurement", "Reset Integrated / Peak", "—",
                                      "Loudness Target", "Save Report…"};
    std::vector<QString> removable = titles;
    // Built from the first meter's list, so the two menus are known to differ in nothing but the
    // separator and Remove Meter at the end.
    removable.insert(removable.end(), {"—", "Remove Meter"});
    const Opened menu = ownMenu(panel);
    EXPECT_EQ(menu.titles(), removable);
    EXPECT_EQ(a.allMeters()[1]->engine->snapshot().integrated, integrated) << "a right click resets nothing";
    EXPECT_EQ(menu.submenu("Loudness Target").titles(), open(a.menus()->meterMenu).submenu("Loudness Target").titles());
    menu.item("Show in Waveform")->trigger();
    EXPECT_EQ(a.waveform()->followed(), a.allMeters()[1]->engine);
    EXPECT_EQ(a.allMeters()[1]->history->view, a.loudnessHistory()) << "the history follows it too";
    // There is one history view, and it moves from meter to meter: the meter shown has it, and the
    // first, no longer shown, has to let go of it.
    EXPECT_EQ(a.allMeters()[0]->history->view, nullptr);
    menu.submenu("Loudness Target").item("Broadcast EBU R128  (-23)")->trigger();
    // ownMenu() looks for a menu among the panel's children and takes the first it finds. This one
    // is deleted so that the next call returns the newly opened menu with its current check marks.
    delete menu.menu;
    // The index is the meter's place in allMeters(), so 1 is the meter added and 0 the first.
    EXPECT_EQ(a.storedSettings().deliveryTarget(1).preset, "ebuR128");
    EXPECT_EQ(a.storedSettings().deliveryTarget(0).preset, "streaming") << "the first's untouched";
    Opened again = ownMenu(panel);
    EXPECT_EQ(again.checked(), (std::vector<QString>{"Show in Waveform", "Broadcast EBU R128  (-23)"}));
    EXPECT_EQ(open(a.menus()->meterMenu).submenu("Loudness Target").checked(),
              std::vector<QString>{"Spotify / YouTube / Tidal  (-14)"}) << "the Meter menu's is the first's";
    // With more than one meter running, the item in the Meter menu says which one it pauses; with
    // a single meter it read "Pause Measurement".
    EXPECT_TRUE(open(a.menus()->meterMenu).has("Pause First Meter"));
    again.item("Pause Measurement")->trigger();
    EXPECT_TRUE(a.allMeters()[1]->paused());
    EXPECT_FALSE(a.allMeters()[0]->paused());
    again.item("Reset Integrated / Peak")->trigger();
    EXPECT_EQ(a.allMeters()[1]->engine->snapshot().integrated, -std::numeric_limits<double>::infinity());
    delete again.menu;

    const Opened first = ownMenu(*a.firstPanel());
    EXPECT_EQ(first.titles(), titles) << "the first stays";
    first.item("Pause Measurement")->trigger();
    EXPECT_TRUE(a.allMeters()[0]->paused());
    // The same check the other way round: a target given to the first meter must leave the
    // second's at "ebuR128".
    first.submenu("Loudness Target").item("Broadcast ATSC A/85  (-24)")->trigger();
    EXPECT_EQ(a.storedSettings().deliveryTarget(0).preset, "atscA85");
    EXPECT_EQ(a.storedSettings().deliveryTarget(1).preset, "ebuR128");
    delete first.menu;

    // The second meter is still the one shown in the waveform and the history, so its removal
    // takes away what they follow, and both have to return to the first. The panel goes with its
    // meter, so the reference to it must not be used after this.
    ownMenu(panel).item("Remove Meter")->trigger();
    EXPECT_EQ(a.allMeters().size(), 1u);
    EXPECT_EQ(a.waveform()->followed(), a.allMeters()[0]->engine) << "the waveform back on the first";
    EXPECT_EQ(a.allMeters()[0]->history->view, a.loudnessHistory());
}

namespace {

// HOME for the scope: the user's home folder as Qt finds it.
class ScopedHome {
public:
    // The old value is read in the initializer list, before the body replaces it. Qt looks at HOME
    // each time it is asked for the home folder, so a launch inside the scope finds the new one.
    explicit ScopedHome(const QString& folder) : saved(qgetenv("HOME")) { qputenv("HOME", QFile::encodeName(folder)); }
    ~ScopedHome() { qputenv("HOME", saved); }

private:
    QByteArray saved;
};

}  // namespace

// Save Report… and Analyze File… open over the window in the home folder at first, then where a
// folder was last chosen in each, also at the next launch; a folder since removed is home again.
// Analyze File offers audio and video files by their endings, in either case, or every file.
TEST_F(Menus, FileDialogsOpenAtHomeOrWhereTheLastChoiceWas)
{
    QTemporaryDir home;
    // Declared after the temporary folder and therefore destroyed before it: HOME is put back
    // while the folder it named still exists.
    const ScopedHome inHome(home.path());
    ASSERT_TRUE(QDir(home.path()).mkpath("reports") && QDir(home.path()).mkpath("music"));
    // An empty file is enough. It is only there to be chosen, and the test waits until an analysis
    // has begun, not for a result.
    QFile song(home.filePath("music/song.flac"));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();

    // A pointer, because it is set to the second launch further down. The lambdas capture it by
    // reference and so work on whichever launch is current.
    MeterApp* a = &launch();
    ASSERT_TRUE(runEventsUntil([&] { return a->mainWindow()->isOnScreen(); }, 2.0));
    // The dialog the item opens, over the window, and where it opens.
    const auto opened = [&](const QString& item) -> QFileDialog* {
        open(a->menus()->meterMenu).item(item)->trigger();
        // Filled in by the condition below each time it is tried, so it holds the dialog last
        // found and stays null if none came, which callers have to check.
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(runEventsUntil(
            [&] { return (dialog = a->mainWindow()->findChild<QFileDialog*>()) && dialog->isVisible(); }, 2.0))
            << item.toStdString();
        if (dialog) {
            EXPECT_TRUE(dialog->isModal());
        }
        return dialog;
    };
    // Has to be awaited after every answer. A dialog still among the window's children could be
    // found by the next call of opened() in place of the new one.
    const auto gone = [&] { return runEventsUntil([&] { return !a->mainWindow()->findChild<QFileDialog*>(); }, 2.0); };

    QFileDialog* folder = opened("Save Report…");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->directory().absolutePath(), QDir(home.path()).absolutePath()) << "home, the first time";
    EXPECT_EQ(folder->fileMode(), QFileDialog::Directory);
    folder->selectFile(home.filePath("reports"));
    // QFileDialog makes accept() protected, while it is public in QDialog, hence the cast. The
    // function is virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(folder)->accept();  // as its button does
    ASSERT_TRUE(gone());
    ASSERT_TRUE(runEventsUntil([&] { return alerts->saved.size() == 1; }, 2.0));
    EXPECT_EQ(QDir(home.filePath("reports")).entryList(QDir::Files).size(), 4) << "the report, in the folder chosen";

    QFileDialog* files = opened("Analyze File…");
    ASSERT_TRUE(files);
    // The report's folder has just been remembered, yet this dialog opens at home: the two
    // commands keep their last folders apart.
    EXPECT_EQ(files->directory().absolutePath(), QDir(home.path()).absolutePath()) << "its own last folder: none yet";
    EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
    ASSERT_EQ(files->nameFilters().size(), 2);
    const QString media = files->nameFilters()[0];
    EXPECT_TRUE(media.startsWith("Audio and video files (")) << media.toStdString();
    // The filter is split at spaces and brackets so that each pattern is compared whole. A search
    // in the full text would also be satisfied by a longer ending that begins the same way.
    for (const char* pattern : {"*.wav", "*.WAV", "*.flac", "*.mp3", "*.m4a", "*.opus", "*.mkv", "*.mp4", "*.MOV"})
        EXPECT_TRUE(media.split(QRegularExpression("[ ()]")).contains(pattern)) << pattern;
    EXPECT_FALSE(media.contains("*.txt"));
    EXPECT_EQ(files->nameFilters()[1], "All files (*)");
    EXPECT_EQ(files->selectedNameFilter(), "Audio and video files") << "named, and chosen unless asked";
    files->selectFile(home.filePath("music/song.flac"));
    static_cast<QDialog*>(files)->accept();
    ASSERT_TRUE(gone());
    EXPECT_TRUE(runEventsUntil([&] { return a->fileAnalysis() != nullptr; }, 2.0)) << "measured as if dropped";

    // Each where it was last chosen, also at the next launch.
    app.reset();
    a = &launch();
    ASSERT_TRUE(runEventsUntil([&] { return a->mainWindow()->isOnScreen(); }, 2.0));
    folder = opened("Save Report…");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->directory().absolutePath(), QDir(home.filePath("reports")).absolutePath());
    folder->reject();
    ASSERT_TRUE(gone());
    files = opened("Analyze File…");
    ASSERT_TRUE(files);
    // A file was chosen in this dialog, so what is remembered is the folder it lies in, while Save
    // Report remembers the chosen folder itself.
    EXPECT_EQ(files->directory().absolutePath(), QDir(home.filePath("music")).absolutePath());
    files->reject();
    ASSERT_TRUE(gone());
    EXPECT_EQ(alerts->saved.size(), 1u) << "cancelled: nothing saved";

    // Removed while the application runs and still remembers the path, so a check made only at
    // launch would not be enough: the folder has to be looked for each time the dialog opens.
    ASSERT_TRUE(QDir(home.filePath("reports")).removeRecursively());
    folder = opened("Save Report…");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->directory().absolutePath(), QDir(home.path()).absolutePath()) << "the folder is gone: home";
    folder->reject();
    ASSERT_TRUE(gone());
}
