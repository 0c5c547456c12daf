#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis/FileAnalysis.h"

class AnalysisView;
struct DeliveryTarget;
class LoudnessHistoryView;
class QWidget;

// Measures files in the background while the live meter runs on, one after another on a thread
// of its own, and shows them in a window of their own: a row per file, a progress bar while it
// works, and the loudness over time of the file chosen (the last one measured until a row is
// clicked). The window belongs to the meter's: it opens above it, centred on it, the first
// time. Main thread only, but for the worker it owns.
class AnalysisController {
public:
    explicit AnalysisController(QWidget* meterWindow);
    ~AnalysisController();  // stops the worker: a file being measured is given up
    AnalysisController(const AnalysisController&) = delete;
    AnalysisController& operator=(const AnalysisController&) = delete;

    // Shows the window and measures the files after any still waiting, shown against `target`
    // (its loudness, tolerance and true-peak ceiling), measured as `options` says.
    void analyze(const QStringList& paths, const DeliveryTarget& target, const FileAnalysisOptions& options = {});
    bool busy() const;

    QWidget* window() const { return shown; }
    AnalysisView* view = nullptr;
    LoudnessHistoryView* graph = nullptr;

private:
    void work();
    void finished(size_t row, FileMeasurement result);
    void progressed(size_t row, double share);
    void select(int row);
    void updateProgress();
    void placeOverItsParent();

    // A child of the meter's window: this controller must go before that window does.
    QPointer<QWidget> shown;
    bool placed = false;
    std::vector<FileMeasurement> results;  // by row; measured ones keep their history

    std::mutex mutex;                        // guards `waiting` and `working`
    std::deque<std::pair<size_t, std::string>> waiting;  // row and path
    FileAnalysisOptions options;                         // how the files waiting are measured
    bool working = false;                    // the worker takes files still
    std::thread worker;
    std::atomic<bool> stopping{false};
    size_t done = 0;
    double currentShare = 0.0;
    QObject context;  // the receiver of what the worker posts; nothing arrives once it is gone
};
