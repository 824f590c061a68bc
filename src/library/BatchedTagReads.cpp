/*
 * Shares a list of files among pool workers, which claim batches through an atomic counter instead
 * of a queue. Each worker reads a batch, writes its pictures, posts the results to the main thread
 * and claims the next. The paths of written pictures gather in one list under a mutex for the last
 * worker to sync. Jobs and posted calls hold shared pointers, so the object lives until they are
 * done.
 */
#include "library/BatchedTagReads.h"

#include "library/ArtworkFileName.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BackgroundPriority.h"
#include "platform/foundation/SerialQueue.h"

#include <QThreadPool>

#include <utility>

namespace kestovane {

BatchedTagReads::BatchedTagReads(QList<File> files, QString artworkFolder, BatchDone batchDone)
    : m_files(std::move(files))
    , m_artworkFolder(std::move(artworkFolder))
    , m_batchDone(std::move(batchDone))
{
}

std::shared_ptr<BatchedTagReads> BatchedTagReads::start(QList<File> files, QString artworkFolder, int workers,
    QThreadPool& pool, BatchDone batchDone)
{
    std::shared_ptr<BatchedTagReads> reads(
        new BatchedTagReads(std::move(files), std::move(artworkFolder), std::move(batchDone)));
    // Rounded up, and no more workers start than there are batches: 300 files make 3 batches, so 8
    // allowed workers become 3. An empty list starts none, and the callback is never called.
    const qsizetype batches = (reads->m_files.size() + kFilesPerBatch - 1) / kFilesPerBatch;
    const int started = int(std::min<qsizetype>(workers, batches));
    // Set before the first job starts; a quick worker would otherwise count down from 0 and the
    // last one would not be recognised.
    reads->m_runningWorkers = started;
    for (int i = 0; i < started; ++i) {
        pool.start([reads] { reads->work(); });
    }
    return reads;
}

void BatchedTagReads::work()
{
    // The readers' pool is theirs alone: its threads stay at background priority.
    enterBackgroundPriority();
    for (;;) {
        // Each batch number is handed out once. With 300 files, number 2 covers files 256 to 299
        // and number 3 ends the loop.
        const qsizetype first = m_nextBatch.fetch_add(1) * kFilesPerBatch;
        if (first >= m_files.size() || m_cancelled) {
            break;
        }
        const qsizetype end = std::min(first + kFilesPerBatch, m_files.size());
        QList<Read> batch;
        batch.reserve(end - first);
        QStringList artworkWritten;
        for (qsizetype i = first; i < end && !m_cancelled; ++i) {
            const File& file = m_files.at(i);
            Read read{file.key, readAudioFileTags(file.path)};
            if (read.tags.opened && read.tags.artwork) {
                const QString artworkPath = m_artworkFolder + u'/' + artworkFileName(file.key);
                read.artworkWritten = bool(writeRebuildableFile(artworkPath, *read.tags.artwork));
                if (read.artworkWritten) {
                    artworkWritten.append(artworkPath);
                }
            }
            batch.append(std::move(read));
        }
        if (!artworkWritten.isEmpty()) {
            std::lock_guard lock(m_artworkWrittenMutex);
            m_artworkWritten += artworkWritten;
        }
        runOnMainThread([self = shared_from_this(), batch = std::move(batch)]() mutable {
            // Checked again on the main thread, because a batch may have been posted before
            // cancel() was called there.
            if (!self->m_cancelled) {
                self->m_batchDone(std::move(batch));
            }
        });
    }
    workerFinished();
}

void BatchedTagReads::workerFinished()
{
    // fetch_sub returns the count before the subtraction, so 1 marks the last worker. Cancelled
    // workers pass here too, so pictures already written are still synced.
    if (m_runningWorkers.fetch_sub(1) == 1) {
        // The last worker: every other one has added its files and left.
        QStringList written;
        {
            std::lock_guard lock(m_artworkWrittenMutex);
            written = std::exchange(m_artworkWritten, {});
        }
        if (!written.isEmpty()) {
            syncWrittenFiles(written, m_artworkFolder);
        }
    }
}

} // namespace kestovane
