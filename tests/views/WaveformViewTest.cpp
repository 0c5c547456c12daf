#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Views/WaveformView.h"
#include "engine/MeterEngine.h"
#include "support/RecordingCanvas.h"
#include "support/Signals.h"

using namespace platform;

namespace {

RecordingCanvas drawn(WaveformView& view, double width, double height, double scale = 2.0)
{
    RecordingCanvas canvas;
    view.draw(canvas, width, height, scale);
    return canvas;
}

// Fills after the background, lines and centre line, and before the labels' backings: the
// waveform's strokes.
std::vector<RecordingCanvas::Call> strokes(const RecordingCanvas& canvas, bool compact)
{
    std::vector<RecordingCanvas::Call> fills = canvas.fills();
    const size_t labels = compact ? 0 : canvas.texts().size();
    // The background (+ the edges' lines and two lines a label) + the centre line.
    const size_t before = compact ? 2 : 4 + 2 * labels;
    const size_t after = std::min(labels, fills.size());
    return {fills.begin() + static_cast<long>(std::min(before, fills.size() - after)),
            fills.end() - static_cast<long>(after)};
}

// Columns whose lo and hi both equal their number × 1e-4, oldest first.
void feedNumberedColumns(MeterEngine& meter, int64_t count)
{
    // A column is 240 frames, so one block makes one column. With the block constant and the same
    // in both channels, lo and hi coincide. Numbers must stay below 10000 to remain under full
    // scale; 5999 gives 0.5999.
    std::vector<float> block(240);
    for (int64_t k = 0; k < count; ++k) {
        std::fill(block.begin(), block.end(), static_cast<float>(k) * 1e-4f);
        meter.process(block.data(), block.data(), 1, 240);
    }
}

}  // namespace

TEST(WaveformView, BeforeAnyColumnOnlyTheFrameIsDrawn)
{
    auto meter = std::make_shared<MeterEngine>();
    WaveformView window(meter, false);
    const RecordingCanvas canvas = drawn(window, 560, 230);
    const std::vector<RecordingCanvas::Call> fills = canvas.fills();
    ASSERT_EQ(fills.size(), 13u);
    EXPECT_EQ(fills[0].rect, (Rect{0, 0, 560, 230}));
    EXPECT_EQ(fills[0].colour, Rgba::grey(0.055));
    // Full scale: lines along the top and bottom edges.
    EXPECT_EQ(fills[1].rect, (Rect{0, 0, 560, 0.5}));
    EXPECT_EQ(fills[2].rect, (Rect{0, 229.5, 560, 0.5}));
    EXPECT_EQ(fills[1].colour, Rgba::grey(1.0, 0.12));
    // The scale's lines at -6, -12 and -18 dBFS, each above the centre and mirrored below it.
    for (size_t i = 0; i < 3; ++i) {
        const double y = 115 - 115 * std::pow(10.0, -6.0 * static_cast<double>(i + 1) / 20);
        EXPECT_EQ(fills[3 + 2 * i].rect, (Rect{0, y, 560, 0.5}));
        EXPECT_EQ(fills[4 + 2 * i].rect, (Rect{0, 230 - y, 560, 0.5}));
        EXPECT_EQ(fills[3 + 2 * i].colour, Rgba::grey(1.0, 0.06));
        EXPECT_EQ(fills[4 + 2 * i].colour, Rgba::grey(1.0, 0.06));
    }
    EXPECT_EQ(fills[9].rect, (Rect{0, 114.75, 560, 0.5}));
    EXPECT_EQ(fills[9].colour, Rgba::grey(1.0, 0.12));
    // Each label on a backing of the background's grey, in whole points, over its line and
    // clear of it: -6 dBFS's line stands at 57.4.
    EXPECT_EQ(fills[10].rect, (Rect{1, 44, std::ceil(7 * 4.5 + 4), 13}));
    EXPECT_EQ(fills[10].colour, Rgba::grey(0.055));

    const RecordingCanvas::Call& mark = canvas.text("-6 dBFS");
    EXPECT_NEAR(mark.at.y, 115 - 115 * std::pow(10.0, -6.0 / 20) - 12, 1e-9) << "standing on its line";
    EXPECT_EQ(mark.at.x, 3);
    EXPECT_EQ(mark.font, (FontSpec{9, FontWeight::regular, true}));
    EXPECT_EQ(mark.colour, Rgba::grey(0.6)) << "6.8:1 on the background";
    EXPECT_TRUE(canvas.runs.empty()) << "no wordmark over the measurement";

    WaveformView compact(meter, true);
    const RecordingCanvas strip = drawn(compact, 330, 30);
    ASSERT_EQ(strip.calls.size(), 2u);
    EXPECT_EQ(strip.calls[0].colour, black);
    EXPECT_EQ(strip.calls[1].rect, (Rect{0, 14.75, 330, 0.5}));

    WaveformView tiny(meter, false);
    EXPECT_EQ(drawn(tiny, 2, 100).calls.size(), 1u) << "only the background";
    EXPECT_EQ(drawn(tiny, 100, 2).calls.size(), 1u);
}

