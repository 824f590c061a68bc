#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/SerialQueue.h"
#include "playout/PlayHistoryEntry.h"
#include "playout/PlayoutFileStore.h"
#include "playout/PlayoutItem.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class PlayoutEngine;

// The engine's files: the log in "playoutLog.json" with its safety snapshot
// "playoutLog.safetySnapshot.json", and the play history in "playHistory.json", all in the folder
// "Kestovane" of the application's data folder. Reads them at start (at once or on a worker),
// repairs a damaged log from the snapshot, writes the log at once or after a delay, records the
// plays and fills in the artwork rows and plays lack.
//
// A part of the engine: it reads and writes the engine's rows and history. Main thread only;
// encoding and writing run on the persistence queue.
class LogPersistence {
public:
    // Writes one captured log. Called on the main thread when a save falls due, with the log as it
    // stands at that moment.
    using LogWriter = std::function<void(const QList<PlayoutItem>& items)>;

    explicit LogPersistence(PlayoutEngine& engine);
    ~LogPersistence();
    LogPersistence(const LogPersistence&) = delete;
    LogPersistence& operator=(const LogPersistence&) = delete;

    QUrl persistenceURL() const { return m_persistenceURL; }
    QUrl historyURL() const { return m_historyURL; }
    QUrl safetySnapshotURL() const { return m_safetySnapshotURL; }
    SerialQueue& persistenceQueue() { return m_persistenceQueue; }

    // The bytes of the log, its snapshot and the history together.
    qint64 storedBytes() const;
    // Reads the stored files and puts their rows and plays in: at once, or on a worker (the rows
    // go in on the main thread once the reading is done).
    void loadStoredFiles();
    void loadStoredFilesOnWorker();

    // --- Saving the log ----------------------------------------------------------------------
    // The log goes to "playoutLog.json" and, with the same bytes, to
    // "playoutLog.safetySnapshot.json"; each write replaces its file atomically. A failure prints
    // "Failed to save playout log: " and the reason, and the log in memory stays as it is.
    //
    // Writes the log as soon as the current turn of the main thread ends, as it stands then,
    // dropping a delayed save that is still waiting: the saves asked for in one turn are one.
    void saveLogNow();
    // Writes the log after `delay` seconds, as it stands then, unless a later request replaces
    // this one first: a burst of edits is written once. While a save is due at the end of the
    // turn, that one takes the edit with it.
    void scheduleLogSave(double delay);
    // Asks for no save of its own: the next save writes the change with the rest, and
    // flushPendingSaves() writes it when none came.
    void saveWithNextSave();
    // The saves of the log written to the files so far (both files, or the log file alone when
    // the snapshot's write failed). Any thread.
    int logSavesWritten() const { return m_fileStore.logWritesDone(); }
    // Sends due saves to `writer` instead of the files (tests); an empty writer restores the files.
    void setLogWriter(LogWriter writer);
    // Writes a delayed save that is still waiting, or a change left for the next save, at once,
    // then blocks until every write asked for
    // so far is on disk. Runs when the application is about to quit and when the engine goes.
    void flushPendingSaves();
    // Forgets a delayed save, waits for the writes under way and writes neither the log nor the
    // history again in this process, not even at quit (reset and wipe delete the files next).
    void dropPendingSaves();
    // At teardown: the reading on a worker ends (what it read is dropped) and waiting saves are
    // written.
    void shutDown();

    // --- Loading the log ---------------------------------------------------------------------
    // True while the log and the play history are read on a worker. Meanwhile the log and the
    // history are empty, and saves wait: a save asked for while loading is written once the
    // stored rows are in, so the files never get an empty log in place of theirs.
    bool isLoadingStoredFiles() const { return m_isLoadingStoredFiles; }
    // Calls `done` on the main thread once the stored files are in: at once when they are.
    void whenStoredFilesLoaded(QObject* context, std::function<void()> done);
    // Reads the log file. A log file that cannot be read, is empty or is missing gives way to the
    // safety snapshot; an unreadable file is moved aside. Of a file of which rows had to be left
    // out a copy is kept aside, and each lost row is taken from the snapshot by its id (when some
    // cannot be, a copy of the snapshot is kept aside too). A repaired log is written again at
    // once. Rows come back queued (played rows stay played); songs without artwork get it from
    // their files in the background.
    void loadLog();
    // "Restore Saved Queue": stops playback and replaces the log with the safety snapshot, then
    // writes it to the log file. False, with nothing changed, when the snapshot cannot be read.
    bool restoreFromSafetySnapshot();
    // Reads the embedded artwork of every song row that has neither artwork nor an artwork path,
    // all in the background; rows that still stand where they stood take it, and the log is
    // saved once.
    void normalizeLoadedLog();
    // The first non-empty picture embedded in a local audio file. Blocking: never on the main
    // thread.
    static std::optional<QByteArray> loadEmbeddedArtwork(const QUrl& url);

