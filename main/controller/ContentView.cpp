#include "controller/ContentView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "Views/LoudnessHistoryView.h"
#include "Views/LoudnessScaleView.h"
#include "Views/MeterPanelView.h"
#include "Views/WaveformView.h"

ContentView::ContentView(WaveformView* w, LoudnessHistoryView* h, MeterPanelView* p)
    : wave(w), history(h), panel(p), scale(new LoudnessScaleView(this))
{
    wave->setParent(this);
    history->setParent(this);
    panel->setParent(this);
    history->hide();
    setAcceptDrops(true);
}

namespace {

QStringList localFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

}  // namespace

void ContentView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ContentView::dropEvent(QDropEvent* event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    emit filesDropped(paths);
}

void ContentView::showHistory(bool shown)
{
    history->setVisible(shown);
    wave->setVisible(!shown);
}

bool ContentView::showsHistory() const
{
    return !history->isHidden();
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layout();
}

void ContentView::addPanel(MeterPanelView* another)
{
    another->setParent(this);
    others.push_back(another);
    another->show();
    layout();
}

void ContentView::removePanel(MeterPanelView* another)
{
    others.erase(std::remove(others.begin(), others.end(), another), others.end());
    another->hide();
    another->setParent(nullptr);
    layout();
}

namespace {

// A taller window gives a panel room to draw its numbers larger.
double grownWidth(int height)
{
    return MeterPanelView::naturalWidth * std::max(1.0, height / MeterPanelView::naturalHeight);
}

// The most of the width the panels take together: one, as far as half; more, two thirds.
double panelShare(size_t meters)
{
    return meters == 1 ? 0.5 : 2.0 / 3.0;
}

}  // namespace

int ContentView::widthFor(size_t meters, int height)
{
    const double panels = static_cast<double>(meters) * grownWidth(height);
    return static_cast<int>(std::ceil(panels / panelShare(meters)));
}

void ContentView::layout()
{
    const int w = width();
    const int h = height();
    const size_t count = 1 + others.size();
    const auto panelW =
        static_cast<int>(std::min(w * panelShare(count) / static_cast<double>(count), grownWidth(h)));
    const int left = w - panelW * static_cast<int>(count);
    // The scale takes its width from the waveform, never below a third of the window.
    const auto scaleW = static_cast<int>(std::clamp(left - w / 3.0, 0.0, LoudnessScaleView::naturalWidth));
    const int waveW = left - scaleW;
    wave->setGeometry(0, 0, waveW, h);
    history->setGeometry(0, 0, waveW, h);
    scale->setGeometry(waveW, 0, scaleW, h);
    scale->setVisible(scaleW > 0);
    panel->setGeometry(left, 0, panelW, h);
    for (size_t i = 0; i < others.size(); ++i)
        others[i]->setGeometry(left + panelW * static_cast<int>(i + 1), 0, panelW, h);
}
