/*
 * Checks German wording in two ways. The first test draws three views into recording canvases and
 * looks for the expected captions among the recorded texts, so extra texts and drawing order do
 * not matter. The second compares a window title, tooltips, the tray text and the alarm sentences
 * directly. Both run on a fixture that installs the translator before the test body and removes it
 * afterwards, so the views made in the bodies exist only while German is active.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTranslator>

#include <algorithm>
#include <string>
#include <vector>

#include "Views/LoudnessHistoryView.h"
#include "Views/MeterPanelView.h"
#include "alarms/Alarms.h"
#include "strip/StripReadout.h"
#include "strip/StripWindow.h"
#include "support/RecordingCanvas.h"
#include "tray/TrayBadge.h"

// The views with the built German catalogue installed, as the meter installs it for a German
// user: every text comes through its unit's own context, so a text looked up under another
// context than lupdate saw (a class without its tr functions, say) stays English here.
namespace {

class InGerman : public testing::Test {
protected:
    // A failed assertion here makes the test framework skip the test body, so a missing catalogue
    // is reported once instead of as a list of English texts.
    void SetUp() override
    {
        ASSERT_TRUE(german.load(SONVALE_GERMAN_CATALOGUE)) << SONVALE_GERMAN_CATALOGUE;
        // The application keeps this pointer without owning the translator, so it has to be
        // removed before the fixture's member is destroyed.
        ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    }
    void TearDown() override { QCoreApplication::removeTranslator(&german); }

    static std::vector<std::string> textsOf(const RecordingCanvas& canvas)
    {
        std::vector<std::string> texts;
        for (const RecordingCanvas::Call& call : canvas.texts())
            texts.push_back(call.text);
        return texts;
    }
    // Matches whole texts, not parts: "Zielwert" is not satisfied by "Zielwert -14". Each missing
    // text is reported, since a failed expectation does not end the loop.
    static void expectAll(const std::vector<std::string>& drawn, const std::vector<std::string>& wanted)
    {
        for (const std::string& text : wanted)
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), text), drawn.end()) << "no \"" << text << "\" drawn";
    }

    QTranslator german;
};

TEST_F(InGerman, ThePanelStripAndHistoryDrawGermanCaptions)
{
    MeterPanelView panel;
    panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
    panel.paused = true;
    RecordingCanvas panelCanvas;
    panel.draw(panelCanvas, 400, 230);  // wide: the target's caption beside the badge
    expectAll(textsOf(panelCanvas),
              {"INTEGRIERT", "PAUSIERT", "Zielwert -14", "KURZZEIT", "MOMENTAN", "BEREICH", "SPITZENPEGEL", "MAX"});

    StripReadout strip;
    strip.snap = {-20.0, -10.0, -14.0, 3.0, -0.5, 48000};
    strip.paused = true;
    strip.relative = true;
    RecordingCanvas stripCanvas;
    strip.draw(stripCanvas, 1000, 30);
    expectAll(textsOf(stripCanvas), {"PAUSIERT", "TP", "MAX M", "ZIEL"});

    LoudnessHistoryView history(nullptr);
    history.target = -14.0;
    history.shortestSpan = 7200.0;
    history.setPoints(std::vector<HistoryPoint>(30, HistoryPoint{-20.0f, -20.0f, -20.0f, -10.0f}));
    RecordingCanvas historyCanvas;
    history.draw(historyCanvas, 560, 230, 1.0);
    expectAll(textsOf(historyCanvas), {"Zielwert"});
}

TEST_F(InGerman, TheStripsButtonsTheTrayAndTheAlarmsSpeakGerman)
{
    StripWindow strip(nullptr);
    EXPECT_EQ(strip.windowTitle(), "Sonvale-Leiste");
    EXPECT_EQ(strip.resetButton().toolTip(), "Integrierte Lautheit / Spitzenpegel zurücksetzen (Strg+R)");
    EXPECT_TRUE(strip.hideButton().toolTip().startsWith("Leiste ausblenden"))
        << strip.hideButton().toolTip().toStdString();

    Readings readings;
    // The second decimals exercise rounding in the tray text: -14.04 becomes -14.0, and -9.96
    // becomes -10.0 where cutting off digits would give -9.9.
    readings.snap.integrated = -14.04;
    readings.maxima.momentary = -9.96;
    readings.paused = true;
    EXPECT_EQ(trayBadge(readings, "Firefox").toolTip,
              "Sonvale: -14.0 LUFS\nMax. M: -10.0 LUFS\nAnwendung: Firefox\nMessung pausiert");

    // Each alarm's words, the values in their places whatever order the German puts them in.
    struct Case {
        AlarmKind kind;
        double value, limit, lu;
        const char* source;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {AlarmKind::truePeak, 0.4, -1.0, 0.0, "", "Echter Spitzenpegel über der Obergrenze",
         "Echter Spitzenpegel +0.4 dBTP über der Obergrenze von -1 dBTP um 21:14:03"},
        {AlarmKind::loudness, -8.5, -14.0, 3.0, "", "Zu laut",
         "Kurzzeit-Lautheit -8.5 LUFS, seit 21:14:03 mehr als 3 LU über dem Zielwert von -14 LUFS"},
        {AlarmKind::quiet, -20.5, -14.0, 3.0, "", "Zu leise",
         "Kurzzeit-Lautheit -20.5 LUFS, seit 21:14:03 mehr als 3 LU unter dem Zielwert von -14 LUFS"},
        {AlarmKind::source, 12.0, 0.0, 0.0, "Firefox", "Nichts gemessen",
         "Firefox hat um 21:14:03 die Wiedergabe beendet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        AlarmNotice notice;
        notice.kind = c.kind;
        notice.value = c.value;
        notice.limit = c.limit;
        notice.lu = c.lu;
        notice.source = c.source;
        // A non-empty source marks the outage case: "Firefox" gets stoppedPlaying, which its
        // expected sentence words as "die Wiedergabe beendet", while the three level alarms get
        // none.
        notice.outage = *c.source ? SourceOutage::stoppedPlaying : SourceOutage::none;
        // The title is translated here, under the "Alarms" context, whereas text() below returns
        // its sentence already in German.
        EXPECT_EQ(QCoreApplication::translate("Alarms", alarmTitle(c.kind)).toStdString(), c.title);
        EXPECT_EQ(notice.text("21:14:03"), c.text);
    }
}

}  // namespace
