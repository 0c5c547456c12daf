#pragma once

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/AnalysisRecord.h"
#include "analysis/FileAnalysis.h"
#include "analysis/FileList.h"

class RecordFile;

// What became of one file of a batch.
struct FileOutcome {
    enum class Kind { measured, failed, passedOver, recorded };
    Kind kind = Kind::failed;
    bool retried = false;  // the record file held only failures of it
    FileIdentity identity;
    FileMeasurement measurement;
    QByteArray plot;  // the plot drawn of it, where one was
};

// The files of `sonvale analyze` measured by workers, each taking the next file in turn; the
// caller takes what became of each as they finish, or in order. A file found in a folder that
// is no audio file is passed over; with a record file, a file it holds a measurement of is not
// measured again (one it holds only failures of is).
class AnalysisBatch {
public:
    AnalysisBatch(const std::vector<FileEntry>& entries, const QByteArray& workingFolder, const RecordFile* recorded,
                  int workers, FileAnalysisOptions options = {});
    ~AnalysisBatch();  // stops, and waits for the workers
    AnalysisBatch(const AnalysisBatch&) = delete;
    AnalysisBatch& operator=(const AnalysisBatch&) = delete;

    // The next outcome in order (waiting for it), or, when `anyOrder`, the first one finished.
    // `waiting` is called now and then while it waits, with the first file not yet taken. Null
    // once every file is taken.
    std::unique_ptr<FileOutcome> take(bool anyOrder, const std::function<void(size_t next)>& waiting);

    // Seconds of audio measured so far, of files in progress too; and the share of file `i` done.
    double measuredSeconds();
    double share(size_t i) const;
    // The work done, each file weighing `weights[i]`: a file finished whole, one in progress by
    // its share.
    double done(const std::vector<double>& weights);

    // Gives up: no more files are started, and the ones in progress end as failures.
    void stop() { stopping = true; }

private:
    void work();
    FileOutcome measure(size_t i);

    const std::vector<FileEntry>& entries;
    const QByteArray workingFolder;
    const RecordFile* recorded;
    const FileAnalysisOptions options;
    std::vector<std::thread> threads;
    std::atomic<size_t> next{0};
    std::atomic<bool> stopping{false};

    std::mutex mutex;  // guards what follows
    std::condition_variable finished;
    std::vector<std::unique_ptr<FileOutcome>> outcomes;  // by entry, until taken
    std::vector<bool> taken;
    size_t nextInOrder = 0;  // the first not taken
    size_t takenCount = 0;
    double finishedSeconds = 0.0;

    // Of each file while it is measured: the workers' alone to write.
    std::vector<std::atomic<double>> seconds;
    std::vector<std::atomic<double>> shares;
};
