#pragma once

#include "platform/foundation/AtomicFile.h"
#include "playout/PersistedItem.h"
#include "playout/PlayHistoryEntry.h"
#include "playout/PlayoutItem.h"
#include "playout/StoredArtwork.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <atomic>
#include <memory>
#include <optional>

namespace kestovane {

class SerialQueue;

// The engine's files: the log ("playoutLog.json") with its safety snapshot, and the play history
// ("playHistory.json"). Both are one compact JSON array of records.
//
// Reading runs where it is called (the engine reads once when it starts: on the main thread, or
// on a worker when the application's engine finds big files). A file that cannot be read at all
// is moved aside before anything else happens, so a later save never writes over what it could
// not read. Of a file of which single records had to be left out
// a copy is kept aside, and the file itself stays in place until the save that repairs it
// replaces it: a process killed before that save still finds it at the next start.
//
// Writing runs on the given serial queue with values captured beforehand, so a write never sees
// live state and writes happen one at a time in the order they were asked for. A write of a file
// that a later write of the same file replaces before it has started is skipped: a burst of saves
// of a large log costs one encoding and one write, and a log the files already hold is not written
// again.
class PlayoutFileStore {
public:
    // A record of the file that could not be read.
    struct LostRecord {
        qsizetype position = 0;  // in the file's array
        std::optional<QUuid> id; // when the record still names one
    };

    template <typename Record>
    struct Contents {
        LoadOutcome outcome = LoadOutcome::NothingStored;
        QList<Record> records;
        int skipped = 0;    // records left out because they could not be read
        QList<LostRecord> lost;
        qsizetype stored = 0; // records in the file, readable or not
        QString error;      // why the file, or its first left-out record, could not be read
        QString movedAsideTo; // where an unreadable file went, or a partly read one was copied
        bool mayWrite = true; // false: an unreadable file could not be moved (or copied) aside

        // The file was read, but not all of it.
        bool isPartial() const { return outcome == LoadOutcome::Read && skipped > 0; }
    };

    explicit PlayoutFileStore(SerialQueue& queue);

    static Contents<PersistedItem> readLog(const QString& path);
    static Contents<PlayHistoryEntry> readHistory(const QString& path);

    // What the artwork of one file may add up to; the rows after that are stored without theirs.
    // Far below what JSON readers take in one document (2 GB for Qt's).
    static constexpr qsizetype kLargestArtworkPerFile = qsizetype(768) << 20;

    // The compact JSON array, or nothing (with the reason in `error`) when a record holds a value
    // that must not be stored. Artwork is stored as StoredArtwork gives it (`artwork` keeps the
    // scaled copies between writes of one file) and up to kLargestArtworkPerFile.
    static std::optional<QByteArray> encodeLog(const QList<PersistedItem>& records, QString* error = nullptr,
        StoredArtwork* artwork = nullptr);
    static std::optional<QByteArray> encodeHistory(const QList<PlayHistoryEntry>& entries, QString* error = nullptr,
        StoredArtwork* artwork = nullptr);

    // Encodes the records once, straight into the log file and the snapshot (the same bytes, with
    // no copy of the whole file held in memory); the log replaces its file first, then the
    // snapshot. The first failure ends the write and prints "Failed to save playout log: " and the
    // reason. Any thread; returns at once.
    void writeLog(QList<PersistedItem> records, QString logPath, QString snapshotPath);
    // The same for the log's rows as they stand: they are turned into records on the queue too,
    // so the caller pays only for sharing the list, and the queue lets the list go as soon as it
    // has the records.
    void writeLog(const QList<PlayoutItem>& items, QString logPath, QString snapshotPath);
    // The writes of the log that reached the log file so far; a log equal to the one both files
    // already hold (as this store last wrote them) is not written again. Any thread.
    int logWritesDone() const { return m_logWritesDone->load(); }
    // Failures print "Failed to save play history: " and the reason. Any thread; returns at once.
    void writeHistory(QList<PlayHistoryEntry> entries, QString path);

    // Blocks until every write asked for so far has finished. Not on the queue itself.
    void waitUntilWritten();

    // What the log files hold since the store's last write of both. Used on the queue only.
    struct WrittenLog {
        QList<PersistedItem> records;
        QString logPath;
        QString snapshotPath;
        qint64 bytes = -1; // none written yet, or the last write failed
    };

private:
    SerialQueue& m_queue;
    // The number of the latest write of each file; a write that is not the latest when it
    // starts is skipped.
    std::shared_ptr<std::atomic<quint64>> m_latestLogWrite = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<std::atomic<quint64>> m_latestHistoryWrite = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<std::atomic<int>> m_logWritesDone = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<WrittenLog> m_writtenLog = std::make_shared<WrittenLog>();
    // Used on the queue only.
    std::shared_ptr<StoredArtwork> m_logArtwork = std::make_shared<StoredArtwork>();
    std::shared_ptr<StoredArtwork> m_historyArtwork = std::make_shared<StoredArtwork>();
};

} // namespace kestovane
