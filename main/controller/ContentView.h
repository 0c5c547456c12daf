#pragma once

#include <QWidget>

class MeterPanelView;
class WaveformView;

// The meter window's content: the waveform on the left, the numeric panel on the right,
// both the full height.
class ContentView : public QWidget {
public:
    static constexpr double panelWidth = 200.0;

    // Takes both views as its children.
    ContentView(WaveformView* wave, MeterPanelView* panel);

    // Places the two views: the panel gets half the width, at most panelWidth; the
    // waveform the rest.
    void layout();

    WaveformView* const wave;
    MeterPanelView* const panel;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
