#include "analysis/AnalysisController.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "Views/AnalysisView.h"
#include "Views/LoudnessHistoryView.h"

AnalysisController::AnalysisController()
{
    shown = std::make_unique<QWidget>();
    shown->setWindowTitle("Sonvale \u2014 File Analysis");
    shown->resize(760, 420);
    view = new AnalysisView;
    view->setMinimumHeight(static_cast<int>(AnalysisView::rowsTop + 3 * AnalysisView::rowHeight + 8));
    view->onSelect = [this](int row) { select(row); };
    graph = new LoudnessHistoryView(nullptr);
    auto* layout = new QVBoxLayout(shown.get());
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
}

bool AnalysisController::busy() const
{
    return done < results.size();
}

void AnalysisController::analyze(const QStringList& paths, double target, double ceiling)
{
    view->target = target;
    view->ceiling = ceiling;
    graph->target = target;
    bool startWorker = false;
    {
        std::lock_guard guard(mutex);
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
    shown->show();
    shown->raise();
}

void AnalysisController::work()
{
    for (;;) {
        std::pair<size_t, std::string> next;
        {
            std::lock_guard guard(mutex);
            if (waiting.empty() || stopping) {
                working = false;
                return;
            }
            next = waiting.front();
            waiting.pop_front();
        }
        const size_t row = next.first;
        FileMeasurement result = analyzeFile(
            next.second,
            [this, row](FileProgress now) {
                QMetaObject::invokeMethod(
                    &context, [this, row, share = now.share] { progressed(row, share); }, Qt::QueuedConnection);
            },
            &stopping);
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
