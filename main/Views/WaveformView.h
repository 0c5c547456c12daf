#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "engine/WaveColumn.h"

class MeterEngine;
namespace platform {
class Canvas;
}

// The scrolling min/max waveform, newest audio at the right edge, each device-pixel
// column tinted by the spectral balance of the audio it covers. Window mode adds the
// reference lines, the "-6" mark and the caption; compact mode (the strip) shows only the
// waveform and its centre line on black. Reads the engine's columns at every draw.
class WaveformView : public QWidget {
public:
    WaveformView(std::shared_ptr<MeterEngine> meter, bool compact, QWidget* parent = nullptr);

    double seconds = 4.0;  // time span across the width
    const bool compact;
    double gain = 1.0;     // 1 maps full scale to the top and bottom edges

    // Paints the whole view, `width` × `height` points, at `scale` device pixels per point.
    void draw(platform::Canvas& canvas, double width, double height, double scale);

    // Device pixels per point of the window showing the view; 2 when it is in none.
    double backingScaleFactor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<MeterEngine> meter;
    std::vector<WaveColumn> buf;  // the newest columns, reused from draw to draw
};
