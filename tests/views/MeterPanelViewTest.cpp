/*
 * Checks a loudness meter panel from three sides: what it draws, how it answers the mouse, and
 * which part of itself it repaints. The drawing tests set the panel's fields or call its setters,
 * draw it into a canvas that records the calls, and compare texts, places, fonts and colours with
 * values worked out by hand from that canvas's fixed character widths. The mouse test sends Qt
 * events to a panel inside a window and follows the reset callback and the confirmation box. The
 * repaint tests compare real pixels and paint regions, so their changes go through the setters,
 * which schedule the repaint. The panel is a widget, so a QApplication must exist before a test
 * builds one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QMouseEvent>
#include <QPaintEvent>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

#include "Views/ColourScales.h"
#include "Views/MeterPanelView.h"
#include "Views/NumberFormatting.h"
#include "engine/ChannelLayout.h"
#include "support/RecordingCanvas.h"

using namespace platform;
using Kind = RecordingCanvas::Call::Kind;

namespace {

// The expected positions below are sums over these sizes: a character is 4.75 points wide in
// labelFont, 16 in headlineFont, 7 in rowFont, 6 in maximaFont, 4.5 in durationFont and 3.25 in
// barNumberFont. Changing a size here means working out again the places that depend on it.
const FontSpec labelFont{9.5, FontWeight::semibold, false};
const Rgba labelColour = Rgba::grey(0.55);
const FontSpec headlineFont{32, FontWeight::semibold, true};
const FontSpec rowFont{14, FontWeight::medium, true};
const FontSpec footerFont{9, FontWeight::regular, false};
const FontSpec maximaFont{12, FontWeight::medium, true};
const FontSpec durationFont{9, FontWeight::regular, true};
const FontSpec barNumberFont{6.5, FontWeight::regular, false};
// The range row's dimmed pair: the value and its cue take the lighter grey, the caption and the
// unit the darker one. Once the range is stable they become grey 0.92 and labelColour.
const Rgba unstable = Rgba::grey(0.46);
const Rgba unstableLabel = Rgba::grey(0.34);
// Used negated as the level of silence, which the panel prints as "-∞".
constexpr double inf = std::numeric_limits<double>::infinity();

// Draws into a new canvas each time, so calls from an earlier drawing never mix with the next. The
// default size is the panel's natural one, where the zoom is 1 and the recorded places are layout
// points.
RecordingCanvas drawn(MeterPanelView& panel, double width = 200, double height = 230)
{
    RecordingCanvas canvas;
    panel.draw(canvas, width, height);
    return canvas;
}

// Every text call drawing `text`, in drawing order.
std::vector<RecordingCanvas::Call> textsOf(const RecordingCanvas& canvas, const std::string& text)
{
    std::vector<RecordingCanvas::Call> out;
    // The whole text has to match, so a search for "L" does not find "LUFS" or "LU", and "MAX" is
    // found only as the caption itself.
    for (const RecordingCanvas::Call& call : canvas.texts())
        if (call.text == text)
            out.push_back(call);
    return out;
}

bool hasText(const RecordingCanvas& canvas, const std::string& text)
{
    return !textsOf(canvas, text).empty();
}

}  // namespace

// Pins the complete sequence of calls for an untouched panel: any element added, dropped or moved
// in the order shows up here. The other drawing tests look at single calls and lean on this one
// for the rest.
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
    // Places are written as sums to show where they come from. The content runs from 14 to 186, a
    // 14-point margin on each side of 200; right-aligned text starts at 186 less its width, so
    // "target -14", 10 characters of 4.75, starts at 138.5. In a reading row the unit ends at 186
    // and the value ends 5 points before the unit: "LUFS" is 19 wide, "-∞" is 14, which puts the
    // value at 148.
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
        // A fresh measurement has no stable range: the row is dimmed and says so.
        {Kind::text, "not yet stable", {}, {14 + 23.75 + 7, 114}, footerFont, unstable},
        {Kind::text, "RANGE", {}, {14, 113}, labelFont, unstableLabel},
        {Kind::text, "LU", {}, {186 - 9.5, 113}, labelFont, unstableLabel},
        {Kind::text, "0.0", {}, {186 - 9.5 - 5 - 21, 110}, rowFont, unstable},
        {Kind::text, "TRUE PEAK", {}, {14, 133}, labelFont, labelColour},
        {Kind::text, "dBTP", {}, {186 - 19, 133}, labelFont, labelColour},
        {Kind::text, "-∞", {}, {186 - 19 - 5 - 14, 130}, rowFont, palette::silence},
        // Each bar: its track, its level, the scale's marks at -18, -12, -6 and -3 dBFS, and the
        // clip latch past the track's end, dark until the true peak goes over the ceiling.
        {Kind::text, "L", {}, {14, 152}, labelFont, labelColour},
        {Kind::fill, "", {28, 154, 158, 6}, {}, {}, Rgba::grey(1.0, 0.08)},
        {Kind::fill, "", {28, 154, 0, 6}, {}, {}, Rgba::rgb(0.35, 0.9, 0.45)},
        {Kind::fill, "", {28 + 158 * (42.0 / 60), 154, 0.5, 6}, {}, {}, Rgba::grey(0.0, 0.45)},
        {Kind::fill, "", {28 + 158 * (48.0 / 60), 154, 0.5, 6}, {}, {}, Rgba::grey(0.0, 0.45)},
        {Kind::fill, "", {28 + 158 * (54.0 / 60), 154, 0.5, 6}, {}, {}, Rgba::grey(0.0, 0.45)},
        {Kind::fill, "", {28 + 158 * (57.0 / 60), 154, 0.5, 6}, {}, {}, Rgba::grey(0.0, 0.45)},
        {Kind::fill, "", {189, 154, 6, 6}, {}, {}, Rgba::grey(1.0, 0.08)},
        {Kind::text, "R", {}, {14, 163}, labelFont, labelColour},
        {Kind::fill, "", {28, 165, 158, 6}, {}, {}, Rgba::grey(1.0, 0.08)},
        {Kind::fill, "", {28, 165, 0, 6}, {}, {}, Rgba::rgb(0.35, 0.9, 0.45)},
        {Kind::fill, "", {28 + 158 * (42.0 / 60), 165, 0.5, 6}, {}, {}, Rgba::grey(0.0, 0.45)},
        {Kind::fill, "", {28 + 158 * (48.0 / 60), 165, 0.5, 6}, {}, {}, Rgba::grey(0.0, 0.45)},
        {Kind::fill, "", {28 + 158 * (54.0 / 60), 165, 0.5, 6}, {}, {}, Rgba::grey(0.0, 0.45)},
        {Kind::fill, "", {28 + 158 * (57.0 / 60), 165, 0.5, 6}, {}, {}, Rgba::grey(0.0, 0.45)},
        {Kind::fill, "", {189, 165, 6, 6}, {}, {}, Rgba::grey(1.0, 0.08)},
        // The maxima: slots of "+00.0" (30 points) right-aligned before the unit.
        // The pair's scale in numbers under it, each centred under its mark (3.25 points a
        // character).
        {Kind::text, "-18", {}, {28 + 158 * (42.0 / 60) - 4.875, 172}, barNumberFont, labelColour},
        {Kind::text, "-12", {}, {28 + 158 * (48.0 / 60) - 4.875, 172}, barNumberFont, labelColour},
        {Kind::text, "-6", {}, {28 + 158 * (54.0 / 60) - 3.25, 172}, barNumberFont, labelColour},
        {Kind::text, "-3", {}, {28 + 158 * (57.0 / 60) - 3.25, 172}, barNumberFont, labelColour},
        {Kind::text, "0", {}, {186 - 1.625, 172}, barNumberFont, labelColour},
        {Kind::text, "MAX", {}, {14, 183}, labelFont, labelColour},
        {Kind::text, "S", {}, {186 - 19 - 5 - 30 - 3 - 4.75 - 10 - 30 - 3 - 4.75, 183}, labelFont, labelColour},
        {Kind::text, "-∞", {}, {186 - 19 - 5 - 30 - 3 - 4.75 - 10 - 12, 181}, maximaFont, palette::silence},
        {Kind::text, "M", {}, {186 - 19 - 5 - 30 - 3 - 4.75, 183}, labelFont, labelColour},
        {Kind::text, "-∞", {}, {186 - 19 - 5 - 12, 181}, maximaFont, palette::silence},
        {Kind::text, "LUFS", {}, {186 - 19, 183}, labelFont, labelColour},
        // The time measured, where a click's hint stood: a click no longer resets.
        {Kind::text, "0:00:00", {}, {200 - 14 - 31.5, 214}, durationFont, labelColour},
    };
    // This has to stop the test when the counts differ, since the loop indexes canvas.calls by the
    // length of the expected table.
    ASSERT_EQ(canvas.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(testing::Message() << "call " << i << " " << expected[i].text);
        const RecordingCanvas::Call& call = canvas.calls[i];
        const Expected& e = expected[i];
        // A different kind means the sequence has slipped, and comparing a fill's rectangle with a
        // text's place would say nothing useful, so the test ends here rather than going on.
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
    // In order: momentary, short-term, integrated, range, true peak. The values print as five
    // different texts, so a lookup by text finds the reading that is meant.
    panel.snap = {-9.0, -12.0, -14.04, 7.25, -0.5, 48000};
    panel.rangeStable = true;  // a minute measured: the range in full (its dimmed look has a test of its own)
    panel.target = -16.0;
    RecordingCanvas canvas = drawn(panel);
    EXPECT_EQ(canvas.text("target -16").colour, labelColour);
    // The colour comes from the unrounded reading: -14.04 is 1.96 LU over -16 and already a
    // warning, although the message speaks of 2.
    EXPECT_EQ(canvas.text("-14.0").colour, palette::warning) << "2 LU over a -16 target";
    panel.target = -14.0;
    canvas = drawn(panel);
    EXPECT_EQ(canvas.text("-14.0").colour, palette::onTarget);
    EXPECT_EQ(canvas.text("-14.0").font, headlineFont);
    // "-14.0" is 5 characters of 16 points, so the unit starts at 14 + 80 + 5 = 99. The rows draw
    // "LUFS" as well; the place expected here is that of the headline's unit, which is drawn
    // before theirs.
    EXPECT_EQ(canvas.text("LUFS").at, (Point{14 + 5 * 16 + 5, 39})) << "the unit follows the headline";
    EXPECT_EQ(canvas.text("-12.0").colour, palette::warning);
    EXPECT_EQ(canvas.text("-9.0").colour, palette::over);
    // 7.25 lies exactly halfway between two printed values and comes out as 7.2, not 7.3.
    EXPECT_EQ(canvas.text("7.2").colour, Rgba::grey(0.92)) << "the range is printed as it is";
    EXPECT_EQ(canvas.text("-0.5").colour, palette::over);
}

// The ratio is the true peak less the integrated loudness: -0.3 - (-14.0) = 13.7. It shares the
// headline's area, while the maxima have a line of their own under the bars, so each is checked
// for when it appears as well as for where.
TEST(MeterPanelView, MaximaAndThePeakToLoudnessRatio)
{
    MeterPanelView panel;
    panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
    // Momentary first, then short-term, the reverse of the drawing order: the line shows S before
    // M. Against the default target of -14, -10.5 is 3.5 LU over and -13.0 only 1 LU over, hence
    // the two different colours below.
    panel.maxima = {-10.5, -13.0};
    RecordingCanvas canvas = drawn(panel);
    // Right-aligned under the target, in the range's white: 4 characters of 7 points.
    EXPECT_EQ(canvas.text("PLR").at, (Point{186 - 14.25, 28}));
    EXPECT_EQ(canvas.text("13.7").at, (Point{186 - 28, 39}));
    EXPECT_EQ(canvas.text("13.7").font, rowFont);
    EXPECT_EQ(canvas.text("13.7").colour, Rgba::grey(0.92));
    // Each maximum coloured by its distance from the target, like the live readings.
    EXPECT_EQ(canvas.text("-13.0").at, (Point{114.25 - 30, 181}));
    EXPECT_EQ(canvas.text("-13.0").colour, palette::onTarget);
    EXPECT_EQ(canvas.text("-10.5").at, (Point{162 - 30, 181}));
    EXPECT_EQ(canvas.text("-10.5").colour, palette::over);
    EXPECT_EQ(canvas.text("-10.5").font, maximaFont);

    // The ratio only once both the true peak and the integrated loudness are readings.
    struct Case {
        double truePeak;
        double integrated;
        const char* ratio;  // empty: none drawn
    };
    // An integrated loudness of -70.0 counts as no reading, just like minus infinity, and so does
    // a true peak that is not a number. A negative ratio is still drawn: 1.0 - 2.0 = -1.0.
    const Case cases[] = {
        {-0.3, -14.0, "13.7"}, {-inf, -14.0, ""},  {-0.3, -inf, ""},
        {-0.3, -70.0, ""},     {1.0, 2.0, "-1.0"}, {std::nan(""), -20.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.truePeak << " dBTP over " << c.integrated << " LUFS");
        // Momentary and short-term are set to silence and the range to zero, so that none of them
        // prints the same text as the ratio being looked up.
        panel.snap = {-inf, -inf, c.integrated, 0.0, c.truePeak, 48000};
        canvas = drawn(panel);
        EXPECT_EQ(hasText(canvas, "PLR"), *c.ratio != 0);
        if (*c.ratio) {
            EXPECT_EQ(canvas.text(c.ratio).at.y, 39);
        }
    }

    // The maxima line needs the room between the bars and the footer.
    for (const auto& [height, shown] : {std::pair{214.0, true}, std::pair{213.0, false}, std::pair{190.0, false}}) {
        // The footer starts 16 points above the bottom edge. At 214 that is 198, exactly where the
        // maxima line ends (181 + 17); at 213 the two would overlap by a point, so the line is
        // left out. The footer keeps its distance from the bottom in all three cases.
        SCOPED_TRACE(height);
        canvas = drawn(panel, 200, height);
        EXPECT_EQ(hasText(canvas, "MAX"), shown);
        EXPECT_EQ(canvas.text("0:00:00").at.y, height - 16);
    }
}

// The badge stands in the space between the caption and the target, so it must leave the caption
// where it was and take precedence over the target when the width does not allow both.
TEST(MeterPanelView, PausedShowsABadgeBesideTheCaption)
{
    MeterPanelView panel;
    panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
    panel.paused = true;
    const RecordingCanvas canvas = drawn(panel);
    EXPECT_EQ(canvas.text("INTEGRATED").at, (Point{14, 10})) << "the caption stays readable";
    const RecordingCanvas::Call& paused = canvas.text("PAUSED");
    EXPECT_EQ(paused.at, (Point{14 + 10 * 4.75 + 9, 10}));
    EXPECT_EQ(paused.font, labelFont);
    EXPECT_EQ(paused.colour, Rgba::grey(0.085)) << "the panel's background on the badge";
    const auto fills = canvas.fills();
    // Guards the index below: the first two fills are the background and the hairline at the left
    // edge, and the badge is the third because it is drawn before the bars.
    ASSERT_GE(fills.size(), 3u);
    // The caption ends at 14 + 47.5 = 61.5; the badge starts 6 points further on, at 67.5, and is
    // 34.5 wide, which is six characters and 3 points on either side. The text inside therefore
    // starts at 70.5.
    EXPECT_EQ(fills[2].rect, (Rect{14 + 10 * 4.75 + 6, 9, 6 * 4.75 + 6, 13})) << "the badge, 3 points around the text";
    EXPECT_EQ(fills[2].colour, palette::paused);
    EXPECT_EQ(canvas.text("-14.0").colour, palette::onTarget) << "the readings keep their colours";
    EXPECT_EQ(canvas.text("target -14").at, (Point{186 - 47.5, 10}));

    // At 150 points wide the target would start at 150 - 14 - 47.5 = 88.5, inside the badge, which
    // ends at 102. At 200 it starts at 138.5 and both fit.
    const RecordingCanvas narrow = drawn(panel, 150, 230);
    EXPECT_TRUE(hasText(narrow, "INTEGRATED"));
    EXPECT_TRUE(hasText(narrow, "PAUSED"));
    EXPECT_FALSE(hasText(narrow, "target -14")) << "too narrow for both: the badge has the room";
}

// While nothing is measured (no sound server, a source awaited), the headline says why in amber,
// in two lines where one is too short, with the integrated loudness so far under it; the rows
// below keep the held readings.
TEST(MeterPanelView, ANoticeTakesTheHeadlinesPlaceAndKeepsTheIntegratedReading)
{
    MeterPanelView panel;
    panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
    // Fixed metrics: 6 points a character in the 12-point notice; a 200-point panel leaves it
    // 172 - 40 (the ratio's room) = 132 points, 22 characters.
    struct Case {
        std::string notice;
        std::vector<std::string> lines;
    };
    // A notice breaks between words where it can: "Waiting for Firefox" is 19 characters, and the
    // next word would take it past 22. There are at most two lines; the second is cut to 22
    // characters with the ellipsis counted in, as "Developer Edition Nig…" shows.
    const Case cases[] = {
        {"No sound server", {"No sound server"}},
        {"Waiting for Firefox Developer Edition\u2026", {"Waiting for Firefox", "Developer Edition\u2026"}},
        {"Waiting for Firefox Developer Edition Nightly Build\u2026",
         {"Waiting for Firefox", "Developer Edition Nig\u2026"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        panel.notice = c.notice;
        const RecordingCanvas canvas = drawn(panel);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const RecordingCanvas::Call& line = canvas.text(c.lines[i]);
            // The second line lies 14 points under the first, at 21 and 35. The integrated reading
            // below stays at 50 even after a notice of one line, so it does not jump when the
            // notice changes length.
            EXPECT_EQ(line.at, (Point{14, 21 + 14.0 * static_cast<double>(i)}));
            EXPECT_EQ(line.colour, palette::paused);
        }
        const RecordingCanvas::Call& integrated = canvas.text("-14.0");
        EXPECT_EQ(integrated.at, (Point{14, 50})) << "the integrated reading under the notice";
        // The reading shrinks from the headline's 32 points to the size of a row, but keeps the
        // colour its distance from the target gives it.
        EXPECT_EQ(integrated.font.size, 14);
        EXPECT_EQ(integrated.colour, palette::onTarget);
        EXPECT_TRUE(hasText(canvas, "INTEGRATED"));
        EXPECT_TRUE(hasText(canvas, "-14.1")) << "the short-term row";
        EXPECT_TRUE(hasText(canvas, "-13.2")) << "the momentary row";
    }
}

// Stability changes only how the range row looks: its number is printed in both states. The
// momentary caption and the true peak are checked too, so that the dimming cannot spread to other
// rows unnoticed.
TEST(MeterPanelView, TheRangeRowIsDimmedUntilStable)
{
    struct Case {
        bool stable;
        Rgba value;
        Rgba label;
        bool cue;
    };
    const Case cases[] = {
        {false, unstable, unstableLabel, true},
        {true, Rgba::grey(0.92), labelColour, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stable);
        MeterPanelView panel;
        panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
        panel.rangeStable = c.stable;
        const RecordingCanvas canvas = drawn(panel);
        EXPECT_EQ(canvas.text("6.4").colour, c.value);
        EXPECT_EQ(canvas.text("RANGE").colour, c.label);
        // Only the range row has the unit "LU" while the readings are absolute, so the first match
        // is its unit. Access through at() throws if none was drawn, instead of reading past the
        // end.
        EXPECT_EQ(textsOf(canvas, "LU").at(0).colour, c.label);
        EXPECT_EQ(hasText(canvas, "not yet stable"), c.cue);
        EXPECT_EQ(canvas.text("MOMENTARY").colour, labelColour) << "the other rows are never dimmed";
        EXPECT_EQ(canvas.text("-0.3").colour, palette::over);
    }
}

// Draws the same panel twice, relative and absolute, and compares the recorded calls pair by pair.
// Only the loudness texts and their units may differ; the range, the true peak, the ratio and the
// target caption must come out alike, as must each colour and font. Places are not compared,
// because right-aligned texts of other widths start elsewhere.
TEST(MeterPanelView, RelativeToTheTargetReadsInLUWithTheSameColours)
{
    struct Case {
        double target;
        LoudnessSnapshot snap;
        LoudnessMaxima maxima;
        // integrated, short-term, momentary, max short-term, max momentary
        std::vector<std::string> texts;
    };
    // The rows carry the rounding cases. -14.04 against -14.0 is -0.04 and prints as "0.0" with no
    // minus sign, and -16.0 against -16.01 prints as "0.0" with no plus. -69.99 is still a
    // reading, -53.98 from the target and so "-54.0", whereas -70.0 is silence. The two maxima are
    // given momentary first but listed short-term first in the texts.
    const Case cases[] = {
        // {momentary, short-term, integrated, ...}, maxima {momentary, short-term}
        {-14.0, {-12.8, -14.4, -14.04, 6.4, -0.3, 48000}, {-13.0, -inf}, {"0.0", "-0.4", "+1.2", "-∞", "+1.0"}},
        {-23.0, {-9.0, -30.0, -inf, 0.0, -inf, 48000}, {-9.0, -20.0}, {"-∞", "-7.0", "+14.0", "+3.0", "+14.0"}},
        {-16.01, {-69.99, -70.0, -16.0, 0.0, -1.0, 48000}, {-16.11, -16.0}, {"0.0", "-∞", "-54.0", "0.0", "-0.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        MeterPanelView panel;
        panel.snap = c.snap;
        panel.maxima = c.maxima;
        panel.target = c.target;
        panel.relative = true;
        const RecordingCanvas relative = drawn(panel);
        panel.relative = false;
        const RecordingCanvas absolute = drawn(panel);

        // The same calls, one by one, but for the loudness texts and their units.
        ASSERT_EQ(relative.calls.size(), absolute.calls.size());
        std::vector<std::string> changed;
        for (size_t i = 0; i < relative.calls.size(); ++i) {
            const RecordingCanvas::Call& r = relative.calls[i];
            const RecordingCanvas::Call& a = absolute.calls[i];
            EXPECT_EQ(r.colour, a.colour) << "call " << i << " " << r.text;
            EXPECT_EQ(r.font, a.font) << "call " << i << " " << r.text;
            if (r.text == a.text)
                continue;
            // This has to come before the text is collected, or the units would end up among the
            // changed readings. The range's own "LU" is the same in both drawings and was skipped
            // above.
            if (a.text == "LUFS") {
                EXPECT_EQ(r.text, "LU");
                continue;
            }
            changed.push_back(r.text);
        }
        // The headline, then the rows, then the maxima line, in drawing order; "-∞" stays "-∞".
        std::vector<std::string> expected;
        for (const std::string& text : c.texts)
            expected.push_back(text);
        // Silence prints alike in both drawings, so it never gets into the list of changed texts
        // and has to leave the expected list as well. The loop over all the texts further down
        // still checks that it was drawn.
        std::erase_if(expected, [&](const std::string& text) { return text == "-∞"; });
        EXPECT_EQ(changed, expected);
        for (const std::string& text : c.texts)
            EXPECT_TRUE(hasText(relative, text)) << text;
        EXPECT_FALSE(hasText(relative, "LUFS")) << "every loudness unit reads LU";
        EXPECT_EQ(relative.text("target " + fixedDecimals(c.target, 0)).at.y, 10) << "the target stays in LUFS";
    }
}

// The clip latch lights once the true peak goes over the ceiling and stays lit until the reset
// clears the true peak, however the bars fall meanwhile.
TEST(MeterPanelView, TheClipLatchHoldsATruePeakOverTheCeiling)
{
    struct Case {
        double truePeak, ceiling;
        bool lit;
    };
    // The comparison is strict: a true peak exactly at the ceiling leaves the latch dark. Silence
    // and a peak well below leave it dark too.
    const Case cases[] = {{-0.5, -1.0, true}, {-1.0, -1.0, false}, {-1.5, -2.0, true}, {0.3, 0.0, true},
                          {-3.0, -1.0, false}, {-std::numeric_limits<double>::infinity(), -1.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.truePeak << " under " << c.ceiling);
        MeterPanelView panel;
        panel.snap.truePeakMax = c.truePeak;
        panel.ceiling = c.ceiling;
        // The bars at -40 are far under each ceiling, so a lit latch can only come from the true
        // peak held in the snapshot, not from the current bar levels.
        panel.peakL = panel.peakR = -40.0;  // the bars long fallen
        // The fills are kept as a vector of their own because the canvas returned by drawn() is
        // gone at the end of this statement.
        const std::vector<RecordingCanvas::Call> fills = drawn(panel).fills();
        int latches = 0;
        for (const RecordingCanvas::Call& fill : fills)
            if (fill.rect.x == 189 && fill.rect.width == 6) {
                ++latches;
                EXPECT_EQ(fill.colour, c.lit ? systemRed : Rgba::grey(1.0, 0.08));
            }
        EXPECT_EQ(latches, 2) << "one for each bar";
    }
}

// The bars fill by decibels and take their colour from the target's true-peak ceiling.
TEST(MeterPanelView, BarsFillLinearlyInDecibels)
{
    struct Case {
        double level;
        double width;
        Rgba colour;
        double ceiling = -1.0;
    };
    const double track = 158;
    const Rgba green = Rgba::rgb(0.35, 0.9, 0.45);
    // The width is the track times (level + 60) / 60, held between nothing and the full track: -6
    // dB gives 158 × 54 / 60 = 142.2, while +3 and -100 stop at the ends. The colour is red above
    // the ceiling, yellow from the ceiling down to just above 1 dB below it, and green from there
    // on, so with a ceiling of -1 the level -1.0 is yellow and -2.0 is already green.
    const Case cases[] = {
        {0.0, track, systemRed},           {3.0, track, systemRed},
        {-0.5, track * 59.5 / 60, systemRed},
        {-1.0, track * 59 / 60, systemYellow}, {-1.9, track * 58.1 / 60, systemYellow},
        {-2.0, track * 58 / 60, green},     {-6.0, track * 54 / 60, green},
        {-30.0, track / 2, green},
        {-60.0, 0, green},   {-100.0, 0, green},
        {-1.5, track * 58.5 / 60, systemRed, -2.0},  {-2.5, track * 57.5 / 60, systemYellow, -2.0},  // ATSC's -2
        {-0.5, track * 59.5 / 60, systemYellow, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " under " << c.ceiling);
        MeterPanelView panel;
        panel.ceiling = c.ceiling;
        panel.peakL = c.level;
        panel.peakR = -100;
        const std::vector<RecordingCanvas::Call> fills = drawn(panel).fills();
        // The index relies on no badge or alarm mark being drawn here, and on a level of zero
        // width still being recorded as a fill. The height checked next confirms that this is the
        // upper bar.
        const RecordingCanvas::Call& left = fills[3];  // background, hairline, track, bar
        EXPECT_EQ(left.rect.y, 154);
        EXPECT_NEAR(left.rect.width, c.width, 1e-9);
        EXPECT_EQ(left.colour, c.colour);
    }
}

// An alarm raised is marked at the left edge of its reading: red for over, amber for the rest.
TEST(MeterPanelView, AnAlarmRaisedIsMarkedAtItsReading)
{
    struct Case {
        const char* name;
        AlarmMarks alarms;
        Rect mark;
        Rgba colour;
    };
    // Each mark is 3 points wide at x 5, in the margin left of the text, and lies 2 points inside
    // its row: the true-peak row runs from 130 to 150 and its mark from 132 to 148. Both loudness
    // alarms mark the short-term row and differ only in colour. The mark for the source stands
    // beside the headline and is taller.
    const Case cases[] = {
        {"true peak", {true, false, false, false}, {5, 132, 3, 16}, systemRed},
        {"loudness over", {false, true, false, false}, {5, 72, 3, 16}, systemRed},
        {"too quiet", {false, false, true, false}, {5, 72, 3, 16}, palette::paused},
        {"source down", {false, false, false, true}, {5, 24, 3, 34}, palette::paused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeterPanelView panel;
        panel.alarms = c.alarms;
        const RecordingCanvas canvas = drawn(panel);
        const auto fills = canvas.fills();
        // Exactly one match in place and colour, so a mark drawn twice fails as well as a missing
        // one.
        EXPECT_EQ(std::count_if(fills.begin(), fills.end(),
                                [&](const auto& f) { return f.rect == c.mark && f.colour == c.colour; }),
                  1);
    }
    MeterPanelView quiet;
    const auto fills = drawn(quiet).fills();
    EXPECT_EQ(std::count_if(fills.begin(), fills.end(), [](const auto& f) { return f.rect.x == 5 && f.rect.width == 3; }), 0)
        << "no mark without an alarm";
}

// A panel shorter than its layout drops the maxima line, then the bars; the readings and the
// source line stay at any height.
TEST(MeterPanelView, AShortPanelDropsTheMaximaThenTheBars)
{
    MeterPanelView panel;
    panel.sourceName = "No sound server";
    struct Case {
        double height;
        bool maxima, bars;
    };
    // The heights sit on either side of the two limits. The bars stay as long as the footer, 16
    // points above the bottom, begins clear of them: at 189 it begins at 173, and the lower bar
    // ends at 171. One point less and they go.
    for (const Case& c : {Case{230, true, true}, Case{214, true, true}, Case{213, false, true}, Case{189, false, true},
                          Case{188, false, false}, Case{120, false, false}}) {
        SCOPED_TRACE(c.height);
        const RecordingCanvas canvas = drawn(panel, 200, c.height);
        EXPECT_EQ(hasText(canvas, "MAX"), c.maxima);
        EXPECT_EQ(hasText(canvas, "L") && hasText(canvas, "R"), c.bars);
        EXPECT_EQ(hasText(canvas, "TRUE PEAK"), true);
        EXPECT_EQ(canvas.text("No sound server").at, (Point{14, c.height - 16}));
        EXPECT_EQ(canvas.text("No sound server").colour, Rgba::grey(0.4));
        EXPECT_EQ(canvas.text("0:00:00").at.y, c.height - 16) << "the time measured beside the line";
    }
}

// A panel larger than its layout draws it larger, by as much as both sides allow: every place,
// size and font grows by that zoom, and nothing else changes.
TEST(MeterPanelView, ALargerPanelDrawsTheSameLayoutLarger)
{
    MeterPanelView panel;
    panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
    panel.maxima = {-10.5, -13.0};
    panel.paused = true;
    panel.peakL = -3.0;
    panel.peakR = -20.0;
    panel.sourceName = "System audio (all apps)";
    struct Case {
        double width, height, zoom;
    };
    // The zoom is the smaller of width / 200 and height / 230, but never under 1. 400 x 345 allows
    // 2 across and 1.5 down, so 1.5 is used; 180 x 230 would give 0.9 and stays at 1, with the
    // layout made narrower instead.
    for (const Case& c : {Case{400, 460, 2}, Case{300, 460, 1.5}, Case{400, 345, 1.5}, Case{200, 460, 1},
                          Case{180, 230, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(MeterPanelView::zoomFor(c.width, c.height), c.zoom);
        const RecordingCanvas large = drawn(panel, c.width, c.height);
        // The reference is drawn at the size divided by the zoom, which itself has a zoom of 1.
        // For 400 x 345 that is about 266.7 x 230: the width left over goes to the layout, so
        // right-aligned parts move out instead of the picture being centred.
        const RecordingCanvas layout = drawn(panel, c.width / c.zoom, c.height / c.zoom);
        ASSERT_EQ(large.calls.size(), layout.calls.size());
        for (size_t i = 0; i < large.calls.size(); ++i) {
            const RecordingCanvas::Call& a = large.calls[i];
            const RecordingCanvas::Call& b = layout.calls[i];
            SCOPED_TRACE(b.text);
            EXPECT_EQ(a.text, b.text);
            EXPECT_EQ(a.colour, b.colour);
            EXPECT_NEAR(a.rect.x, b.rect.x * c.zoom, 1e-9);
            EXPECT_NEAR(a.rect.y, b.rect.y * c.zoom, 1e-9);
            EXPECT_NEAR(a.rect.width, b.rect.width * c.zoom, 1e-9);
            EXPECT_NEAR(a.rect.height, b.rect.height * c.zoom, 1e-9);
            EXPECT_NEAR(a.at.x, b.at.x * c.zoom, 1e-9);
            EXPECT_NEAR(a.at.y, b.at.y * c.zoom, 1e-9);
            if (a.kind == RecordingCanvas::Call::Kind::text) {
                EXPECT_EQ(a.font.size, b.font.size * c.zoom);
                EXPECT_EQ(a.font.weight, b.font.weight);
            }
        }
    }
}

// The footer holds the source line on the left and the time on the right. The time keeps its place
// and its full text whatever the source is called; only the source line gives way.
TEST(MeterPanelView, ALongSourceLineIsCutBeforeTheTimeMeasured)
{
    // Fixed metrics: 4.5 points a character in the 9-point footer. A 200-point panel has 172
    // points for the footer; the time (7 characters, 31.5 points) and a gap of 8 leave 132.5,
    // 29 characters, to the source line.
    MeterPanelView panel;
    // 7261.7 seconds: the fraction is dropped, not rounded, so the time reads 2:01:01 and not
    // 2:01:02.
    panel.measuredSeconds = 3600 * 2 + 61.7;
    struct Case {
        std::string source;
        std::string drawn;
    };
    // The first two names have 23 and 26 characters and fit whole. The third is cut to 28
    // characters and an ellipsis. Its "ä" takes more than one byte in UTF-8, so a cut that counted
    // bytes would come out shorter or split a character.
    const Case cases[] = {
        {"System audio (all apps)", "System audio (all apps)"},
        {"No sound server \u2014 retrying", "No sound server \u2014 retrying"},
        {"Waiting for Ger\u00e4t Nummer zwei im Studio hinten\u2026",
         "Waiting for Ger\u00e4t Nummer zwe\u2026"},  // whole characters, 29 in all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        panel.sourceName = c.source;
        const RecordingCanvas canvas = drawn(panel, 200, 230);
        EXPECT_EQ(canvas.text(c.drawn).at, (Point{14, 214}));
        EXPECT_EQ(canvas.text("2:01:01").at, (Point{200 - 14 - 31.5, 214}));
    }
}

// A press only focuses the window: it never resets. A double-click resets a short measurement
// at once; a longer one only once the user says so.
TEST(MeterPanelView, ADoubleClickResetsAndAsksFirstAfterAMinute)
{
    QWidget window;
    // The window owns the panel and deletes it as its child, so there is no delete here. The
    // parent also matters for question(), which looks for the message box among the window's
    // descendants.
    auto* panel = new MeterPanelView(&window);
    panel->resize(200, 230);
    window.show();
    panel->resetAsked();  // no callback: nothing happens

    int resets = 0;
    panel->onReset = [&] { ++resets; };
    // Sends the event straight to the panel, synchronously, so its effect can be checked on the
    // next line. A release reports no button as held any more, as Qt does for a real one.
    auto mouse = [&](QEvent::Type type) {
        QMouseEvent event(type, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &event);
    };
    auto question = [&] { return window.findChild<QMessageBox*>(); };
    // The limit itself still counts as short: at exactly 60.0 seconds the reset happens without a
    // question, and only a longer measurement, such as the 60.1 below, brings one up.
    for (const double measured : {0.0, 59.9, 60.0}) {
        SCOPED_TRACE(measured);
        panel->measuredSeconds = measured;
        mouse(QEvent::MouseButtonPress);
        mouse(QEvent::MouseButtonRelease);
        EXPECT_EQ(resets, 0) << "a click";
        mouse(QEvent::MouseButtonDblClick);
        mouse(QEvent::MouseButtonRelease);
        EXPECT_EQ(resets, 1) << "a double-click, unasked";
        EXPECT_EQ(question(), nullptr);
        resets = 0;
    }

    struct Answer {
        QMessageBox::StandardButton button;
        int resets;
    };
    for (const Answer& answer : {Answer{QMessageBox::Cancel, 0}, Answer{QMessageBox::Reset, 1}}) {
        SCOPED_TRACE(answer.resets);
        panel->measuredSeconds = 60.1;
        mouse(QEvent::MouseButtonDblClick);
        // The box is already open here although sendEvent has returned, so asking must not block:
        // the answer arrives later through the button. A box that ran its own event loop would
        // hang this test at the double-click.
        QMessageBox* asked = question();
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(resets, 0) << "not before the answer";
        EXPECT_TRUE(asked->text().contains("0:01:00")) << asked->text().toStdString();
        // Cancel is the default, so pressing Enter without reading the question keeps the
        // measurement. The cast gives both sides the same pointer type.
        EXPECT_EQ(static_cast<QAbstractButton*>(asked->defaultButton()), asked->button(QMessageBox::Cancel));
        asked->button(answer.button)->click();
        EXPECT_EQ(resets, answer.resets);
        // A deferred deletion is not carried out by ordinary event processing outside a running
        // event loop, so it is asked for by type. Without this the old box would still be found,
        // in the check below and in the next round.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(question(), nullptr) << "the question is gone once answered";
        resets = 0;
    }
}

namespace {

// The regions a widget is asked to repaint.
class PaintRecorder : public QObject {
public:
    // The union of the paint events seen since the recorder was installed. It is never cleared, so
    // each measurement needs a new recorder.
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        // Lets the event through, so the widget still paints while it is being watched.
        return false;
    }
};

}  // namespace

// Each case is checked both ways. The painted region must equal the expected one, which catches
// repainting too much; and no pixel may differ outside it, which catches repainting too little.
// Change detection works on what is shown, so a value that moves without altering its text, colour
// or bar in pixels must cause no repaint at all.
TEST(MeterPanelView, RepaintsOnlyWhatNewReadingsChangeOnScreen)
{
    Readings start;
    // Against the default target of -14 the short-term reading is 7 LU under, the integrated 8,
    // and the maxima 4 and 6. A tolerance of 7 therefore recolours the short-term row and the
    // maxima but not the headline, while one of 1.5 reaches none of them.
    start.snap = {-inf, -21.0, -22.0, 5.0, -3.0, 48000};
    start.maxima = {-18.0, -20.0};
    // At its natural size and twice that, where every area is twice as large.
    for (const int zoom : {1, 2}) {
    SCOPED_TRACE(zoom);
    // The zoom is a whole number here, so the scaled areas fall on whole pixels and the regions
    // can be compared exactly.
    const auto at = [zoom](int x, int y, int w, int h) { return QRect(x * zoom, y * zoom, w * zoom, h * zoom); };
    // The numbers: the headline and the four reading rows.
    const QRect headline = at(0, 0, 200, 70);
    const QRect shortTerm = at(0, 70, 200, 20);
    const QRect momentary = at(0, 90, 200, 20);
    const QRect range = at(0, 110, 200, 20);
    const QRect truePeak = at(0, 130, 200, 20);
    const QRect maxima = at(0, 181, 200, 17);
    const QRect leftBar = at(28, 154, 158, 6);
    const QRect rightBar = at(28, 165, 158, 6);
    const QRect footer = at(0, 210, 200, 20);
    struct Case {
        const char* name;
        std::function<void(Readings&, double& left, double& right)> change;
        QRegion expected;
        std::function<void(Readings&)> from = [](Readings&) {};  // the start, where it differs
    };
    // The ratio is part of the headline's area, so a new true peak repaints both that and its own
    // row. In the rounding case -2.96 - (-22.04) = 19.08 prints as 19.1 where 19.0 stood, although
    // both readings still print as -3.0 and -22.0. Switching to relative readings repaints the
    // momentary row even though it shows "-∞", since its unit changes. Moving the left peak from
    // -30 to -29.99 is 158 × 0.01 / 60, about 0.03 of a point.
    const Case cases[] = {
        {"the same readings", [](auto&, auto&, auto&) {}, {}},
        {"a short-term change hidden by rounding", [](auto& r, auto&, auto&) { r.snap.shortTerm = -21.04; }, {}},
        {"no reading either way", [](auto& r, auto&, auto&) { r.snap.momentary = -300; }, {}},
        {"a new momentary value", [](auto& r, auto&, auto&) { r.snap.momentary = -19.0; }, momentary},
        {"a new target: its caption and the colours it changes", [](auto& r, auto&, auto&) { r.target = -23.0; },
         QRegion(headline) + shortTerm + maxima},
        {"a wider tolerance: the colours it changes", [](auto& r, auto&, auto&) { r.tolerance = 7.0; },
         QRegion(shortTerm) + maxima},
        {"a tolerance that changes no colour", [](auto& r, auto&, auto&) { r.tolerance = 1.5; }, {}},
        {"a target move that changes no colour and rounds away in the caption",
         [](auto& r, auto&, auto&) { r.target = -14.04; }, {}},
        {"the same move under relative readings", [](auto& r, auto&, auto&) { r.target = -14.5; },
         QRegion(headline) + shortTerm + maxima, [](Readings& r) { r.relative = true; }},
        {"a new maximum momentary", [](auto& r, auto&, auto&) { r.maxima.momentary = -17.0; }, maxima},
        {"a maximum short-term change hidden by rounding", [](auto& r, auto&, auto&) { r.maxima.shortTerm = -20.04; },
         {}},
        {"paused", [](auto& r, auto&, auto&) { r.paused = true; }, headline},
        {"a notice in the headline's place", [](auto& r, auto&, auto&) { r.notice = "No sound server"; }, headline},
        {"continued", [](auto& r, auto&, auto&) { r.paused = false; }, headline, [](Readings& r) { r.paused = true; }},
        {"the range becomes stable", [](auto& r, auto&, auto&) { r.rangeStable = true; }, range},
        {"relative to the target", [](auto& r, auto&, auto&) { r.relative = true; },
         QRegion(headline) + shortTerm + momentary + maxima},
        {"a new true peak, and with it the ratio", [](auto& r, auto&, auto&) { r.snap.truePeakMax = -1.0; },
         QRegion(headline) + truePeak},
        {"a true peak and a ratio that round to the same", [](auto& r, auto&, auto&) { r.snap.truePeakMax = -3.01; },
         {}},
        {"only the ratio's text changes (19.0 to 19.1)",
         [](auto& r, auto&, auto&) {
             r.snap.integrated = -22.04;
             r.snap.truePeakMax = -2.96;
         },
         headline},
        {"a left peak that moves the bar less than a pixel", [](auto&, auto& l, auto&) { l = -29.99; }, {}},
        {"a left peak that moves the bar", [](auto&, auto& l, auto&) { l = -12.0; }, leftBar},
        {"a right peak into the red", [](auto&, auto&, auto& r) { r = -0.5; }, rightBar},
        {"an alarm raised on the true peak", [](auto& r, auto&, auto&) { r.alarms.truePeak = true; }, truePeak},
        {"one raised on loudness", [](auto& r, auto&, auto&) { r.alarms.loudness = true; }, shortTerm},
        {"the source down", [](auto& r, auto&, auto&) { r.alarms.source = true; }, headline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Readings readings = start;
        // Applied before the first paint, so the picture taken as "before" already shows the
        // changed start and only the change under test is recorded.
        c.from(readings);
        MeterPanelView panel;
        panel.resize(200 * zoom, 230 * zoom);
        panel.setReadings(readings, -30.0, -1.5);
        panel.show();
        // Lets the first full paint after show() finish before the recorder goes in; otherwise the
        // whole panel would count as repainted.
        QCoreApplication::processEvents();
        // grab() sends the panel a paint event for its whole area, which the recorder would take
        // in. That is why this picture is taken before the filter is installed and the later one
        // after it is removed.
        const QImage before = panel.grab().toImage();
        PaintRecorder recorder;
        panel.installEventFilter(&recorder);

        double left = -30.0, right = -1.5;
        c.change(readings, left, right);
        panel.setReadings(readings, left, right);
        QCoreApplication::processEvents();
        panel.removeEventFilter(&recorder);
        EXPECT_EQ(recorder.painted, c.expected);
        // Every pixel the change alters lies where the panel repainted.
        const QImage after = panel.grab().toImage();
        int outside = 0;
        // Counts the pixels that changed without being repainted. On screen these would keep
        // showing the old content.
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                outside += after.pixel(x, y) != before.pixel(x, y) && !recorder.painted.contains(QPoint(x, y));
        EXPECT_EQ(outside, 0);
    }

    // The source line has its own setter and is not part of the readings, so it gets a panel of
    // its own. The whole footer strip is repainted, including the time beside the line.
    MeterPanelView panel;
    panel.resize(200 * zoom, 230 * zoom);
    panel.show();
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    panel.installEventFilter(&recorder);
    panel.setSourceName("System audio (all apps)");
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.painted, QRegion(footer)) << "a new source line";
    }
}

// A repaint of part of the panel skips the texts outside it: every pixel it paints must still
// be the pixel a whole repaint puts there, for bands one pixel thin across each row and each
// column (a text left out one pixel too eagerly shows as a cut glyph).
TEST(MeterPanelView, APartialRepaintPaintsItsAreaAsAWholeRepaintDoes)
{
    Readings readings;
    readings.snap = {-14.2, -13.8, -12.9, 4.1, -1.2, 48000};
    readings.maxima = {-9.5, -12.1};
    readings.target = -14.0;
    // At its natural size, and larger by a zoom that puts the texts between pixels.
    for (const QSize size : {QSize(200, 230), QSize(300, 345)}) {
        SCOPED_TRACE(size.width());
        MeterPanelView panel;
        panel.resize(size);
        panel.setReadings(readings, -8.0, -6.5);
        panel.setSourceName("System audio (all apps)");
        // RGB32 carries no transparency, and the partial pictures use the same format, so pixels
        // can be compared as plain values.
        const QImage whole = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);

        // One band for each pixel row and one for each column, 430 at the natural size and 645 at
        // the larger one. Together they put a clip edge at every position where a text might be
        // left out wrongly.
        std::vector<QRect> bands;
        for (int y = 0; y < whole.height(); ++y)
            bands.emplace_back(0, y, whole.width(), 1);
        for (int x = 0; x < whole.width(); ++x)
            bands.emplace_back(x, 0, 1, whole.height());
        QImage part(whole.size(), QImage::Format_RGB32);
        int differing = 0;
        for (const QRect& band : bands) {
            // A colour the panel does not draw, filled in again for each band, so that a pixel
            // left unpainted shows as a difference instead of keeping an earlier band's result.
            part.fill(Qt::magenta);
            panel.render(&part, band.topLeft(), QRegion(band));  // the band lands where it is
            // Only the band is compared, since the rest of the picture is still the fill colour.
            // QRect's bottom() and right() are the last row and column inside it, hence the
            // inclusive limits.
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x)
                    differing += part.pixel(x, y) != whole.pixel(x, y);
        }
        EXPECT_EQ(differing, 0);
    }
}

// A surround programme has a bar for each channel, two to a row in the order of its layout, each
// labelled at its left as the layout names it, one clip latch at the end of each row; the
// maxima line moves down under them, and is the first to go where the panel is too short for
// them all.
TEST(MeterPanelView, ASurroundProgrammeHasALabelledBarForEachChannel)
{
    using S = Loudspeaker;
    struct Case {
        ChannelLayout layout;
        std::vector<std::string> labels;
        bool maxima;  // at the natural height
    };
    // The name of the back pair depends on the layout: "Ls" and "Rs" where there are no side
    // speakers, "Lrs" and "Rrs" where the sides are there as "Lss" and "Rss". Twelve channels fill
    // six rows, which would put the maxima caption at 154 + 45 + 15 = 214, level with the footer,
    // so that line is dropped.
    const Case cases[] = {
        {ChannelLayout({S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight}, true),
         {"L", "R", "C", "LFE", "Ls", "Rs"}, true},
        {ChannelLayout::usual(8), {"L", "R", "C", "LFE", "Lrs", "Rrs", "Lss", "Rss"}, true},
        {ChannelLayout({S::frontLeft, S::frontRight, S::frontCentre}, true), {"L", "R", "C"}, true},
        {ChannelLayout({S::frontLeft, S::frontRight, S::frontCentre, S::lowFrequency, S::backLeft, S::backRight,
                        S::sideLeft, S::sideRight, S::topFrontLeft, S::topFrontRight, S::topBackLeft,
                        S::topBackRight},
                       true),
         {"L", "R", "C", "LFE", "Lrs", "Rrs", "Lss", "Rss", "Ltf", "Rtf", "Ltr", "Rtr"}, false},
    };
    const FontSpec channelFont{8, FontWeight::semibold, false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name());
        std::vector<std::string> labels;
        for (size_t i = 0; i < c.layout.size(); ++i)
            labels.push_back(c.layout.label(i));
        EXPECT_EQ(labels, c.labels);
        MeterPanelView panel;
        // The channels are set before the levels, which then come one for each label in the same
        // order.
        panel.setChannels(labels);
        std::vector<double> levels;
        // Each channel gets a level of its own, 5 dB apart, so a bar drawn with another channel's
        // level has the wrong width. Channel 3, at -15 dB, should be 62 × 45 / 60 = 46.5 points.
        for (size_t i = 0; i < labels.size(); ++i)
            levels.push_back(-5.0 * static_cast<double>(i));
        panel.setReadings(Readings{}, levels);
        const RecordingCanvas canvas = drawn(panel);
        for (size_t i = 0; i < labels.size(); ++i) {
            SCOPED_TRACE(labels[i]);
            // Rows are 9 points apart and columns start at 14 and 104. Channel 5 is in the third
            // row on the right: top 172, cell 104, and its track runs from 124 to 186, the same
            // right edge as the stereo track.
            const double top = 154 + 9 * static_cast<double>(i / 2);
            const double cell = i % 2 == 0 ? 14 : 104;
            const std::vector<RecordingCanvas::Call> drawnLabels = textsOf(canvas, labels[i]);
            ASSERT_EQ(drawnLabels.size(), 1u);
            EXPECT_EQ(drawnLabels[0].at, (Point{cell, top - 3}));
            EXPECT_EQ(drawnLabels[0].font, channelFont);
            // Its track, then its level: 62 points for 60 dB.
            const std::vector<RecordingCanvas::Call> fills = canvas.fills();
            // The first channel is at 0 dB, so its level has the same rectangle as its track. The
            // search finds the track because it is drawn first, and the level is the call after
            // it.
            const auto track = std::find_if(fills.begin(), fills.end(), [&](const RecordingCanvas::Call& f) {
                return f.rect == Rect{cell + 20, top, 62, 5};
            });
            ASSERT_NE(track, fills.end());
            EXPECT_NEAR((track + 1)->rect.width, 62 * (60 - 5.0 * static_cast<double>(i)) / 60, 1e-9);
        }
        int latches = 0;
        for (const RecordingCanvas::Call& fill : canvas.fills())
            latches += fill.rect.x == 189 && fill.rect.width == 6;
        // Rounded up, so three channels make two rows and two latches, although the second row
        // holds a single bar.
        EXPECT_EQ(latches, static_cast<int>((labels.size() + 1) / 2)) << "one a row";
        EXPECT_EQ(hasText(canvas, "MAX"), c.maxima);
        if (c.maxima) {
            // The line follows the last row of bars: six channels end in the third row, giving 154
            // + 18 + 15 = 187, and eight in the fourth, giving 196.
            EXPECT_EQ(canvas.text("MAX").at.y, 154 + 9 * static_cast<double>((labels.size() - 1) / 2) + 5 + 8 + 2);
        }
    }

    // Back to stereo: the pair as always.
    MeterPanelView panel;
    // Goes through six channels first, so that what the surround layout set up has to be undone.
    // With two channels the levels are readable again as peakL and peakR, and the labels return to
    // the stereo places, 11 points apart instead of side by side.
    panel.setChannels({"L", "R", "C", "LFE", "Ls", "Rs"});
    panel.setChannels({"L", "R"});
    const double levels[] = {-6.0, -12.0};
    panel.setReadings(Readings{}, levels);
    EXPECT_EQ(panel.peakL, -6.0);
    EXPECT_EQ(panel.peakR, -12.0);
    const RecordingCanvas canvas = drawn(panel);
    EXPECT_EQ(canvas.text("L").at, (Point{14, 152}));
    EXPECT_EQ(canvas.text("R").at, (Point{14, 163}));
    EXPECT_FALSE(hasText(canvas, "C"));
}
