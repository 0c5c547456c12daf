#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>

#include <functional>
#include <limits>

#include "Views/ColourScales.h"
#include "Views/MeterPanelView.h"
#include "support/RecordingCanvas.h"

using namespace platform;
using Kind = RecordingCanvas::Call::Kind;

namespace {

const FontSpec labelFont{9.5, FontWeight::semibold, false};
const Rgba labelColour = Rgba::grey(0.55);
const FontSpec headlineFont{32, FontWeight::semibold, true};
const FontSpec rowFont{14, FontWeight::medium, true};
const FontSpec footerFont{9, FontWeight::regular, false};

RecordingCanvas drawn(MeterPanelView& panel, double width = 200, double height = 230)
{
    RecordingCanvas canvas;
    panel.draw(canvas, width, height);
    return canvas;
}

}  // namespace

TEST(MeterPanelView, FreshPanelDrawsEveryElementInOrder)
{
    MeterPanelView panel;
    const RecordingCanvas canvas = drawn(panel);
    // With the recording canvas's metrics a character is half its font size wide.
    struct Expected {
        Kind kind;
        std::string text;  // or empty for a fill
        Rect rect;         // fill
        Point at;          // text
        FontSpec font;
        Rgba colour;
    };
    const Expected expected[] = {
        {Kind::fill, "", {0, 0, 200, 230}, {}, {}, Rgba::grey(0.085)},
        {Kind::fill, "", {0, 0, 1, 230}, {}, {}, Rgba::grey(1.0, 0.07)},
        {Kind::text, "INTEGRATED", {}, {14, 10}, labelFont, labelColour},
        {Kind::text, "target -14", {}, {186 - 47.5, 10}, labelFont, labelColour},
        {Kind::text, "-∞", {}, {14, 22}, headlineFont, palette::silence},
        {Kind::text, "LUFS", {}, {14 + 32 + 5, 39}, labelFont, labelColour},
        {Kind::text, "SHORT-TERM", {}, {14, 73}, labelFont, labelColour},
        {Kind::text, "LUFS", {}, {186 - 19, 73}, labelFont, labelColour},
        {Kind::text, "-∞", {}, {186 - 19 - 5 - 14, 70}, rowFont, palette::silence},
        {Kind::text, "MOMENTARY", {}, {14, 93}, labelFont, labelColour},
        {Kind::text, "LUFS", {}, {186 - 19, 93}, labelFont, labelColour},
        {Kind::text, "-∞", {}, {186 - 19 - 5 - 14, 90}, rowFont, palette::silence},
        {Kind::text, "RANGE", {}, {14, 113}, labelFont, labelColour},
        {Kind::text, "LU", {}, {186 - 9.5, 113}, labelFont, labelColour},
        {Kind::text, "0.0", {}, {186 - 9.5 - 5 - 21, 110}, rowFont, Rgba::grey(0.92)},
        {Kind::text, "TRUE PEAK", {}, {14, 133}, labelFont, labelColour},
        {Kind::text, "dBTP", {}, {186 - 19, 133}, labelFont, labelColour},
        {Kind::text, "-∞", {}, {186 - 19 - 5 - 14, 130}, rowFont, palette::silence},
        {Kind::text, "L", {}, {14, 152}, labelFont, labelColour},
        {Kind::fill, "", {28, 154, 158, 6}, {}, {}, Rgba::grey(1.0, 0.08)},
        {Kind::fill, "", {28, 154, 0, 6}, {}, {}, Rgba::rgb(0.35, 0.9, 0.45)},
        {Kind::text, "R", {}, {14, 163}, labelFont, labelColour},
        {Kind::fill, "", {28, 165, 158, 6}, {}, {}, Rgba::grey(1.0, 0.08)},
        {Kind::fill, "", {28, 165, 0, 6}, {}, {}, Rgba::rgb(0.35, 0.9, 0.45)},
        {Kind::text, "click = reset", {}, {200 - 14 - 58.5, 214}, footerFont, Rgba::grey(0.32)},
    };
    ASSERT_EQ(canvas.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i << " " << expected[i].text);
        const RecordingCanvas::Call& call = canvas.calls[i];
        const Expected& e = expected[i];
        ASSERT_EQ(call.kind, e.kind);
        EXPECT_EQ(call.colour, e.colour);
        if (e.kind == Kind::fill) {
            EXPECT_EQ(call.rect, e.rect);
        } else {
            EXPECT_EQ(call.text, e.text);
            EXPECT_EQ(call.at, e.at);
            EXPECT_EQ(call.font, e.font);
        }
    }
}

