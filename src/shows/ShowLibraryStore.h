#pragma once

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/KestovaneObservableModel.h"
#include "playout/StoredArtwork.h"
#include "shows/SavedShowRecord.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>

namespace kestovane {


// The saved shows, latest change first, kept in "savedShows.json" in the folder "Kestovane" of the
// application's data folder. Every change rewrites the whole file at once.
//
// The show manager makes a store each time it opens and loads it; nothing else reads or writes the
// file. Years of shows live in this one file, so one show that cannot be read never costs the
// others: it is left out (with one diagnostic line), a copy of the file is kept aside and the
// readable shows are written back. A file that cannot be read at all is moved aside before
// anything is written; while it could not be moved, nothing is written over it.
//
// The artwork of the rows is stored as the log's own file stores it (scaled when too large, and
// up to the same total per file), so a show of large covers never makes a file no reader takes.
//
// Main thread only. The file is read at once; it is written on one writer thread shared by every
// store, one write after another in the order of the changes (years of shows with their covers
// take long to encode and write), and each write reports back on the main thread to the store that
// asked, while it lives. A load waits for the writes already asked for, so a show manager opened
// again at once never reads a file one change behind; quitting waits for them too.
class ShowLibraryStore final : public KestovaneObservableModel {
    Q_OBJECT
public:
    // A store on defaultStorageURL(), empty until load().
    explicit ShowLibraryStore(QObject* parent = nullptr);
    explicit ShowLibraryStore(QUrl storageURL, QObject* parent = nullptr);
    ~ShowLibraryStore() override;

    // "savedShows.json" in AppPaths::kestovaneFolder(), which is created when missing.
    static QUrl defaultStorageURL();

    QUrl storageURL() const { return m_storageURL; }
    const QList<SavedShowRecord>& shows() const { return m_shows; }
    // Where the last load kept the file aside because shows in it could not be read; empty when
    // everything was read.
    const QString& keptAsidePath() const { return m_keptAsidePath; }

    // Reads the file, sorted (sortShows). A missing file gives an empty list.
    void load();

    // How a write went, told on the main thread once the file is written (or could not be).
    using WriteReport = std::function<void(const FileWriteResult&)>;

    // The changing operations change the list at once and report how its write went; a change
    // whose write failed stays in the list. Update and rename of an id that is not listed change
    // and write nothing, and report success at once.
    void addShow(const SavedShowRecord& record, WriteReport report = {});
    void updateShow(const QUuid& id, const QString& name, const QString& iconSymbol,
        const QList<ShowSnapshotItem>& items, WriteReport report = {});
    void updateMetadata(const QUuid& id, const QString& name, const QString& iconSymbol, WriteReport report = {});
    // Removes every show with the id and writes the file, also when none had it.
    void deleteShow(const QUuid& id, WriteReport report = {});

    // Latest updatedAt first; equal dates keep their order.
    void sortShows();
    // Writes the whole list as it stands now. A failure prints "Failed to persist saved shows: "
    // and the reason and leaves the file as it was.
    void persist(WriteReport report = {});
    // Waits until every write asked for so far is on disk and has reported, and gives how the
    // last one went (success when none was asked for). For quitting and for tests.
    FileWriteResult waitForWrites();
    // Waits until the writes every store asked for so far are on disk: a wipe, before it removes
    // the folder, so no write lands after it.
    static void waitForAllWrites();

signals:
    void showsChanged();

private:
    QString storagePath() const;
    void setShows(QList<SavedShowRecord> shows);
    void changeShow(const QUuid& id, const std::function<void(SavedShowRecord&)>& change, WriteReport report);
    // On the writer thread.
    static FileWriteResult writeFile(QList<SavedShowRecord> shows, const QString& path, StoredArtwork& storedArtwork);
    void reportWrite(const FileWriteResult& written, const WriteReport& report);

    QUrl m_storageURL;
    QList<SavedShowRecord> m_shows;
    QString m_keptAsidePath;
    // Only the writer thread touches it once the store is made; the writes keep it alive.
    std::shared_ptr<StoredArtwork> m_storedArtwork = std::make_shared<StoredArtwork>();
    // False while an unreadable file could not be moved aside.
    bool m_fileWritable = true;
    FileWriteResult m_lastWrite{true, {}};
    // What the writes report to; gone with the store, so a late report finds nobody.
    std::shared_ptr<ShowLibraryStore*> m_reportTarget = std::make_shared<ShowLibraryStore*>(this);
};

} // namespace kestovane
