#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Views/ColourScales.h"
#include "strip/StripReadout.h"
#include "support/RecordingCanvas.h"

using namespace platform;

TEST(StripReadout, ItemsRunLeftToRightByTheirWidths)
{
    StripReadout view;
    EXPECT_EQ(view.sizeHint(), QSize(586, 30));
    RecordingCanvas canvas;
    view.draw(canvas, 586, 30);
    ASSERT_EQ(canvas.fills().size(), 1u);
    EXPECT_EQ(canvas.fills()[0].rect, (Rect{0, 0, 586, 30}));
    EXPECT_EQ(canvas.fills()[0].colour, black);

    const FontSpec label{9, FontWeight::semibold, false};
    const FontSpec time{9, FontWeight::semibold, true};
    const FontSpec big{17, FontWeight::bold, true};
    const FontSpec value{14, FontWeight::medium, true};
    const Rgba grey = Rgba::grey(0.6);
    struct Expected {
        const char* text;
        Point at;
        FontSpec font;
        Rgba colour;
    };
    // Half-size characters: "I" 4.5 wide, big "-∞" 17, the time 31.5, small "-∞" 14, "TP" 9,
    // "MAX M" 22.5, "TARGET" 27, "-14" 21. The time and the target read in grey, the target's
    // unit after it; no reading in the grey of silence.
    const Expected expected[] = {
        {"I", {4, 10}, label, grey},
        {"-∞", {11.5, 4}, big, palette::silence},
        {"0:00:00", {37.5, 10}, time, grey},
        {"S", {78, 10}, label, grey},
        {"-∞", {85.5, 6}, value, palette::silence},
        {"M", {108.5, 10}, label, grey},
        {"-∞", {116, 6}, value, palette::silence},
        {"TP", {139, 10}, label, grey},
        {"-∞", {151, 6}, value, palette::silence},
        {"MAX M", {174, 10}, label, grey},
        {"-∞", {199.5, 6}, value, palette::silence},
        {"TARGET", {222.5, 10}, label, grey},
        {"-14", {252.5, 6}, value, grey},
        {"LUFS", {275.5, 10}, label, grey},
    };
    const auto texts = canvas.texts();
    ASSERT_EQ(texts.size(), std::size(expected));
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].text, expected[i].text);
        EXPECT_EQ(texts[i].at, expected[i].at);
        EXPECT_EQ(texts[i].font, expected[i].font);
        EXPECT_EQ(texts[i].colour, expected[i].colour);
    }
}

