#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Views/LoudnessHistoryView.h"
#include "engine/MeterEngine.h"
#include "support/Pixels.h"
#include "support/RecordingCanvas.h"
#include "support/Signals.h"

namespace {

// Where the view draws a loudness, for target −14 and a view 230 points high: 9 LU over the
// target at the top (8), 33 LU under it at the bottom (8 + 204).
int yOf(double lufs)
{
    return static_cast<int>(std::lround(8 + (-14.0 + 9.0 - lufs) / 42.0 * 204.0));
}

// A drawn pixel of a reading's colour (the panel's green, blue and red) around a loudness.
int pixelsOfColourAround(const QImage& image, int x, double lufs, int r, int g, int b)
{
    return countPixels(image, QRect(x, yOf(lufs) - 3, 4, 6), [&](const QColor& c) { return near(c, r, g, b, 12); });
}

}  // namespace

TEST(LoudnessHistoryView, DrawsEachToneAtItsLoudnessInItsColourWithTheTargetBand)
{
    // Three 20 s tones in turn: on target, 6 LU under, 5 LU over.
    auto meter = std::make_shared<MeterEngine>();
    for (double lufs : {-14.0, -20.0, -9.0})
        feedMono(*meter, sine(1000.0, std::pow(10.0, lufs / 20.0), 48000, 48000 * 20));
    LoudnessHistoryView view(meter);
    view.refresh(-14.0, 1.0);
    ASSERT_EQ(view.points().size(), 600u);

    const QImage image = render("history", 560, 230, [&](platform::Canvas& c) { view.draw(c, 560, 230, 2.0); });
    // Plot from x 34 to 552 over the minute: the middle of each tone.
    auto xAt = [](double seconds) { return static_cast<int>(34 + seconds / 60.0 * 518.0); };
    EXPECT_GT(pixelsOfColourAround(image, xAt(10), -14.0, 89, 242, 115), 8);   // green
    EXPECT_GT(pixelsOfColourAround(image, xAt(30), -20.0, 115, 191, 255), 8);  // blue
    EXPECT_GT(pixelsOfColourAround(image, xAt(50), -9.0, 255, 82, 77), 8);     // red
    EXPECT_EQ(pixelsOfColourAround(image, xAt(30), -9.0, 255, 82, 77), 0);
    // The target's band shows where the short-term band is elsewhere: a green tint on the dark.
    EXPECT_GT(countPixels(image, QRect(xAt(30), yOf(-14.5), 4, 2),
                          [](const QColor& c) { return c.green() > c.red() + 10 && c.green() < 140; }),
              4);
    EXPECT_EQ(countPixels(image, QRect(0, 0, 560, 230), [](const QColor& c) { return c == Qt::magenta; }), 0);
}

TEST(LoudnessHistoryView, EightHoursFitTheWidthAndASinglePeakStillShows)
{
    auto meter = std::make_shared<MeterEngine>();
    LoudnessHistoryView view(meter);
    view.target = -14.0;
    const float quiet = -30.0f;
    std::vector<HistoryPoint> points(288000, HistoryPoint{quiet, quiet, quiet, -10.0f});
    points[200001].shortTerm = -6.0f;  // one hop in eight hours, a tenth of a second
    view.setPoints(points);
    const QImage image = render("history-8h", 560, 230, [&](platform::Canvas& c) { view.draw(c, 560, 230, 2.0); });
    const int x = static_cast<int>(34 + 200001.0 / 288000.0 * 518.0);
    EXPECT_GT(countPixels(image, QRect(x - 1, yOf(-6.0) - 2, 3, 4), [](const QColor& c) { return near(c, 255, 82, 77, 12); }), 0);
    // The last point sits at the right edge of the plot.
    EXPECT_GT(countPixels(image, QRect(548, yOf(-30.0) - 2, 4, 4), [](const QColor& c) { return c.blue() > 200; }), 0);
}

TEST(LoudnessHistoryView, TimesReadAsClockTimes)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"}, {59.95, "0:59"}, {61, "1:01"}, {3599, "59:59"}, {3600, "1:00:00"}, {8 * 3600 + 65, "8:01:05"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(LoudnessHistoryView::clockText(seconds), text) << seconds;
}

