#pragma once

#include "platform/audio/AudioFileTags.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

namespace kestovane {

// Reads the tags of many files on a fixed number of workers of a pool. The files are handed out
// in batches and each batch's results go back to the main thread in one call, so that the main
// thread wakes once per batch, not once per file, and a busy machine cannot stall the import by
// not scheduling it. A file's picture is written to its artwork file by the worker, without
// waiting for the disk; once every worker is done, the pictures written are synced together.
//
// Start and cancel on the main thread; batches arrive there, in the order they are read (not
// the order of the files).
class BatchedTagReads : public std::enable_shared_from_this<BatchedTagReads> {
public:
    static constexpr int kFilesPerBatch = 128;

    struct File {
        QString path; // what is read
        QString key;  // its library key, which names its artwork file
    };
    struct Read {
        QString key;
        AudioFileTags tags;
        bool artworkWritten = false; // the picture is in its artwork file
    };
    using BatchDone = std::function<void(QList<Read>)>;

    // Begins at once. `batchDone` is called on the main thread for every batch until cancel().
    // Pictures go into `artworkFolder`, named by artworkFileName() of the file's key.
    static std::shared_ptr<BatchedTagReads> start(QList<File> files, QString artworkFolder, int workers,
        QThreadPool& pool, BatchDone batchDone);

    // Workers stop after the file at hand; batches not yet delivered are dropped.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }

private:
    BatchedTagReads(QList<File> files, QString artworkFolder, BatchDone batchDone);
    void work();
    void workerFinished();

    const QList<File> m_files;
    const QString m_artworkFolder;
    const BatchDone m_batchDone;
    std::atomic<qsizetype> m_nextBatch = 0;
    std::atomic<int> m_runningWorkers = 0;
    std::atomic<bool> m_cancelled = false;
    std::mutex m_artworkWrittenMutex;
    QStringList m_artworkWritten; // synced to disk by the last worker to finish
};

} // namespace kestovane
