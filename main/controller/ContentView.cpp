#include "controller/ContentView.h"

#include <algorithm>

#include "Views/LoudnessHistoryView.h"
#include "Views/MeterPanelView.h"
#include "Views/WaveformView.h"

ContentView::ContentView(WaveformView* w, LoudnessHistoryView* h, MeterPanelView* p) : wave(w), history(h), panel(p)
{
    wave->setParent(this);
    history->setParent(this);
    panel->setParent(this);
    history->hide();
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

void ContentView::layout()
{
    const int w = width();
    const int h = height();
    const auto panelW = static_cast<int>(std::min(w * 0.5, panelWidth));
    wave->setGeometry(0, 0, w - panelW, h);
    history->setGeometry(0, 0, w - panelW, h);
    panel->setGeometry(w - panelW, 0, panelW, h);
}