// The time measured since the reset, h:mm:ss, follows the integrated loudness (and the badge
// while paused), whole seconds as they pass.
TEST(StripReadout, TheTimeMeasuredFollowsTheIntegratedLoudness)
{
    struct Case {
        double seconds;
        bool paused;
        const char* shown;
        size_t after;  // the text it follows
    };
    const Case cases[] = {
        {0.0, false, "0:00:00", 1},   {59.99, false, "0:00:59", 1}, {754.2, true, "0:12:34", 2},
        {3600.0, false, "1:00:00", 1}, {359999.0, true, "99:59:59", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        StripReadout view;
        Readings readings;
        readings.snap = {-20.0, -10.0, -14.0, 5.0, -0.5, 48000};
        readings.measuredSeconds = c.seconds;
        readings.paused = c.paused;
        view.setReadings(readings);
        RecordingCanvas canvas;
        view.draw(canvas, 586, 30);
        const auto texts = canvas.texts();
        ASSERT_GT(texts.size(), c.after + 2);
        EXPECT_EQ(texts[c.after].text, c.paused ? "PAUSED" : "-14.0");
        EXPECT_EQ(texts[c.after + 1].text, c.shown);
        EXPECT_EQ(texts[c.after + 2].text, "S");
    }
}

// While nothing is measured, the strip says why, in amber, in the readings' place.
TEST(StripReadout, ANoticeTakesTheReadingsPlace)
{
    StripReadout view;
    Readings readings;
    readings.snap = {-14.0, -10.0, -20.0, 5.0, -0.5, 48000};
    readings.notice = "Waiting for Firefox\u2026";
    view.setReadings(readings);
    RecordingCanvas canvas;
    view.draw(canvas, 420, 30);
    ASSERT_EQ(canvas.texts().size(), 1u);
    EXPECT_EQ(canvas.texts()[0].text, "Waiting for Firefox\u2026");
    EXPECT_EQ(canvas.texts()[0].colour, palette::paused);

    readings.notice.clear();
    view.setReadings(readings);
    RecordingCanvas measuring;
    view.draw(measuring, 420, 30);
    EXPECT_EQ(measuring.text("-14.0").text, "-14.0") << "the readings again";
}

TEST(StripReadout, ValuesTakeTheirColours)
{
    StripReadout view;
    view.snap = {-20.0, -10.0, -14.0, 3.0, -0.5, 48000};
    view.maxima = {-12.0, -9.0};
    RecordingCanvas canvas;
    view.draw(canvas, 420, 30);
    const auto texts = canvas.texts();
    EXPECT_EQ(texts[1].text, "-14.0");
    EXPECT_EQ(texts[1].colour, palette::onTarget);
    EXPECT_EQ(texts[1].font.size, 17);
    EXPECT_EQ(texts[2].at.x, 4 + 4.5 + 3 + 5 * 8.5 + 9) << "a longer value pushes the next item right";
    EXPECT_EQ(texts[4].colour, palette::over);
    EXPECT_EQ(texts[6].colour, palette::under);
    EXPECT_EQ(texts[8].text, "-0.5");
    EXPECT_EQ(texts[8].colour, palette::over);
    EXPECT_EQ(texts[9].text, "MAX M");
    EXPECT_EQ(texts[10].text, "-12.0");
    EXPECT_EQ(texts[10].colour, palette::warning);
}

// While paused a badge follows the integrated value; relative readings are marked by an "LU"
// after it, and the target they are counted from ends the line. Items run on by their widths
// and are left out whole, from the first that does not fit.
TEST(StripReadout, PausedRelativeAndWhatFits)
{
    struct Case {
        const char* name;
        bool paused;
        bool relative;
        double width;
        std::vector<std::string> texts;
    };
    // Half-size characters: "PAUSED" 27 wide (a badge of 35), "-14.0" 42.5 big, 35 small, the
    // time 31.5.
    const Case cases[] = {
        {"measuring", false, false, 390,
         {"I", "-14.0", "0:00:00", "S", "-10.0", "M", "-20.0", "TP", "-0.5", "MAX M", "-12.0"}},
        {"paused", true, false, 390,
         {"I", "-14.0", "PAUSED", "0:00:00", "S", "-10.0", "M", "-20.0", "TP", "-0.5", "MAX M", "-12.0"}},
        // In LU around the target, which is itself given in LUFS, what LU are counted from.
        {"relative", false, true, 390,
         {"I", "0.0", "LU", "0:00:00", "S", "+4.0", "M", "-6.0", "TP", "-0.5", "MAX M", "+2.0", "TARGET", "-14",
          "LUFS"}},
        {"measuring, wider: the target too", false, false, 400,
         {"I", "-14.0", "0:00:00", "S", "-10.0", "M", "-20.0", "TP", "-0.5", "MAX M", "-12.0", "TARGET", "-14",
          "LUFS"}},
        {"paused, narrower: the maximum no longer fits", true, false, 290.5,
         {"I", "-14.0", "PAUSED", "0:00:00", "S", "-10.0", "M", "-20.0", "TP", "-0.5"}},
        {"paused, narrower still", true, false, 190, {"I", "-14.0", "PAUSED", "0:00:00", "S", "-10.0"}},
        {"paused, too narrow for the time", true, false, 130, {"I", "-14.0", "PAUSED"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripReadout view;
        view.snap = {-20.0, -10.0, -14.0, 3.0, -0.5, 48000};
        view.maxima = {-12.0, -9.0};
        view.paused = c.paused;
        view.relative = c.relative;
        RecordingCanvas canvas;
        view.draw(canvas, c.width, 30);
        std::vector<std::string> texts;
        double end = 0;
        for (const auto& t : canvas.texts()) {
            texts.push_back(t.text);
            end = std::max(end, t.at.x + canvas.textWidth(t.text, t.font));
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_LE(end, c.width) << "nothing cut at the right edge";
        const auto fills = canvas.fills();
        ASSERT_EQ(fills.size(), c.paused ? 2u : 1u);
        if (c.paused) {
            // After "I" (4.5 + 3) and the value (42.5) and the gap (9).
            EXPECT_EQ(fills[1].rect, (Rect{4 + 4.5 + 3 + 42.5 + 9, 8, 35, 14}));
            EXPECT_EQ(fills[1].colour, palette::paused);
            EXPECT_EQ(canvas.text("PAUSED").at, (Point{4 + 4.5 + 3 + 42.5 + 9 + 4, 10}));
            EXPECT_EQ(canvas.text("PAUSED").colour, black);
        }
    }
}

// A reading an alarm is raised for flashes: in its lit half a red (over) or amber (the rest)
// box behind it with the value in black; dark, as ever. Seen, it stops.
TEST(StripReadout, AReadingAnAlarmIsRaisedForFlashes)
{
    struct Case {
        const char* name;
        AlarmMarks flashing;
        bool lit;
        const char* value;  // the reading that flashes
        Rgba box;
    };
    const Case cases[] = {
        {"true peak over the ceiling", {true, false, false, false}, true, "-0.5", systemRed},
        {"loudness over the target", {false, true, false, false}, true, "-10.0", systemRed},
        {"too quiet", {false, false, true, false}, true, "-10.0", palette::paused},
        {"the dark half", {true, false, false, false}, false, nullptr, {}},
        {"seen", {}, true, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StripReadout view;
        Readings readings;
        readings.snap = {-14.0, -10.0, -20.0, 5.0, -0.5, 48000};
        readings.alarmsFlashing = c.flashing;
        readings.flashLit = c.lit && c.flashing.any();
        view.setReadings(readings);
        RecordingCanvas canvas;
        view.draw(canvas, 420, 30);
        const auto fills = canvas.fills();
        if (!c.value) {
            EXPECT_EQ(fills.size(), 1u) << "the background alone";
            continue;
        }
        ASSERT_EQ(fills.size(), 2u);
        EXPECT_EQ(fills[1].colour, c.box);
        const RecordingCanvas::Call& value = canvas.text(c.value);
        EXPECT_EQ(value.colour, black);
        EXPECT_LE(fills[1].rect.x, value.at.x);
        EXPECT_GE(fills[1].rect.x + fills[1].rect.width, value.at.x + canvas.textWidth(c.value, value.font));
    }

    // The source down: the notice in the readings' place flashes amber.
    StripReadout view;
    Readings readings;
    readings.notice = "No sound server";
    readings.alarmsFlashing.source = true;
    readings.flashLit = true;
    view.setReadings(readings);
    RecordingCanvas canvas;
    view.draw(canvas, 420, 30);
    ASSERT_EQ(canvas.fills().size(), 2u);
    EXPECT_EQ(canvas.fills()[1].colour, palette::paused);
    EXPECT_EQ(canvas.text("No sound server").colour, black);
}

// Each further meter's integrated loudness reads against its own target: its colour is that
// target's zone, and relative readings count from it, whatever the first meter aims at.
TEST(StripReadout, FurtherMetersReadAgainstTheirOwnTargets)
{
    struct Case {
        const char* name;
        double integrated;
        double target;
        double tolerance;
        bool relative;
        const char* shown;
        Rgba colour;
    };
    // The first meter aims at -14 ± 1 throughout.
    const Case cases[] = {
        {"on its own -23, 9 LU under the first's", -23.0, -23.0, 0.5, false, "-23.0", palette::onTarget},
        {"under its own", -23.7, -23.0, 0.5, false, "-23.7", palette::under},
        {"on the first's, 2 LU over its own", -14.0, -16.0, 1.0, false, "-14.0", palette::warning},
        {"far over its own", -14.2, -24.0, 2.0, false, "-14.2", palette::over},
        {"in LU from its own target", -23.0, -23.0, 0.5, true, "0.0", palette::onTarget},
        {"in LU over its own target", -20.0, -23.0, 1.0, true, "+3.0", palette::warning},
        {"no reading", -std::numeric_limits<double>::infinity(), -23.0, 1.0, false, "-∞", palette::silence},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Readings first;
        first.snap = {-14.0, -14.0, -14.0, 5.0, -1.5, 48000};
        first.relative = c.relative;
        Readings further;
        further.snap = {c.integrated, c.integrated, c.integrated, 5.0, -1.5, 48000};
        further.target = c.target;
        further.tolerance = c.tolerance;
        further.relative = c.relative;
        StripReadout view;
        view.setReadings(first);
        view.setOthers(std::vector<Readings>{further});
        RecordingCanvas canvas;
        view.draw(canvas, 586, 30);
        const auto texts = canvas.texts();
        const auto label = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.text == "2"; });
        ASSERT_NE(label, texts.end());
        ASSERT_NE(label + 1, texts.end());
        EXPECT_EQ(label[1].text, c.shown);
        EXPECT_EQ(label[1].colour, c.colour);
        EXPECT_EQ(texts[1].colour, palette::onTarget) << "the first, on its own target";
    }
}
