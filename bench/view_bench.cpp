// One full draw of the meter panel (200×230), of the window waveform (560×230, a 30-second
// span of 6000 columns) and of an eight-hour loudness history (560×230) into an offscreen
// 2x image, as the refresh loop would.
//
//   build/bench/view_bench

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Views/LoudnessHistoryView.h"
#include "Views/MeterPanelView.h"
#include "Views/WaveformView.h"
#include "engine/MeterEngine.h"
#include "platform/desktop/QtCanvas.h"

namespace {

QImage target(int width, int height)
{
    QImage image(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    return image;
}

void PanelDraw(benchmark::State& state)
{
    MeterPanelView panel;
    panel.snap = {-13.2, -14.1, -14.0, 6.4, -0.3, 48000};
    panel.peakL = -3.0;
    panel.peakR = -12.0;
    panel.sourceName = "System audio";
    QImage image = target(200, 230);
    for (auto _ : state) {
        QPainter painter(&image);
        platform::QtCanvas canvas(painter);
        panel.draw(canvas, 200, 230);
    }
}

void WaveformDraw(benchmark::State& state)
{
    auto meter = std::make_shared<MeterEngine>();
    std::vector<float> tone(48000 * 35);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * (100.0 + static_cast<double>(i) * 0.0002) * i / 48000.0));
    meter->process(tone.data(), tone.data(), 1, static_cast<int64_t>(tone.size()));
    WaveformView view(meter, false);
    view.seconds = 30.0;
    QImage image = target(560, 230);
    for (auto _ : state) {
        QPainter painter(&image);
        platform::QtCanvas canvas(painter);
        view.draw(canvas, 560, 230, 2.0);
    }
}

// Eight hours of hops whose loudness wanders, so every column has a band to draw.
void HistoryDraw(benchmark::State& state)
{
    LoudnessHistoryView view(std::make_shared<MeterEngine>());
    view.target = -14.0;
    std::vector<HistoryPoint> points(8 * 36000);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto t = static_cast<double>(i);
        const auto s = static_cast<float>(-16.0 + 6.0 * std::sin(t * 0.0007) + 2.0 * std::sin(t * 0.05));
        points[i] = {s + static_cast<float>(3.0 * std::sin(t * 0.9)), s, -15.2f, -1.3f};
    }
    view.setPoints(points);
    QImage image = target(560, 230);
    for (auto _ : state) {
        QPainter painter(&image);
        platform::QtCanvas canvas(painter);
        view.draw(canvas, 560, 230, 2.0);
    }
}

}  // namespace

BENCHMARK(PanelDraw)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(WaveformDraw)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(HistoryDraw)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
