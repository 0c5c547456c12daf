#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

#include "Views/AnalysisView.h"
#include "Views/LoudnessHistoryView.h"
#include "Views/LoudnessScaleView.h"
#include "Views/MeterPanelView.h"
#include "strip/StripReadout.h"
#include "Views/WaveformView.h"
#include "engine/MeterEngine.h"
#include "platform/desktop/QtCanvas.h"
#include "support/EventLoop.h"
#include "support/OnTargetCases.h"
#include "support/Pixels.h"
#include "support/Signals.h"

// Real pixels: each view rendered offscreen at 2x into a PNG beside the tests, for people
// to look at, and a few pixels checked that prove the drawing.
using namespace platform;

TEST(ViewPixels, PanelFreshAndWithReadings)
{
    MeterPanelView fresh;
    const QImage empty = render("panel-fresh", 200, 230, [&](Canvas& c) { fresh.draw(c, 200, 230); });
    EXPECT_TRUE(near(empty.pixelColor(100 * 2, 200 * 2), 22, 22, 22)) << "background grey 0.085";
    EXPECT_GT(countPixels(empty, {14, 22, 60, 38}, [](const QColor& c) { return near(c, 140, 140, 140, 10); }), 20)
        << "the headline's \"-∞\" in silence grey";
    EXPECT_EQ(countPixels(empty, {0, 0, 200, 230}, [](const QColor& c) { return c == QColor(Qt::magenta); }), 0);
    EXPECT_EQ(countPixels(empty, {120, 22, 80, 40}, [](const QColor& c) { return c.red() > 60; }), 0)
        << "no peak to loudness ratio without readings";

    MeterPanelView panel;
    panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
    panel.maxima = {-10.5, -13.0};
    panel.rangeStable = true;
    panel.peakL = 0.0;
    panel.peakR = -12.0;
    panel.sourceName = "System audio";
    const QImage image = render("panel-readings", 200, 230, [&](Canvas& c) { panel.draw(c, 200, 230); });
    EXPECT_GT(countPixels(image, {14, 22, 110, 38}, [](const QColor& c) { return near(c, 89, 242, 115, 8); }), 50)
        << "the headline in on-target green";
    EXPECT_TRUE(near(image.pixelColor((28 + 100) * 2, 157 * 2), 255, 69, 58)) << "the left bar full, in system red";
    EXPECT_TRUE(near(image.pixelColor(175 * 2, 168 * 2), 40, 40, 40)) << "the right bar (-12 dBFS) ends at 80%: track beyond";
    EXPECT_TRUE(near(image.pixelColor(100 * 2, 168 * 2), 89, 230, 115, 8)) << "and is green before it";
    EXPECT_GT(countPixels(image, {150, 36, 36, 20}, [](const QColor& c) { return near(c, 235, 235, 235, 8); }), 30)
        << "the peak to loudness ratio (13.7) at the headline's right";
    EXPECT_GT(countPixels(image, {40, 176, 70, 18}, [](const QColor& c) { return near(c, 89, 242, 115, 8); }), 20)
        << "max short-term -13.0: on target";
    EXPECT_GT(countPixels(image, {100, 176, 60, 18}, [](const QColor& c) { return near(c, 255, 82, 77, 8); }), 20)
        << "max momentary -10.5: over";
    EXPECT_GT(countPixels(image, {100, 108, 70, 20}, [](const QColor& c) { return near(c, 235, 235, 235, 8); }), 30)
        << "a stable range in full white";
}

