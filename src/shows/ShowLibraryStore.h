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
// Main thread only; file reads and writes are synchronous.
class ShowLibraryStore final : public KestovaneObservableModel {
    Q_OBJECT
public:
    // A store on defaultStorageURL(), empty until load().
    explicit ShowLibraryStore(QObject* parent = nullptr);
    explicit ShowLibraryStore(QUrl storageURL, QObject* parent = nullptr);

    // "savedShows.json" in AppPaths::kestovaneFolder(), which is created when missing.
    static QUrl defaultStorageURL();

    QUrl storageURL() const { return m_storageURL; }
    const QList<SavedShowRecord>& shows() const { return m_shows; }
    // Where the last load kept the file aside because shows in it could not be read; empty when
    // everything was read.
    const QString& keptAsidePath() const { return m_keptAsidePath; }

    // Reads the file, sorted (sortShows). A missing file gives an empty list.
    void load();

    // The changing operations return how the write went; a change whose write failed stays in the
    // list. Update and rename of an id that is not listed change and write nothing.
    FileWriteResult addShow(const SavedShowRecord& record);
    FileWriteResult updateShow(const QUuid& id, const QString& name, const QString& iconSymbol,
        const QList<ShowSnapshotItem>& items);
    FileWriteResult updateMetadata(const QUuid& id, const QString& name, const QString& iconSymbol);
    // Removes every show with the id and writes the file, also when none had it.
    FileWriteResult deleteShow(const QUuid& id);

    // Latest updatedAt first; equal dates keep their order.
    void sortShows();
    // Writes the whole list. A failure prints "Failed to persist saved shows: " and the reason and
    // leaves the file as it was.
    FileWriteResult persist();

signals:
    void showsChanged();

private:
    QString storagePath() const;
    void setShows(QList<SavedShowRecord> shows);
    FileWriteResult changeShow(const QUuid& id, const std::function<void(SavedShowRecord&)>& change);
    FileWriteResult writeFile();

    QUrl m_storageURL;
    QList<SavedShowRecord> m_shows;
    QString m_keptAsidePath;
    StoredArtwork m_storedArtwork;
    // False while an unreadable file could not be moved aside.
    bool m_fileWritable = true;
};

} // namespace kestovane
