#include "analysis/AnalysisController.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "Views/AnalysisView.h"
#include "Views/DeliveryTarget.h"
#include "Views/LoudnessHistoryView.h"

AnalysisController::AnalysisController(QWidget* meterWindow)
{
    // A dialog to the window manager, not modal: tied to the meter's window, so it is kept
    // above it even while the meter stays above all others.
    shown = new QWidget(meterWindow, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    shown->setWindowTitle("Sonvale \u2014 File Analysis");
    shown->resize(760, 420);
    view = new AnalysisView;
    view->setMinimumHeight(static_cast<int>(AnalysisView::rowsTop + 3 * AnalysisView::rowHeight + 8));
    QObject::connect(view, &AnalysisView::rowClicked, view, [this](int row) { select(row); });
    graph = new LoudnessHistoryView(nullptr);
    auto* layout = new QVBoxLayout(shown);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view, 1);
    layout->addWidget(graph, 2);
}

AnalysisController::~AnalysisController()
{
    stopping = true;
    {
        std::lock_guard guard(mutex);
        waiting.clear();
    }
    if (worker.joinable())
        worker.join();
    delete shown.data();
}

void AnalysisController::placeOverItsParent()
{
    const QWidget* parent = shown->parentWidget();
    if (placed || !parent || !parent->isVisible())
        return;
    placed = true;
    shown->layout()->activate();  // the size it will show at
    QRect frame(QPoint(0, 0), shown->size());  // without its frame, as the meter's geometry is
    frame.moveCenter(parent->geometry().center());
    // Whole on the screen the meter is on, where it fits.
    if (const QScreen* screen = parent->screen()) {
        const QRect room = screen->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())));
        frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
    }
    shown->setGeometry(frame);
}

bool AnalysisController::busy() const
{
    return done < results.size();
}

void AnalysisController::analyze(const QStringList& paths, const DeliveryTarget& target,
                                 const FileAnalysisOptions& measuredAs)
{
    view->target = target.loudness;
    view->tolerance = target.tolerance;
    view->ceiling = target.ceiling;
    graph->target = target.loudness;
    graph->tolerance = target.tolerance;
    bool startWorker = false;
    {
        std::lock_guard guard(mutex);
        options = measuredAs;
        for (const QString& path : paths) {
            waiting.emplace_back(results.size(), path.toStdString());
            FileMeasurement pending;
            pending.file = path.toStdString();
            results.push_back(std::move(pending));
            AnalysisView::Row row;
            row.name = QFileInfo(path).fileName().toStdString();
            view->rows.push_back(row);
        }
        startWorker = !working;
        working = true;
    }
    if (startWorker) {
        if (worker.joinable())
            worker.join();  // it said it was done: it is leaving, or gone
        worker = std::thread([this] { work(); });
    }
    updateProgress();
    placeOverItsParent();
    shown->show();
    shown->raise();
}

void AnalysisController::work()
{
    for (;;) {
        std::pair<size_t, std::string> next;
        FileAnalysisOptions measuredAs;
        {
            std::lock_guard guard(mutex);
            if (waiting.empty() || stopping) {
                working = false;
                return;
            }
            next = waiting.front();
            measuredAs = options;
            waiting.pop_front();
        }
        const size_t row = next.first;
        FileMeasurement result = analyzeFile(
            next.second,
            [this, row](FileProgress now) {
                QMetaObject::invokeMethod(
                    &context, [this, row, share = now.share] { progressed(row, share); }, Qt::QueuedConnection);
            },
            &stopping, measuredAs);
        QMetaObject::invokeMethod(
            &context, [this, row, result = std::move(result)]() mutable { finished(row, std::move(result)); },
            Qt::QueuedConnection);
    }
}

void AnalysisController::progressed(size_t row, double share)
{
    if (row == done)
        currentShare = share;
    updateProgress();
}

void AnalysisController::finished(size_t row, FileMeasurement result)
{
    AnalysisView::Row& shownRow = view->rows[row];
    shownRow.done = true;
    shownRow.error = result.error;
    shownRow.integrated = result.integrated;
    shownRow.range = result.range;
    shownRow.truePeak = result.truePeak;
    shownRow.maxMomentary = result.maxMomentary;
    shownRow.maxShortTerm = result.maxShortTerm;
    shownRow.duration = result.duration;
    const bool measured = result.measured();
    results[row] = std::move(result);
    done += 1;
    currentShare = 0.0;
    if (measured)
        select(static_cast<int>(row));
    updateProgress();
}

void AnalysisController::select(int row)
{
    if (row < 0 || row >= static_cast<int>(results.size()) || !results[static_cast<size_t>(row)].measured() ||
        !view->rows[static_cast<size_t>(row)].done)
        return;
    view->selected = row;
    graph->shortestSpan = std::max(1.0, results[static_cast<size_t>(row)].duration);  // a short file fills the width
    graph->setPoints(results[static_cast<size_t>(row)].history);
    view->update();
}

void AnalysisController::updateProgress()
{
    view->progress = busy() ? (static_cast<double>(done) + currentShare) / static_cast<double>(results.size()) : -1.0;
    view->update();
}