    // --- Play history ------------------------------------------------------------------------
    static constexpr int playHistoryLimit = 500;
    // Appends an entry for the item that just left the air (the newest 500 are kept), saves the
    // history and posts "Kestovane.PlaybackHistoryDidChange" with the engine. A song without
    // artwork and artwork path gets its file's artwork in the background, on the entry at the
    // same position when its title and artist still match.
    void recordPlayHistory(const PlayoutItem& item);
    // Reads "playHistory.json" as stored, without the limit and without a notification. An
    // unreadable file is moved aside first; of one of which entries had to be left out a copy is
    // kept aside, and the readable entries are written back at once.
    void loadPlayHistory();
    // Writes the whole history on the persistence queue; a failure prints
    // "Failed to save play history: " and the reason.
    void savePlayHistory();
    // The songs of the last `minutes` (at least one minute), oldest first.
    QList<AutomationRuleHistoryEntry> automationRuleHistory(int minutes) const;
    // Sets the artwork of the entry at `index` when it has the same title and artist and no
    // artwork or artwork path, and saves the history; otherwise changes nothing.
    void applyHistoryArtwork(const QByteArray& data, int index, const QString& title,
        const std::optional<QString>& artist);

private:
    struct BackfilledArtwork {
        int index = 0;
        QUuid id;
        QByteArray bytes;
    };
    // What the log file and, where the log needs it, the safety snapshot hold. Any thread.
    struct StoredLog {
        PlayoutFileStore::Contents<PersistedItem> log;
        PlayoutFileStore::Contents<PersistedItem> snapshot;
    };
    struct StoredFiles {
        StoredLog log;
        PlayoutFileStore::Contents<PlayHistoryEntry> history;
    };
    struct RecoveredLog {
        QList<PersistedItem> records;
        int restored = 0; // rows taken from the snapshot
    };
    static StoredLog readStoredLog(const QString& logPath, const QString& snapshotPath);
    static RecoveredLog recoverLostRows(const PlayoutFileStore::Contents<PersistedItem>& log,
        const PlayoutFileStore::Contents<PersistedItem>& snapshot);
    void writeLog(const QList<PlayoutItem>& items);
    void writeDueSave();
    void applyStoredLog(const StoredLog& stored);
    void applyStoredHistory(const PlayoutFileStore::Contents<PlayHistoryEntry>& history);
    void finishLoadingStoredFiles(const StoredFiles& stored);
    void repairLog(const PlayoutFileStore::Contents<PersistedItem>& log,
        const PlayoutFileStore::Contents<PersistedItem>& snapshot);
    void applyBackfilledArtwork(const QList<BackfilledArtwork>& found);
    void startHistoryArtworkBackfill(const QUrl& url, int index, const QString& title,
        const std::optional<QString>& artist);

    PlayoutEngine& m_engine;
    QUrl m_persistenceURL;
    QUrl m_historyURL;
    QUrl m_safetySnapshotURL;

    LogWriter m_logWriter;
    TimerId m_deferredSaveTimer = kNoTimer;
    // The waiting save is due at the end of the current turn, not after a delay.
    bool m_saveDueAtTurnEnd = false;
    // A change waits for the next save (saveWithNextSave()).
    bool m_changeAwaitsSave = false;
    // False when a file that could not be read could not be moved aside either.
    bool m_logFilesWritable = true;
    bool m_historyFileWritable = true;
    bool m_isLoadingStoredFiles = false;
    // Saves asked for while the stored files were loading.
    bool m_logSaveHeld = false;
    bool m_historySaveHeld = false;
    // Set for good once reset or wipe drops the pending saves: nothing is written after it.
    bool m_savesDropped = false;
    // The reading on the worker (the rows go in on the main thread once it is done).
    QFuture<std::shared_ptr<const StoredFiles>> m_storedFilesLoad;
    SerialQueue m_persistenceQueue{QStringLiteral("Kestovane.Playout.Persistence")};
    PlayoutFileStore m_fileStore{m_persistenceQueue};
};

} // namespace kestovane