TEST(MeterPanelView, ReadingsTakeTheirColours)
{
    MeterPanelView panel;
    panel.snap = {-9.0, -12.0, -14.04, 7.25, -0.5, 48000};
    panel.target = -16.01;
    RecordingCanvas canvas = drawn(panel);
    EXPECT_EQ(canvas.text("target -16").colour, labelColour);
    EXPECT_EQ(canvas.text("-14.0").colour, palette::warning) << "2 LU over a -16.01 target";
    panel.target = -14.0;
    canvas = drawn(panel);
    EXPECT_EQ(canvas.text("-14.0").colour, palette::onTarget);
    EXPECT_EQ(canvas.text("-14.0").font, headlineFont);
    EXPECT_EQ(canvas.text("LUFS").at, (Point{14 + 5 * 16 + 5, 39})) << "the unit follows the headline";
    EXPECT_EQ(canvas.text("-12.0").colour, palette::warning);
    EXPECT_EQ(canvas.text("-9.0").colour, palette::over);
    EXPECT_EQ(canvas.text("7.2").colour, Rgba::grey(0.92)) << "the range is printed as it is";
    EXPECT_EQ(canvas.text("-0.5").colour, palette::over);
}

TEST(MeterPanelView, BarsFillLinearlyInDecibels)
{
    struct Case {
        double level;
        double width;
        Rgba colour;
    };
    const double track = 158;
    const Case cases[] = {
        {0.0, track, systemRed},           {3.0, track, systemRed},
        {-0.5, track * 59.5 / 60, systemRed},
        {-1.0, track * 59 / 60, systemYellow}, {-5.9, track * 54.1 / 60, systemYellow},
        {-6.0, track * 54 / 60, Rgba::rgb(0.35, 0.9, 0.45)},
        {-30.0, track / 2, Rgba::rgb(0.35, 0.9, 0.45)},
        {-60.0, 0, Rgba::rgb(0.35, 0.9, 0.45)},   {-100.0, 0, Rgba::rgb(0.35, 0.9, 0.45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        MeterPanelView panel;
        panel.peakL = c.level;
        panel.peakR = -100;
        const std::vector<RecordingCanvas::Call> fills = drawn(panel).fills();
        const RecordingCanvas::Call& left = fills[3];  // background, hairline, track, bar
        EXPECT_EQ(left.rect.y, 154);
        EXPECT_NEAR(left.rect.width, c.width, 1e-9);
        EXPECT_EQ(left.colour, c.colour);
    }
}

TEST(MeterPanelView, SourceLineOnlyWhenThereIsRoomBelowTheBars)
{
    MeterPanelView panel;
    panel.sourceName = "System audio";
    for (const auto& [height, shown] : {std::pair{192.0, false}, std::pair{193.0, true}, std::pair{120.0, false}}) {
        SCOPED_TRACE(height);
        const RecordingCanvas canvas = drawn(panel, 200, height);
        const auto texts = canvas.texts();
        const bool drawnSource =
            std::any_of(texts.begin(), texts.end(), [](const auto& t) { return t.text == "System audio"; });
        EXPECT_EQ(drawnSource, shown);
        if (shown) {
            EXPECT_EQ(canvas.text("System audio").at, (Point{14, height - 16}));
            EXPECT_EQ(canvas.text("System audio").colour, Rgba::grey(0.4));
        }
        EXPECT_EQ(canvas.text("click = reset").at.y, height - 16) << "the hint is drawn beside a short line";
    }
}

TEST(MeterPanelView, ALongSourceLineTakesTheHintsRoomAndIsCutOnlyBeyondIt)
{
    // Fixed metrics: 4.5 points a character in the 9-point footer. A 200-point panel has 172
    // points for the footer (38 characters); the hint takes 58.5 of them and a gap of 8,
    // leaving 105.5 (23 characters) beside it.
    MeterPanelView panel;
    struct Case {
        std::string source;
        std::string drawn;
        bool hint;
    };
    const Case cases[] = {
        {"System audio (all apps)", "System audio (all apps)", true},
        {"No sound server \u2014 retrying", "No sound server \u2014 retrying", false},
        {"Waiting for Ger\u00e4t Nummer zwei im Studio hinten\u2026",
         "Waiting for Ger\u00e4t Nummer zwei im Stud\u2026", false},  // whole characters, 38 in all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        panel.sourceName = c.source;
        const RecordingCanvas canvas = drawn(panel, 200, 230);
        EXPECT_EQ(canvas.text(c.drawn).at, (Point{14, 214}));
        const auto texts = canvas.texts();
        EXPECT_EQ(std::any_of(texts.begin(), texts.end(), [](const auto& t) { return t.text == "click = reset"; }),
                  c.hint);
    }
}

TEST(MeterPanelView, EachPressRunsTheClickOnce)
{
    MeterPanelView panel;
    panel.resize(200, 230);
    panel.mouseDown();  // no callback: nothing happens

    int clicks = 0;
    panel.onClick = [&] { ++clicks; };
    for (int i = 0; i < 2; ++i) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&panel, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &release);
    }
    EXPECT_EQ(clicks, 2);
}