// The peak bars read in numbers, and the highest level of the last seconds stands as a marker
// in the dark track past the fallen bar, in the colour of its zone.
TEST(ViewPixels, PeakBarsHaveTheirNumbersAndAHoldMarker)
{
    MeterPanelView panel;
    Readings readings;
    readings.snap = {-23.2, -23.1, -23.0, 4.0, -3.0, 48000};
    const double levels[] = {-30.0, -30.0};
    const double markers[] = {-3.0, -1.5};  // under the ceiling (-1 dBTP) by more than 1 dB; within 1 dB
    panel.setReadings(readings, levels, markers);
    const QImage image = render("panel-peak-hold", 200, 230, [&](Canvas& c) { panel.draw(c, 200, 230); });
    const auto green = [](const QColor& c) { return near(c, 89, 230, 115, 8); };
    const auto yellow = [](const QColor& c) { return c.red() > 230 && c.green() > 180 && c.blue() < 80; };
    const auto at = [&](double x, double y) { return image.pixelColor(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    EXPECT_TRUE(green(at(28 + 158 * 0.5 - 2, 157))) << "the left bar at -30 dBFS, half full";
    EXPECT_TRUE(near(at(28 + 158 * 0.75, 157), 40, 40, 40)) << "the track beyond it";
    EXPECT_TRUE(green(at(28 + 158 * 57.0 / 60, 157))) << "the left marker at -3 dBFS";
    EXPECT_TRUE(yellow(at(28 + 158 * 58.5 / 60, 168))) << "the right marker at -1.5 dBFS, near the ceiling";
    // The numbers under the pair, in the labels' grey: some pixels under each mark.
    for (const double mark : {-18.0, -12.0, -6.0, -3.0}) {
        SCOPED_TRACE(mark);
        const int x = static_cast<int>(28 + 158 * (mark + 60) / 60);
        EXPECT_GT(countPixels(image, {x - 3, 172, 6, 8}, [](const QColor& c) { return c.red() > 90 && c.red() == c.blue(); }), 4);
    }
}

// A 5.1 programme in real pixels: six bars, two to a row, each filled to its own channel's
// level in its zone's colour and labelled at its left.
TEST(ViewPixels, PanelShowsEachChannelOfASurroundProgramme)
{
    MeterPanelView panel;
    panel.snap = {-23.2, -23.1, -23.0, 4.0, -3.0, 48000};
    panel.setChannels({"L", "R", "C", "LFE", "Ls", "Rs"});
    const double levels[] = {0.0, -12.0, -30.0, -100.0, -6.0, -100.0};
    Readings readings;
    readings.snap = panel.snap;
    panel.setReadings(readings, levels);
    const QImage image = render("panel-surround", 200, 230, [&](Canvas& c) { panel.draw(c, 200, 230); });
    const auto red = [&](int x, int y) { return near(image.pixelColor(x * 2, y * 2), 255, 69, 58); };
    const auto green = [&](int x, int y) { return near(image.pixelColor(x * 2, y * 2), 89, 230, 115, 8); };
    const auto track = [&](int x, int y) { return near(image.pixelColor(x * 2, y * 2), 40, 40, 40); };
    // Rows at 154, 163 and 172, 5 points tall; tracks at 34-96 and 124-186.
    EXPECT_TRUE(red(80, 156)) << "L full, over the ceiling";
    EXPECT_TRUE(green(150, 156) && track(177, 156)) << "R at -12 dBFS: 80 % of its track";
    EXPECT_TRUE(green(50, 165) && track(80, 165)) << "C at -30 dBFS: half";
    EXPECT_TRUE(track(126, 165)) << "LFE silent";
    EXPECT_TRUE(green(80, 174) && track(91, 174)) << "Ls at -6 dBFS: 90 %";
    EXPECT_TRUE(track(126, 174)) << "Rs silent";
    // Each label in the room at the left of its bar, in the labels' grey.
    for (const QRect room : {QRect(14, 150, 20, 10), QRect(104, 150, 20, 10), QRect(14, 159, 20, 10),
                             QRect(104, 159, 20, 10), QRect(14, 168, 20, 10), QRect(104, 168, 20, 10)})
        EXPECT_GT(countPixels(image, room, [](const QColor& c) { return c.red() > 90 && c.red() < 200; }), 3)
            << "a label at " << room.x() << "," << room.y();
    EXPECT_EQ(countPixels(image, {0, 0, 200, 230}, [](const QColor& c) { return c == QColor(Qt::magenta); }), 0);
}

// A window twice as tall gives the panel twice the room: its headline is set twice as large,
// as sharp as at its own size, and every row keeps its place in the layout.
TEST(ViewPixels, ALargerPanelSetsItsNumbersLarger)
{
    MeterPanelView panel;
    panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
    panel.maxima = {-10.5, -13.0};
    panel.rangeStable = true;
    panel.sourceName = "System audio";
    const auto green = [](const QColor& c) { return near(c, 89, 242, 115, 8); };
    // The rows the green headline's pixels cover, in device pixels.
    const auto headlineRows = [&](const QImage& image, int zoom) {
        int top = image.height(), bottom = -1;
        for (int y = 0; y < 70 * zoom * 2; ++y)
            for (int x = 0; x < 130 * zoom * 2; ++x)
                if (green(image.pixelColor(x, y))) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top + 1;
    };
    const QImage natural = render("panel-readings-natural", 200, 230, [&](Canvas& c) { panel.draw(c, 200, 230); });
    const QImage large = render("panel-large", 400, 460, [&](Canvas& c) { panel.draw(c, 400, 460); });
    const int small = headlineRows(natural, 1);
    ASSERT_GT(small, 30);
    EXPECT_NEAR(headlineRows(large, 2), 2 * small, 4);
    EXPECT_GT(countPixels(large, {80, 352, 140, 36}, green), 80) << "max short-term -13.0, twice as far down";
    EXPECT_EQ(countPixels(large, {0, 0, 400, 460}, [](const QColor& p) { return p == QColor(Qt::magenta); }), 0);
}

// The panel in each of its states, as a person would see it; each saved for a look.
TEST(ViewPixels, PanelStates)
{
    const auto amber = [](const QColor& c) { return near(c, 255, 168, 26, 10); };
    const auto bright = [](const QColor& c) { return c.red() > 150 && c.green() > 150 && c.blue() > 150; };
    const auto warning = [](const QColor& c) { return near(c, 255, 204, 64, 8); };
    const QRect badge(55, 9, 80, 13);  // beside the caption
    const QRect rangeValue(120, 108, 50, 20);
    const QRect headline(14, 22, 110, 38);
    struct Case {
        const char* name;
        std::function<void(MeterPanelView&)> arrange;
        int amberInBadge;   // at least (1) or none (0)
        bool rangeBright;   // the range row's value in full white
        int warningInHeadline;
    };
    const Case cases[] = {
        {"panel-paused", [](MeterPanelView& p) { p.paused = true; }, 1, true, 0},
        {"panel-relative", [](MeterPanelView& p) { p.relative = true; p.snap.integrated = -12.8; }, 0, true, 1},
        {"panel-range-not-stable", [](MeterPanelView& p) { p.rangeStable = false; }, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterPanelView panel;
        panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
        panel.maxima = {-10.5, -13.0};
        panel.rangeStable = true;
        panel.peakL = -3.0;
        panel.peakR = -4.0;
        panel.sourceName = "System audio (all apps)";
        c.arrange(panel);
        const QImage image = render(c.name, 200, 230, [&](Canvas& canvas) { panel.draw(canvas, 200, 230); });
        EXPECT_EQ(countPixels(image, {0, 0, 200, 230}, [](const QColor& p) { return p == QColor(Qt::magenta); }), 0);
        const int amberPixels = countPixels(image, badge, amber);
        if (c.amberInBadge) {
            EXPECT_GT(amberPixels, 200) << "an amber badge beside the caption";
        } else {
            EXPECT_EQ(amberPixels, 0);
        }
        EXPECT_EQ(countPixels(image, rangeValue, bright) > 30, c.rangeBright);
        EXPECT_EQ(countPixels(image, headline, warning) > 50, c.warningInHeadline == 1)
            << "1.2 LU over the target reads amber, in LUFS or in LU";
    }
}

// The smallest panels the window makes (its least height; two meters in its least width) say
// why nothing is measured within their width, in two lines where needed, and keep the
// integrated reading in view under it, clear of the notice.
TEST(ViewPixels, PanelStateTextsFitAtTheSmallestSize)
{
    const auto amber = [](const QColor& c) { return near(c, 255, 168, 26, 40) && c.blue() < 90; };
    const auto green = [](const QColor& c) { return near(c, 89, 242, 115, 8); };
    struct Case {
        const char* name;
        int width;
        std::string notice;
        bool twoLines;
    };
    const Case cases[] = {
        {"panel-notice-short", 200, "No sound server", false},
        {"panel-notice-long", 200, "Waiting for Firefox Developer Edition\u2026", true},
        {"panel-notice-narrow", 140, "Waiting for Firefox Developer Edition\u2026", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterPanelView panel;
        panel.snap = {-23.2, -23.1, -23.0, 4.0, -3.0, 48000};
        panel.target = -23.0;
        panel.notice = c.notice;
        panel.sourceName = c.notice;
        const QImage image = render(c.name, c.width, 190, [&](Canvas& canvas) { panel.draw(canvas, c.width, 190); });
        EXPECT_EQ(countPixels(image, {0, 0, c.width, 190}, [](const QColor& p) { return p == QColor(Qt::magenta); }), 0);
        EXPECT_GT(countPixels(image, {14, 20, c.width - 28, 14}, amber), 40) << "the notice's first line";
        EXPECT_EQ(countPixels(image, {14, 35, c.width - 28, 14}, amber) > 40, c.twoLines) << "its second";
        EXPECT_EQ(countPixels(image, {c.width - 13, 0, 13, 64}, amber), 0) << "nothing past the panel's margin";
        EXPECT_GT(countPixels(image, {14, 50, 60, 17}, green), 40) << "the integrated reading under it";
        EXPECT_EQ(countPixels(image, {14, 50, c.width - 28, 17}, amber), 0) << "clear of the notice";
    }
}

// The loudness bars on both EBU scales around a -23 LUFS target: momentary at +9 LU, short-term
// at -7 LU, a range from -10 to +4 LU. The +9 scale is full at +9; the +18 scale holds it at
// its upper sixth. The target line is at the same height on both (9 of 27 LU, 18 of 54 from
// the top); the labels, in a grey of more than 4.5:1 on the background, stand at their marks.
TEST(ViewPixels, LoudnessScaleAtBothRanges)
{
    const auto red = [](const QColor& c) { return near(c, 255, 82, 77, 8); };
    const auto blue = [](const QColor& c) { return near(c, 115, 191, 255, 8); };
    const auto green = [](const QColor& c) { return near(c, 89, 242, 115, 8); };
    const auto trackGrey = [](const QColor& c) { return near(c, 37, 37, 37, 6); };
    const auto bracket = [](const QColor& c) { return near(c, 217, 217, 217, 8); };
    const auto label = [](const QColor& c) { return c.red() > 90 && c.red() == c.green() && c.green() == c.blue(); };
    Readings readings;
    readings.target = -23.0;
    readings.tolerance = 0.5;
    readings.snap.momentary = -14.0;
    readings.snap.shortTerm = -30.0;
    readings.snap.rangeKnown = true;
    readings.snap.rangeLow = -33.0;
    readings.snap.rangeHigh = -19.0;
    struct Case {
        const char* name;
        LoudnessScaleView::Range range;
        bool relative;
        int momentaryTop;        // where the momentary bar's fill begins, points
        int shortTermTop;
        int rangeTop, rangeBottom;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"scale-ebu9-lu", LoudnessScaleView::Range::ebu9, true, 18, 133, 54, 154,
         {"+9", "+6", "+3", "0", "-3", "-6", "-9", "-12", "-15", "-18"}},
        {"scale-ebu9-lufs", LoudnessScaleView::Range::ebu9, false, 18, 133, 54, 154,
         {"-14", "-17", "-20", "-23", "-26", "-29", "-32", "-35", "-38", "-41"}},
        {"scale-ebu18-lu", LoudnessScaleView::Range::ebu18, true, 50, 108, 68, 119,
         {"+18", "+12", "+6", "0", "-6", "-12", "-18", "-24", "-30", "-36"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoudnessScaleView scale;
        scale.setRange(c.range);
        readings.relative = c.relative;
        scale.setReadings(readings);
        const QImage image = render(c.name, 58, 230, [&](Canvas& canvas) { scale.draw(canvas, 58, 230); });
        EXPECT_EQ(countPixels(image, {0, 0, 58, 230}, [](const QColor& p) { return p == QColor(Qt::magenta); }), 0);
        const auto at = [&](int x, int y) { return image.pixelColor(x * 2, y * 2); };
        // Momentary, 9 LU over: red from its height down to the bottom, the track above it.
        EXPECT_TRUE(red(at(34, c.momentaryTop + 2)));
        EXPECT_TRUE(red(at(34, 205)));
        if (c.momentaryTop > 20) {
            EXPECT_TRUE(trackGrey(at(34, c.momentaryTop - 4)));
        }
        // Short-term, 7 LU under: blue from its height.
        EXPECT_TRUE(trackGrey(at(44, c.shortTermTop - 3)));
        EXPECT_TRUE(blue(at(44, c.shortTermTop + 3)));
        // The target across both bars.
        EXPECT_GT(countPixels(image, {30, 82, 18, 2}, green), 40) << "the target line";
        // The range's bracket, from its high bound down to its low.
        EXPECT_TRUE(bracket(at(51, (c.rangeTop + c.rangeBottom) / 2)));
        EXPECT_FALSE(bracket(at(51, c.rangeTop - 4)));
        EXPECT_FALSE(bracket(at(51, c.rangeBottom + 4)));
        // The labels, each at its mark.
        EXPECT_EQ(scale.markLabels(), c.labels);
        for (size_t i = 0; i < c.labels.size(); ++i) {
            const int y = static_cast<int>(std::lround(18 + 194.0 * static_cast<double>(i) / 9.0));
            EXPECT_GT(countPixels(image, {0, y - 5, 28, 10}, label), 10) << c.labels[i];
        }
    }
    // No range yet: no bracket.
    readings.snap.rangeKnown = false;
    LoudnessScaleView scale;
    scale.setReadings(readings);
    const QImage none = render("scale-no-range", 58, 230, [&](Canvas& canvas) { scale.draw(canvas, 58, 230); });
    EXPECT_EQ(countPixels(none, {49, 18, 5, 194}, bracket), 0);
}

// Each view draws a loudness in its target's own tolerance, as a person sees it: the readings the
// fixed ±1 LU drew in another colour, EBU R 128's -23.7 (under its ±0.5 LU) and ATSC A/85's
// -25.8 (within its ±2 LU), and one above ATSC's tolerance.
TEST(ViewPixels, EveryViewColoursByTheTargetsTolerance)
{
    struct Case {
        const char* name;
        const char* preset;
        double lufs;
        QColor colour;
    };
    const Case cases[] = {
        {"ebu-under", "ebuR128", -23.7, QColor(115, 191, 255)},    // under blue
        {"atsc-within", "atscA85", -25.8, QColor(89, 242, 115)},   // on-target green
        {"atsc-above", "atscA85", -21.5, QColor(255, 204, 64)},    // warning amber
    };
    for (const Case& c : cases) {
        const DeliveryTarget target = targetOf(c.preset);
        const std::string name = c.name;
        SCOPED_TRACE(name);
        const auto ofColour = [&](const QColor& p) {
            return near(p, c.colour.red(), c.colour.green(), c.colour.blue(), 8);
        };
        Readings readings;
        readings.snap = {c.lufs, c.lufs, c.lufs, 5.0, -6.0, 48000};
        readings.maxima = {c.lufs, c.lufs};
        readings.target = target.loudness;
        readings.tolerance = target.tolerance;
        readings.ceiling = target.ceiling;

        MeterPanelView panel;
        panel.setReadings(readings, -100, -100);
        const QImage onPanel = render("panel-" + name, 200, 230, [&](Canvas& canvas) { panel.draw(canvas, 200, 230); });
        EXPECT_GT(countPixels(onPanel, {14, 22, 110, 38}, ofColour), 50) << "the headline";
        EXPECT_GT(countPixels(onPanel, {100, 70, 70, 20}, ofColour), 20) << "short-term";

        StripReadout strip;
        strip.setReadings(readings);
        const int width = StripReadout::preferredWidth;
        const QImage onStrip =
            render("readout-" + name, width, 30, [&](Canvas& canvas) { strip.draw(canvas, width, 30); });
        EXPECT_GT(countPixels(onStrip, {10, 0, 60, 30}, ofColour), 30) << "the integrated value";

        LoudnessHistoryView history(nullptr);
        history.target = target.loudness;
        history.tolerance = target.tolerance;
        const auto point = static_cast<float>(c.lufs);
        history.setPoints(std::vector<HistoryPoint>(600, HistoryPoint{point, point, point, -6.0f}));
        const QImage onHistory =
            render("history-" + name, 560, 230, [&](Canvas& canvas) { history.draw(canvas, 560, 230, 2.0); });
        // The short-term line, 42 LU over the plot's 204 points from 9 LU over the target.
        const int y = static_cast<int>(std::lround(8 + (target.loudness + 9 - c.lufs) / 42 * 204));
        EXPECT_GT(countPixels(onHistory, {200, y - 2, 100, 4}, ofColour), 100) << "short-term at " << y;

        AnalysisView files;
        files.rows = {{"a.wav", {}, true, c.lufs, 5.0, -6.0, c.lufs, c.lufs, 10.0}};
        files.target = target.loudness;
        files.tolerance = target.tolerance;
        files.ceiling = target.ceiling;
        const QImage onFiles =
            render("analysis-" + name, 760, 120, [&](Canvas& canvas) { files.draw(canvas, 760, 120); });
        EXPECT_GT(countPixels(onFiles, {760 - 304 - 40, 44, 40, 18}, ofColour), 20) << "the integrated loudness";
    }
}

TEST(ViewPixels, WaveformShowsEachBandInItsColour)
{
    auto meter = std::make_shared<MeterEngine>();
    for (double frequency : {100.0, 1000.0, 10000.0})  // a second each: red, then green, then blue
        feedMono(*meter, sine(frequency, 0.8, 48000, 48000));
    WaveformView view(meter, false);
    const QImage image = render("waveform", 560, 230, [&](Canvas& c) { view.draw(c, 560, 230, 2.0); });

    // 600 columns in an 800-slot span: 100 Hz from x = 140, 1 kHz from 280, 10 kHz from 420.
    // The strongest band reaches full strength; 100 Hz still has a fair share of mids
    // (0.73 of its lows), so its red leads by less.
    auto dominant = [&](QRect region, int channel, int lead = 60) {
        return countPixels(image, region, [&](const QColor& c) {
            const int values[] = {c.red(), c.green(), c.blue()};
            const int other1 = values[(channel + 1) % 3], other2 = values[(channel + 2) % 3];
            return values[channel] > 240 && values[channel] > other1 + lead && values[channel] > other2 + lead;
        });
    };
    EXPECT_GT(dominant({160, 60, 100, 110}, 0, 40), 500) << "lows in red";
    EXPECT_GT(dominant({300, 60, 100, 110}, 1), 500) << "mids in green";
    EXPECT_GT(dominant({440, 60, 110, 110}, 2), 500) << "highs in blue, up to the right edge";
    EXPECT_GT(dominant({550, 60, 10, 110}, 2), 20) << "the newest audio at the right edge";
    EXPECT_TRUE(near(image.pixelColor(50 * 2, 200 * 2), 14, 14, 14)) << "empty slots show the background";

    // Loud music covers the scale's labels' place, yet each label stands on its backing: at
    // least 4.5:1 between its brightest pixels and the backing, none of the music's colours.
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    auto loud = std::make_shared<MeterEngine>();
    feedMono(*loud, sine(1000.0, 1.0, 48000, 48000 * 4));
    WaveformView covered(loud, false);
    const QImage music = render("waveform-loud", 560, 230, [&](Canvas& c) { covered.draw(c, 560, 230, 2.0); });
    EXPECT_GT(countPixels(music, {100, 20, 100, 190}, [](const QColor& c) { return c.green() > 240 && c.red() < 180; }),
              5000)
        << "the music fills the view";
    const QRect label(1, 44, 30, 13);  // -6 dBFS's backing, its line at 57.4
    const QColor backing = music.pixelColor(3, 89);
    QColor brightest = backing;
    int musicPixels = 0;
    for (int y = label.top() * 2; y < (label.top() + label.height()) * 2; ++y)
        for (int x = label.left() * 2; x < (label.left() + label.width()) * 2; ++x) {
            const QColor c = music.pixelColor(x, y);
            if (c.red() != c.green() || c.green() != c.blue())
                ++musicPixels;
            if (luminance(c) > luminance(brightest))
                brightest = c;
        }
    EXPECT_EQ(musicPixels, 0) << "the backing is the music's nowhere";
    EXPECT_GE((luminance(brightest) + 0.05) / (luminance(backing) + 0.05), 4.5);
    EXPECT_TRUE(near(backing, 14, 14, 14)) << "the backing: the background's grey";

    WaveformView strip(meter, true);
    const QImage compact = render("waveform-compact", 330, 30, [&](Canvas& c) { strip.draw(c, 330, 30, 2.0); });
    EXPECT_TRUE(near(compact.pixelColor(2, 2), 0, 0, 0)) << "compact mode on black";
    EXPECT_GT(countPixels(compact, {250, 0, 80, 30}, [](const QColor& c) { return c.blue() > 200; }), 20);
}

namespace {

// Draws through a real canvas and keeps the texts it was given, measured with the real font.
class NotingCanvas : public Canvas {
public:
    explicit NotingCanvas(Canvas& real) : real(real) {}
    void fillRect(const Rect& rect, const Rgba& colour) override { real.fillRect(rect, colour); }
    void drawText(const std::string& text, const Point& topLeft, const FontSpec& font, const Rgba& colour) override
    {
        real.drawText(text, topLeft, font, colour);
        texts.push_back(text);
        rightmost = std::max(rightmost, topLeft.x + real.textWidth(text, font));
    }
    double textWidth(const std::string& text, const FontSpec& font) override { return real.textWidth(text, font); }
    void drawRuns(const std::vector<TextRun>& runs, const Point& topLeft) override { real.drawRuns(runs, topLeft); }
    double runsWidth(const std::vector<TextRun>& runs) override { return real.runsWidth(runs); }

    Canvas& real;
    std::vector<std::string> texts;
    double rightmost = 0;
};

}  // namespace

// The strip's readout at its width, with the desktop's font: every item fits whole, the
// maximum momentary and the target included, even paused and relative with the widest readings.
TEST(ViewPixels, Readout)
{
    const int width = StripReadout::preferredWidth;
    struct Case {
        const char* name;
        LoudnessSnapshot snap;
        LoudnessMaxima maxima;
        bool paused;
        bool relative;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"readout", {-14.3, -14.6, -14.0, 5.0, -1.5, 48000}, {-10.2, -13.5}, false, false,
         {"I", "-14.0", "S", "-14.6", "M", "-14.3", "TP", "-1.5", "MAX M", "-10.2", "TARGET", "-14", "LUFS"}},
        {"readout-widest", {-3.9, -3.9, -3.9, 5.0, -10.5, 48000}, {-3.8, -3.8}, true, true,
         {"I", "+10.1", "LU", "PAUSED", "S", "+10.1", "M", "+10.1", "TP", "-10.5", "MAX M", "+10.2", "TARGET",
          "-14", "LUFS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripReadout view;
        view.snap = c.snap;
        view.maxima = c.maxima;
        view.paused = c.paused;
        view.relative = c.relative;
        std::vector<std::string> texts;
        double rightmost = 0;
        const QImage image = render(c.name, width, 30, [&](Canvas& real) {
            NotingCanvas canvas(real);
            view.draw(canvas, width, 30);
            texts = canvas.texts;
            rightmost = canvas.rightmost;
        });
        EXPECT_EQ(texts, c.texts);
        EXPECT_LE(rightmost, width);
        EXPECT_TRUE(near(image.pixelColor((width - 2) * 2, 28 * 2), 0, 0, 0));
        EXPECT_GT(countPixels(image, {0, 0, width, 30}, [](const QColor& p) { return near(p, 255, 82, 77, 8); }), 30)
            << "the maximum momentary (over the target) drawn";
        EXPECT_GT(countPixels(image, {static_cast<int>(rightmost) - 30, 0, 30, 30},
                              [](const QColor& p) { return near(p, 153, 153, 153, 30); }),
                  30)
            << "the target drawn at the end";
    }
}

namespace {

// The view drawn whole over the columns the engine holds now, as its kept picture is stored.
QImage redrawn(WaveformView& view)
{
    QImage image(view.picture().size(), QImage::Format_RGB32);
    image.setDevicePixelRatio(2.0);
    QPainter painter(&image);
    QtCanvas canvas(painter);
    view.draw(canvas, view.width(), view.height(), 2.0);
    return image;
}

// Loud, changing audio: bursts of lows, mids and highs whose strokes reach the texts.
std::vector<float> changingAudio(int64_t columns)
{
    std::vector<float> samples(static_cast<size_t>(columns * 240));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double column = static_cast<double>(i) / 240.0;
        const double frequency = std::array{100.0, 1000.0, 9000.0}[static_cast<size_t>(column / 37) % 3];
        const double amplitude = 0.1 + 0.88 * std::fabs(std::sin(column * 0.05));
        samples[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / 48000));
    }
    return samples;
}

// A waveform under test: the window's at a span, or the strip's.
struct WaveformCase {
    const char* name;
    bool compact;
    int width, height;
    double seconds;
};

const WaveformCase waveformCases[] = {
    {"window, 4 s over 560 points", false, 560, 230, 4.0},
    {"window, 2 s: more pixels than columns", false, 560, 230, 2.0},
    {"window, 30 s: many columns to a pixel", false, 433, 190, 30.0},
    {"strip", true, 330, 30, 3.0},
};

// Refreshes, in columns: a screen frame's worth, less, none, an odd lot, bursts after a
// stalled refresh.
const int64_t steps[] = {3, 1, 4, 0, 7, 2, 333, 3, 5, 1, 250, 3};

}  // namespace

// The kept picture scrolls and draws only the new columns (and what lies under the texts);
// after every step it must equal the view drawn whole over the same columns.
TEST(ViewPixels, AnIncrementallyDrawnWaveformEqualsAFullRedraw)
{
    const std::vector<float> audio = changingAudio(3 * 612);
    for (const WaveformCase& c : waveformCases) {
        SCOPED_TRACE(c.name);
        auto meter = std::make_shared<MeterEngine>();
        WaveformView view(meter, c.compact);
        view.seconds = c.seconds;
        view.resize(c.width, c.height);
        ASSERT_TRUE(view.updatePicture());
        size_t fed = 0;
        for (int round = 0; round < 3; ++round) {
            for (int64_t step : steps) {
                SCOPED_TRACE(fed / 240);
                const auto frames = static_cast<int64_t>(step * 240);
                meter->process(audio.data() + fed, audio.data() + fed, 1, frames);
                fed += static_cast<size_t>(frames);
                view.updatePicture();
                ASSERT_TRUE(view.picture() == redrawn(view));
            }
        }
        EXPECT_EQ(view.picturesDrawnAnew(), 1) << "every step after the first only scrolled";

        // Once the span holds nothing but silence (and the band filters have died down, within
        // a second), scrolling leaves every pixel as it is.
        const std::vector<float> quiet(720, 0.0f);
        for (int i = 0; i < (c.seconds + 1) * 200 / 3; ++i) {
            meter->process(quiet.data(), quiet.data(), 1, 720);
            view.updatePicture();
        }
        meter->process(quiet.data(), quiet.data(), 1, 720);
        EXPECT_FALSE(view.updatePicture()) << "silence scrolling over silence";
        EXPECT_TRUE(view.picture() == redrawn(view));

        // A new stream and a new size draw anew.
        meter->configure(44100);
        meter->process(audio.data(), audio.data(), 1, 2205);
        EXPECT_TRUE(view.updatePicture());
        EXPECT_TRUE(view.picture() == redrawn(view));
        view.resize(c.width - 7, c.height);
        EXPECT_TRUE(view.updatePicture());
        EXPECT_TRUE(view.picture() == redrawn(view));
        EXPECT_EQ(view.picturesDrawnAnew(), 3);
    }
}

// On screen, a refresh moves what is already there and paints only what the move leaves wrong:
// the new pixels and the texts. What the window then holds must equal the view drawn whole,
// and a refresh of a few columns must paint a small part of the view.
TEST(ViewPixels, AShownWaveformScrollsOnScreenAndPaintsOnlyWhatChanged)
{
    // Painted areas, as the view receives them.
    struct PaintLog : QObject {
        int64_t painted = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                for (const QRect& area : static_cast<QPaintEvent*>(event)->region())
                    painted += static_cast<int64_t>(area.width()) * area.height();
            return false;
        }
    };
    const std::vector<float> audio = changingAudio(3 * 612);
    for (const WaveformCase& c : waveformCases) {
        SCOPED_TRACE(c.name);
        auto meter = std::make_shared<MeterEngine>();
        QWidget window;
        window.resize(c.width + 30, c.height + 20);
        auto* view = new WaveformView(meter, c.compact, &window);
        view->seconds = c.seconds;
        view->setGeometry(20, 10, c.width, c.height);
        window.show();
        ASSERT_TRUE(runEventsUntil([&] { return window.windowHandle()->isExposed(); }, 5.0));
        QCoreApplication::processEvents();
        ASSERT_EQ(view->pixelRatio(), 1.0) << "the offscreen screen's scale";

        PaintLog log;
        view->installEventFilter(&log);
        size_t fed = 0;
        for (int64_t step : steps) {
            SCOPED_TRACE(fed / 240);
            const auto frames = static_cast<int64_t>(step * 240);
            meter->process(audio.data() + fed, audio.data() + fed, 1, frames);
            fed += static_cast<size_t>(frames);
            log.painted = 0;
            view->refresh();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();

            QImage whole(c.width, c.height, QImage::Format_RGB32);
            {
                QPainter painter(&whole);
                QtCanvas canvas(painter);
                view->draw(canvas, c.width, c.height, 1.0);
            }
            const QImage shown = QGuiApplication::primaryScreen()
                                     ->grabWindow(window.winId(), 20, 10, c.width, c.height)
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
            ASSERT_TRUE(shown == whole) << "what the window holds differs from the view drawn whole";
            if (step > 0 && step < 10) {
                EXPECT_LT(log.painted, c.width * c.height / 5) << "a few columns repainted much of the view";
            }
        }
    }
}

// With several meters the strip's readout gives each further meter's integrated loudness after
// the first's, by number and coloured against the target; what follows is left out whole where
// it would not fit.
TEST(ViewPixels, ReadoutOfSeveralMeters)
{
    const int width = StripReadout::preferredWidth;
    StripReadout view;
    view.snap = {-14.3, -14.6, -14.0, 5.0, -1.5, 48000};
    view.maxima = {-10.2, -13.5};
    view.others = {-23.0, -14.2, -30.5};
    std::vector<std::string> texts;
    double rightmost = 0;
    const QImage image = render("readout-meters", width, 30, [&](Canvas& real) {
        NotingCanvas canvas(real);
        view.draw(canvas, width, 30);
        texts = canvas.texts;
        rightmost = canvas.rightmost;
    });
    const std::vector<std::string> first(texts.begin(), texts.begin() + std::min<size_t>(8, texts.size()));
    EXPECT_EQ(first, (std::vector<std::string>{"I", "-14.0", "2", "-23.0", "3", "-14.2", "4", "-30.5"}));
    EXPECT_EQ(texts.size() % 2, 0u) << "each item whole: a label and its value";
    EXPECT_LE(rightmost, width);
    // The second meter's -23.0 is 9 LU under: blue; the third's on target: green.
    EXPECT_GT(countPixels(image, {0, 0, width, 30}, [](const QColor& p) { return near(p, 115, 191, 255, 12); }), 30);
}
