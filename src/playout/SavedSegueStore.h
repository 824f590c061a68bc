#pragma once

#include "platform/foundation/KestovaneObservableModel.h"
#include "playout/SavedSegueRecord.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace kestovane {

class Clock;

// The saved segues, newest first, kept in "savedSegues.json" in the folder "Kestovane" of the
// application's data folder. Every change rewrites the whole file at once and then posts
// "Kestovane.SavedSeguesDidChange".
//
// One instance serves the whole application: the owner of the engine creates it and hands the
// same object to the log view (which saves segues) and to the library (which lists and deletes
// them). Two instances over one file would each write their own list and drop the other's
// records. For the same reason the store reads the file when it is made, so that a save never
// writes a list that was never loaded over the records on disk.
//
// A file that cannot be read is moved aside (with one diagnostic line) before anything is written;
// records that fail to decode are left out, the file holding them is moved aside and the readable
// ones are written back. While an unreadable file could not be moved, nothing is written over it.
//
// Main thread only; file reads and writes are synchronous.
class SavedSegueStore final : public KestovaneObservableModel {
    Q_OBJECT
public:
    // A store on defaultStorageURL(), loaded at once.
    explicit SavedSegueStore(QObject* parent = nullptr);
    // A store on another file, loaded at once.
    explicit SavedSegueStore(QUrl storageURL, QObject* parent = nullptr);

    // "savedSegues.json" in AppPaths::kestovaneFolder(), which is created when missing.
    static QUrl defaultStorageURL();

    QUrl storageURL() const { return m_storageURL; }
    const QList<SavedSegueRecord>& segues() const { return m_segues; }

    // Adds a record at the front (the name trimmed, "Saved Segue" when nothing is left; created
    // and updated now) and writes the file. The record stays in the list even when the write
    // fails.
    SavedSegueRecord saveSegue(const QString& name, const QList<ShowSnapshotItem>& items);
    // Removes every record with the id and writes the file, also when none had it.
    void deleteSegue(const QUuid& id);
    // Reads the file: the records sorted by updatedAt, latest first (equal dates in file order).
    // A missing or unreadable file gives an empty list.
    void reload();
    // Writes the list and posts the notification. A failure prints
    // "Failed to persist saved segues: " and the reason, posts nothing and leaves the file and
    // the list as they were.
    bool persist();

signals:
    void seguesChanged();

private:
    QString storagePath() const;
    void setSegues(QList<SavedSegueRecord> segues);
    bool writeFile(QString* error) const;

    Clock& m_clock;
    QUrl m_storageURL;
    QList<SavedSegueRecord> m_segues;
    // False while an unreadable file could not be moved aside.
    bool m_fileWritable = true;
};

} // namespace kestovane