// The scale keeps its labels apart and under the top edge at any height: the unit goes on the
// highest label shown.
TEST(WaveformView, TheLevelScaleFitsTheHeight)
{
    const std::pair<double, std::vector<std::string>> cases[] = {
        {230, {"-6 dBFS", "-12", "-18"}},
        {190, {"-6 dBFS", "-12"}},  // -18 would stand 11.8 points under -12
        {460, {"-6 dBFS", "-12", "-18", "-24"}},
        {40, {"-12 dBFS"}},  // -6 has no room above its line
        {20, {}},
    };
    auto meter = std::make_shared<MeterEngine>();
    WaveformView view(meter, false);
    for (const auto& [height, labels] : cases) {
        const RecordingCanvas canvas = drawn(view, 560, height);
        std::vector<std::string> shown;
        for (const RecordingCanvas::Call& text : canvas.texts()) {
            shown.push_back(text.text);
            EXPECT_GE(text.at.y, 0) << height << ": " << text.text;
        }
        EXPECT_EQ(shown, labels) << height;
        EXPECT_EQ(canvas.fills().size(), 4 + 3 * labels.size())
            << height << ": the edges and the centre, a line above and below for each and its label's backing";
    }
}

TEST(WaveformView, StrokesFollowTheColumns)
{
    struct Case {
        const char* name;
        std::vector<float> left, right;
        double top, height;  // every stroke's
        Rgba colour;         // every stroke's, when checked
        bool checkColour;
    };
    const int64_t frames = 48000 * 4;  // 800 columns: the whole 4-second span
    // The sign flips every 24 frames, so a 240-frame column holds five full periods and reaches
    // both extremes.
    std::vector<float> square(frames);
    for (int64_t i = 0; i < frames; ++i)
        square[static_cast<size_t>(i)] = (i / 24) % 2 ? -1.2f : 1.2f;
    const std::vector<float> tone = sine(1000.0, 0.5, 48000, frames);
    std::vector<float> inverted(tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        inverted[i] = -tone[i];
    const Case cases[] = {
        {"silence: one device pixel at the centre in grey 0.12", silence(frames), silence(frames), 115, 0.5,
         Rgba::grey(0.12), true},
        {"beyond full scale: from the top edge to the bottom edge", square, square, 0, 230, {}, false},
        {"antiphase cancels to silence", tone, inverted, 115, 0.5, Rgba::grey(0.12), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new meter per case, so that no columns carry over from the previous signal.
        auto meter = std::make_shared<MeterEngine>();
        feedInterleaved(*meter, interleave(c.left, c.right));
        WaveformView view(meter, false);
        const std::vector<RecordingCanvas::Call> all = strokes(drawn(view, 560, 230), false);
        // One stroke per device pixel at 2x, but the first: 1120 pixels over 800 slots leave
        // the first pixel without a whole slot of its own.
        ASSERT_EQ(all.size(), 1119u);
        for (size_t i = 0; i < all.size(); ++i) {
            const RecordingCanvas::Call& s = all[i];
            // Multiples of 0.5 are exact in a double, so x and width can be compared without a
            // tolerance. A failed ASSERT leaves the whole test, skipping the remaining cases too,
            // rather than reporting a thousand strokes.
            ASSERT_EQ(s.rect.x, static_cast<double>(i + 1) * 0.5);
            ASSERT_EQ(s.rect.width, 0.5);
            ASSERT_NEAR(s.rect.y, c.top, 1e-9);
            ASSERT_NEAR(s.rect.height, c.height, 1e-9);
            if (c.checkColour) {
                ASSERT_EQ(s.colour, c.colour);
            }
        }
    }
}

TEST(WaveformView, AFewColumnsFillOnlyTheRightOfTheSpan)
{
    auto meter = std::make_shared<MeterEngine>();
    feedMono(*meter, sine(440.0, 0.5, 48000, 48000));  // 200 columns of the 800 a 4 s span holds
    WaveformView view(meter, false);
    const std::vector<RecordingCanvas::Call> all = strokes(drawn(view, 560, 230), false);
    // 200 of 800 slots cover 280 of the 1120 pixels, starting at x = 420. The first of these has
    // no whole slot of its own, which leaves 279 strokes from 420.5 to 559.5.
    ASSERT_EQ(all.size(), 279u);
    EXPECT_EQ(all.front().rect.x, 420.5) << "the right quarter";
    EXPECT_EQ(all.back().rect.x, 559.5);
}

TEST(WaveformView, DevicePixelsAggregateTheColumnsTheyCover)
{
    auto meter = std::make_shared<MeterEngine>();
    feedNumberedColumns(*meter, 6000);
    // At 200 columns a second, 4 s puts 800 columns on 800 pixels, one each; 30 s puts 6000 there,
    // 7.5 on average, so a stroke covers 7 or 8.
    for (const auto& [seconds, fewest, most] : {std::tuple{4.0, 1, 1}, std::tuple{30.0, 7, 8}}) {
        SCOPED_TRACE(seconds);
        WaveformView view(meter, false);
        view.seconds = seconds;
        const auto S = static_cast<int64_t>(seconds * 200);
        const std::vector<RecordingCanvas::Call> all = strokes(drawn(view, 400, 200, 2.0), false);
        ASSERT_EQ(all.size(), 800u) << "400 points at 2x";
        // A stroke's top is its newest column's number; the step from the previous stroke's
        // is the number of columns it covers.
        int64_t previous = 6000 - S - 1;
        for (const RecordingCanvas::Call& s : all) {
            // Undoes the drawing: column 5999 has its top at 100 - 59.99 = 40.01, which gives back
            // 5999. Values rise with time, so the highest in a stroke is its newest, and rounding
            // absorbs the float error.
            const int64_t newest = std::lround((100.0 - s.rect.y) / 100.0 / 1e-4);
            EXPECT_GE(newest - previous, fewest);
            EXPECT_LE(newest - previous, most);
            previous = newest;
        }
        EXPECT_EQ(previous, 5999) << "the newest column at the right edge";
    }
}

TEST(WaveformView, AnAbsurdSpanDrawsNothingButTheFrame)
{
    auto meter = std::make_shared<MeterEngine>();
    feedNumberedColumns(*meter, 100);
    // The first two are too large for any integer column count, and NaN makes every ordered
    // comparison false, so a plain range check can let it through. Converting such values to an
    // integer is undefined in C++.
    for (double seconds : {1e300, std::numeric_limits<double>::infinity(), std::nan(""), -5.0}) {
        SCOPED_TRACE(seconds);
        WaveformView view(meter, false);
        view.seconds = seconds;
        const RecordingCanvas canvas = drawn(view, 560, 230);
        EXPECT_GE(canvas.fills().size(), 6u);
    }
}

TEST(WaveformView, OutsideAWindowTheScaleIsTwo)
{
    WaveformView view(std::make_shared<MeterEngine>(), false);
    EXPECT_EQ(view.pixelRatio(), 2.0);
}
