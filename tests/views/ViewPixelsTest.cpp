#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "Views/MeterPanelView.h"
#include "Views/TouchBarLoudnessView.h"
#include "Views/WaveformView.h"
#include "engine/MeterEngine.h"
#include "platform/ui/QtCanvas.h"
#include "support/Signals.h"

// Real pixels: each view rendered offscreen at 2x into a PNG beside the tests, for people
// to look at, and a few pixels checked that prove the drawing.
using namespace platform;

namespace {

QImage render(const std::string& name, int width, int height, const std::function<void(Canvas&)>& draw)
{
    QImage image(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::magenta);  // whatever a view leaves unpainted shows
    {
        QPainter painter(&image);
        QtCanvas canvas(painter);
        draw(canvas);
    }
    const std::string path = (std::filesystem::current_path() / (name + ".png")).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
    return image;
}

// Pixels of a region (in points) matching a test.
int countPixels(const QImage& image, QRect points, const std::function<bool(const QColor&)>& match)
{
    int count = 0;
    for (int y = points.top() * 2; y < (points.top() + points.height()) * 2; ++y)
        for (int x = points.left() * 2; x < (points.left() + points.width()) * 2; ++x)
            if (match(image.pixelColor(x, y)))
                ++count;
    return count;
}

bool near(const QColor& c, int r, int g, int b, int tolerance = 6)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
}

}  // namespace

TEST(ViewPixels, PanelFreshAndWithReadings)
{
    MeterPanelView fresh;
    const QImage empty = render("panel-fresh", 200, 230, [&](Canvas& c) { fresh.draw(c, 200, 230); });
    EXPECT_TRUE(near(empty.pixelColor(100 * 2, 200 * 2), 22, 22, 22)) << "background grey 0.085";
    EXPECT_GT(countPixels(empty, {14, 22, 60, 38}, [](const QColor& c) { return near(c, 140, 140, 140, 10); }), 20)
        << "the headline's \"-∞\" in silence grey";
    EXPECT_EQ(countPixels(empty, {0, 0, 200, 230}, [](const QColor& c) { return c == QColor(Qt::magenta); }), 0);

    MeterPanelView panel;
    panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
    panel.peakL = 0.0;
    panel.peakR = -12.0;
    panel.sourceName = "System audio";
    const QImage image = render("panel-readings", 200, 230, [&](Canvas& c) { panel.draw(c, 200, 230); });
    EXPECT_GT(countPixels(image, {14, 22, 110, 38}, [](const QColor& c) { return near(c, 89, 242, 115, 8); }), 50)
        << "the headline in on-target green";
    EXPECT_TRUE(near(image.pixelColor((28 + 100) * 2, 157 * 2), 255, 69, 58)) << "the left bar full, in system red";
    EXPECT_TRUE(near(image.pixelColor(175 * 2, 168 * 2), 40, 40, 40)) << "the right bar (-12 dBFS) ends at 80%: track beyond";
    EXPECT_TRUE(near(image.pixelColor(100 * 2, 168 * 2), 89, 230, 115, 8)) << "and is green before it";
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

    WaveformView strip(meter, true);
    const QImage compact = render("waveform-compact", 330, 30, [&](Canvas& c) { strip.draw(c, 330, 30, 2.0); });
    EXPECT_TRUE(near(compact.pixelColor(2, 2), 0, 0, 0)) << "compact mode on black";
    EXPECT_GT(countPixels(compact, {250, 0, 80, 30}, [](const QColor& c) { return c.blue() > 200; }), 20);
}

TEST(ViewPixels, Readout)
{
    TouchBarLoudnessView view;
    view.snap = {-14.3, -14.6, -14.0, 5.0, -1.5, 48000};
    const QImage image = render("readout", 250, 30, [&](Canvas& c) { view.draw(c, 250, 30); });
    EXPECT_TRUE(near(image.pixelColor(248 * 2, 28 * 2), 0, 0, 0));
    EXPECT_GT(countPixels(image, {10, 0, 60, 30}, [](const QColor& c) { return near(c, 89, 242, 115, 8); }), 30)
        << "integrated on target";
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

}  // namespace

// The kept picture scrolls and draws only the new columns (and what lies under the texts);
// after every step it must equal the view drawn whole over the same columns.
TEST(ViewPixels, AnIncrementallyDrawnWaveformEqualsAFullRedraw)
{
    struct Case {
        const char* name;
        bool compact;
        int width, height;
        double seconds;
    };
    const Case cases[] = {
        {"window, 4 s over 560 points", false, 560, 230, 4.0},
        {"window, 2 s: more pixels than columns", false, 560, 230, 2.0},
        {"window, 30 s: many columns to a pixel", false, 433, 190, 30.0},
        {"strip", true, 330, 30, 3.0},
    };
    // In columns: a screen frame's worth, less, none, an odd lot, bursts after a stalled refresh.
    const int64_t steps[] = {3, 1, 4, 0, 7, 2, 333, 3, 5, 1, 250, 3};
    const std::vector<float> audio = changingAudio(3 * 612);
    for (const Case& c : cases) {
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
