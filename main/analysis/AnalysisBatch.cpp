#include "analysis/AnalysisBatch.h"

#include <chrono>

#include "analysis/RecordFile.h"

AnalysisBatch::AnalysisBatch(const std::vector<FileEntry>& entries, const QByteArray& workingFolder,
                             const RecordFile* recorded, int workers, FileAnalysisOptions analysisOptions)
    : entries(entries),
      workingFolder(workingFolder),
      recorded(recorded),
      options(analysisOptions),
      outcomes(entries.size()),
      taken(entries.size(), false),
      seconds(entries.size()),
      shares(entries.size())
{
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([this] { work(); });
}

AnalysisBatch::~AnalysisBatch()
{
    stop();
    for (std::thread& t : threads)
        t.join();
}

std::unique_ptr<FileOutcome> AnalysisBatch::take(bool anyOrder, const std::function<void(size_t next)>& waiting)
{
    std::unique_lock lock(mutex);
    for (;;) {
        if (takenCount == outcomes.size())
            return nullptr;
        size_t i = nextInOrder;
        if (anyOrder)
            while (i < outcomes.size() && (!outcomes[i] || taken[i]))
                ++i;
        if (i < outcomes.size() && outcomes[i] && !taken[i]) {
            taken[i] = true;
            takenCount += 1;
            while (nextInOrder < outcomes.size() && taken[nextInOrder])
                ++nextInOrder;
            finishedSeconds += outcomes[i]->measurement.duration;
            return std::move(outcomes[i]);
        }
        if (waiting) {
            lock.unlock();
            waiting(nextInOrder);
            lock.lock();
        }
        finished.wait_for(lock, std::chrono::milliseconds(200));
    }
}

double AnalysisBatch::measuredSeconds()
{
    std::lock_guard guard(mutex);
    double total = finishedSeconds;
    for (size_t i = nextInOrder; i < seconds.size(); ++i)
        if (!taken[i])
            total += seconds[i].load(std::memory_order_relaxed);
    return total;
}

double AnalysisBatch::share(size_t i) const
{
    return i < shares.size() ? shares[i].load(std::memory_order_relaxed) : 0.0;
}

double AnalysisBatch::done(const std::vector<double>& weights)
{
    std::lock_guard guard(mutex);
    double total = 0.0;
    for (size_t i = 0; i < weights.size() && i < outcomes.size(); ++i)
        total += weights[i] * (taken[i] || outcomes[i] ? 1.0 : shares[i].load(std::memory_order_relaxed));
    return total;
}

void AnalysisBatch::work()
{
    for (size_t i = next++; i < entries.size() && !stopping; i = next++) {
        auto outcome = std::make_unique<FileOutcome>(measure(i));
        std::lock_guard guard(mutex);
        outcomes[i] = std::move(outcome);
        finished.notify_all();
    }
}

FileOutcome AnalysisBatch::measure(size_t i)
{
    const FileEntry& entry = entries[i];
    FileOutcome outcome;
    outcome.identity = FileIdentity::of(entry.input, workingFolder);
    outcome.measurement.file = entry.input.toStdString();
    if (recorded && recorded->has(outcome.identity)) {
        outcome.kind = FileOutcome::Kind::recorded;
        return outcome;
    }
    outcome.retried = recorded && recorded->failedBefore(outcome.identity);
    if (!entry.problem.isEmpty()) {
        outcome.measurement.error = entry.problem.toStdString();
        return outcome;
    }
    outcome.measurement = analyzeFile(
        entry.input.toStdString(),
        [this, i](FileProgress now) {
            seconds[i].store(now.seconds, std::memory_order_relaxed);
            shares[i].store(now.share, std::memory_order_relaxed);
        },
        &stopping, options);
    outcome.kind = outcome.measurement.measured() ? FileOutcome::Kind::measured : FileOutcome::Kind::failed;
    if (passedOver(entry, outcome.measurement.notAudio))
        outcome.kind = FileOutcome::Kind::passedOver;
    return outcome;
}