// The loudness axis is marked every 6 LU from the target, whatever the target; a short
// measurement shown at its own length is marked by the second. Each axis names its unit once,
// and the target's band is labelled.
TEST(LoudnessHistoryView, MarksTheLoudnessFromTheTargetAndTheTimeAtTheMeasurementsLength)
{
    struct Case {
        double target, shortestSpan;
        std::vector<std::string> loudness, time;
    };
    const Case cases[] = {
        {-14.0, 60.0, {"-8", "-14", "-20", "-26", "-32", "-38", "-44"}, {"0:00", "0:10", "0:20", "0:30", "m:s"}},
        {-23.5, 60.0, {"-17.5", "-23.5", "-29.5", "-53.5"}, {"0:00", "1:00", "m:s"}},
        {-23.0, 3.0, {"-17", "-23", "-29"}, {"0:00", "0:01", "0:02", "0:03", "m:s"}},
        {-14.0, 7200.0, {"-8", "-14"}, {"0:00", "1:00:00", "h:m:s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        LoudnessHistoryView view(nullptr);
        view.target = c.target;
        view.shortestSpan = c.shortestSpan;
        view.setPoints(std::vector<HistoryPoint>(30, HistoryPoint{-20.0f, -20.0f, -20.0f, -10.0f}));
        RecordingCanvas canvas;
        view.draw(canvas, 560, 230, 1.0);
        for (const std::string& label : c.loudness)
            canvas.text(label);
        for (const std::string& label : c.time)
            canvas.text(label);
        const std::vector<RecordingCanvas::Call> texts = canvas.texts();
        const auto named = [&](const std::string& text) {
            return std::count_if(texts.begin(), texts.end(), [&](const RecordingCanvas::Call& call) { return call.text == text; });
        };
        EXPECT_EQ(named("LUFS"), 1) << "the unit once";
        EXPECT_EQ(named("target"), 1);
        EXPECT_EQ(canvas.text("target").at.y, canvas.text(c.loudness[1]).at.y - 5) << "just over the target's line";
        for (const RecordingCanvas::Call& text : canvas.texts())
            EXPECT_NE(text.text, "-5") << "marks counted from the top edge";
    }
}

// The axis holds what was measured: a passage at -0.5 LUFS against a -14 target grows the top
// by a whole mark, to hold it with room to spare, and a quiet one the bottom; the time axis ends
// at the measurement's length (32 s, not a minute). In LU the marks count from the target, the
// unit says LU and the integrated loudness reads as its distance.
TEST(LoudnessHistoryView, TheAxesHoldWhatWasMeasuredInLUFSOrInLU)
{
    struct Case {
        const char* name;
        float loudest, quietest;
        bool relative;
        std::vector<std::string> shown, absent;
        double top, bottom;  // LUFS at the plot's edges
    };
    const Case cases[] = {
        {"usual", -12.0f, -30.0f, false, {"LUFS", "-8", "-44", "0:30", "I -12.0"}, {"1:00", "-2", "LU"}, -5, -47},
        {"loud", -0.5f, -30.0f, false, {"-2", "-8", "-44", "I -12.0"}, {"4"}, 1, -47},
        {"quiet", -12.0f, -60.0f, false, {"-8", "-56", "-62"}, {"-2", "-68"}, -5, -65},
        {"in LU", -0.5f, -30.0f, true, {"LU", "+12", "+6", "0", "-6", "-30", "I +2.0"}, {"LUFS", "+18", "-12.0"}, 1, -47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoudnessHistoryView view(nullptr);
        view.target = -14.0;
        view.setRelative(c.relative);
        // 32 s of -12 LUFS short-term, with one loud and one quiet hop.
        std::vector<HistoryPoint> points(320, HistoryPoint{-12.0f, -12.0f, -12.0f, -10.0f});
        points[100].shortTerm = c.loudest;
        points[200].momentary = c.quietest;
        view.setPoints(points);
        RecordingCanvas canvas;
        view.draw(canvas, 560, 230, 1.0);
        for (const std::string& text : c.shown)
            EXPECT_TRUE(std::ranges::any_of(canvas.texts(), [&](const auto& call) { return call.text == text; })) << text;
        for (const std::string& text : c.absent)
            EXPECT_FALSE(std::ranges::any_of(canvas.texts(), [&](const auto& call) { return call.text == text; })) << text;

        // In real pixels: a loud hop's red stands clear under the top edge, where the scale puts it.
        if (c.loudest < -11)
            continue;
        const QImage image = render(std::string("history-axis-") + (c.relative ? "lu" : c.name), 560, 230,
                                    [&](platform::Canvas& p) { view.draw(p, 560, 230, 2.0); });
        const auto y = [&](double lufs) { return static_cast<int>(std::lround(8 + (c.top - lufs) / (c.top - c.bottom) * 204)); };
        const int x = static_cast<int>(34 + 10.0 / 32.0 * 518.0);
        const auto red = [](const QColor& p) { return near(p, 255, 82, 77, 12); };
        EXPECT_GT(countPixels(image, QRect(x - 2, y(c.loudest) - 1, 5, 3), red), 0) << "the loudest hop at its height";
        EXPECT_GT(y(c.loudest), 8 + 3) << "clear of the top edge";
    }
}
