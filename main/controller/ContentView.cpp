#include "controller/ContentView.h"

#include <algorithm>

#include "Views/MeterPanelView.h"
#include "Views/WaveformView.h"

ContentView::ContentView(WaveformView* w, MeterPanelView* p) : wave(w), panel(p)
{
    wave->setParent(this);
    panel->setParent(this);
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
    panel->setGeometry(w - panelW, 0, panelW, h);
}
