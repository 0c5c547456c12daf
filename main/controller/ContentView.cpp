#include "controller/ContentView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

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
    if (onFilesDropped && !localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ContentView::dropEvent(QDropEvent* event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (!onFilesDropped || paths.isEmpty())
        return;
    event->acceptProposedAction();
    onFilesDropped(paths);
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
    // A taller window gives the panel room to draw its numbers larger, as far as half the width.
    const double grown = MeterPanelView::naturalWidth * std::max(1.0, h / MeterPanelView::naturalHeight);
    const auto panelW = static_cast<int>(std::min(w * 0.5, grown));
    wave->setGeometry(0, 0, w - panelW, h);
    history->setGeometry(0, 0, w - panelW, h);
    panel->setGeometry(w - panelW, 0, panelW, h);
}
