#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class LoudnessHistoryView;
class LoudnessScaleView;
class MeterPanelView;
class WaveformView;

// The meter window's content: the waveform or the loudness history on the left, the first
// meter's loudness scale and the numeric panel on the right, all the full height.
class ContentView : public QWidget {
    Q_OBJECT

public:
    // Takes the views as its children; the waveform shows first.
    ContentView(WaveformView* wave, LoudnessHistoryView* history, MeterPanelView* panel);

    // Places the views: the scale stands at the first panel's left, its natural width, where
    // the waveform leaves it room (a third of the width, at least); the panel gets half the width, at most the panel's natural width, or as much more as
    // the height is over the panel's natural height; the waveform or the history the rest. The
    // panels of further meters stand beside the first, each as wide as it, all of them together
    // leaving the waveform a third of the width at least.
    void layout();
    // Another meter's panel, taken as a child, at the right; or given back (and hidden).
    void addPanel(MeterPanelView* another);
    void removePanel(MeterPanelView* another);
    // How wide the window's content must be for `meters` panels each at its full width (the
    // natural width, or more in a taller window).
    static int widthFor(size_t meters, int height);
    // Which of the two the left side shows.
    void showHistory(bool history);
    bool showsHistory() const;

    WaveformView* const wave;
    LoudnessHistoryView* const history;
    MeterPanelView* const panel;
    LoudnessScaleView* const scale;  // the first meter's, made here
    std::vector<MeterPanelView*> others;  // the further meters' panels, left to right

signals:
    // Files were dropped on the window (local files only; anything else is not taken).
    void filesDropped(const QStringList& paths);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