namespace {

// The regions a widget is asked to repaint.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

}  // namespace

TEST(MeterPanelView, RepaintsOnlyWhatNewReadingsChangeOnScreen)
{
    const LoudnessSnapshot start{-std::numeric_limits<double>::infinity(), -21.0, -22.0, 5.0, -3.0, 48000};
    const QRect numbers(0, 0, 200, 150);
    const QRect leftBar(28, 154, 158, 6);
    const QRect rightBar(28, 165, 158, 6);
    const QRect footer(0, 210, 200, 20);
    struct Case {
        const char* name;
        std::function<void(LoudnessSnapshot&, double& target, double& left, double& right)> change;
        QRegion expected;
    };
    const Case cases[] = {
        {"the same readings", [](auto&, auto&, auto&, auto&) {}, {}},
        {"a short-term change hidden by rounding", [](auto& s, auto&, auto&, auto&) { s.shortTerm = -21.04; }, {}},
        {"no reading either way", [](auto& s, auto&, auto&, auto&) { s.momentary = -300; }, {}},
        {"a new momentary value", [](auto& s, auto&, auto&, auto&) { s.momentary = -19.0; }, numbers},
        {"a new target", [](auto&, auto& t, auto&, auto&) { t = -23.0; }, numbers},
        {"a left peak that moves the bar less than a pixel", [](auto&, auto&, auto& l, auto&) { l = -29.99; }, {}},
        {"a left peak that moves the bar", [](auto&, auto&, auto& l, auto&) { l = -12.0; }, leftBar},
        {"a right peak into the red", [](auto&, auto&, auto&, auto& r) { r = -0.5; }, rightBar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterPanelView panel;
        panel.resize(200, 230);
        panel.setReadings(start, -14.0, -30.0, -1.5);
        panel.show();
        QCoreApplication::processEvents();
        PaintRecorder recorder;
        panel.installEventFilter(&recorder);

        LoudnessSnapshot snap = start;
        double target = -14.0, left = -30.0, right = -1.5;
        c.change(snap, target, left, right);
        panel.setReadings(snap, target, left, right);
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.painted, c.expected);
    }

    MeterPanelView panel;
    panel.resize(200, 230);
    panel.show();
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    panel.installEventFilter(&recorder);
    panel.setSourceName("System audio (all apps)");
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.painted, QRegion(footer)) << "a new source line";
}
