#pragma once

#include "library/Song.h"
#include "platform/foundation/KestovaneObservableModel.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace kestovane {

// The music library: the songs of the saved music folders and the state of their import.
//
// This form keeps the import state at rest and its scans change nothing: the library's import
// and cache arrive with the music library work. The import state can be set from outside so that
// the start-up views can be shown in every state.
//
// Main thread only.
class MusicLibraryManager : public KestovaneObservableModel {
    Q_OBJECT
public:
    explicit MusicLibraryManager(QObject* parent = nullptr);
    ~MusicLibraryManager() override;

    const QList<Song>& songs() const { return m_songs; }

    bool isImporting() const { return m_isImporting; }
    void setIsImporting(bool value) { assignIfChanged(m_isImporting, value, &MusicLibraryManager::isImportingChanged); }
    double importProgress() const { return m_importProgress; }
    void setImportProgress(double value) { assignIfChanged(m_importProgress, value, &MusicLibraryManager::importProgressChanged); }
    int importCurrent() const { return m_importCurrent; }
    void setImportCurrent(int value) { assignIfChanged(m_importCurrent, value, &MusicLibraryManager::importCurrentChanged); }
    int importTotal() const { return m_importTotal; }
    void setImportTotal(int value) { assignIfChanged(m_importTotal, value, &MusicLibraryManager::importTotalChanged); }
    QString importCurrentTitle() const { return m_importCurrentTitle; }
    void setImportCurrentTitle(const QString& value)
    {
        assignIfChanged(m_importCurrentTitle, value, &MusicLibraryManager::importCurrentTitleChanged);
    }
    int lastImportNewCount() const { return m_lastImportNewCount; }
    void setLastImportNewCount(int value)
    {
        assignIfChanged(m_lastImportNewCount, value, &MusicLibraryManager::lastImportNewCountChanged);
    }
    int lastImportDuplicateCount() const { return m_lastImportDuplicateCount; }
    void setLastImportDuplicateCount(int value)
    {
        assignIfChanged(m_lastImportDuplicateCount, value, &MusicLibraryManager::lastImportDuplicateCountChanged);
    }

    // Imports the given folders. Refused while an import runs.
    void scanMusicFolders(const QList<QUrl>& folders);
    // Publishes the songs of the library's cache without reading any audio file.
    void publishCachedSongs();

    // Calls made on this manager, for the start-up checks.
    int scanMusicFoldersCalls() const { return m_scanCalls; }
    QList<QUrl> lastScannedFolders() const { return m_lastScannedFolders; }
    int publishCachedSongsCalls() const { return m_publishCalls; }

signals:
    void isImportingChanged();
    void importProgressChanged();
    void importCurrentChanged();
    void importTotalChanged();
    void importCurrentTitleChanged();
    void lastImportNewCountChanged();
    void lastImportDuplicateCountChanged();
    void songsChanged();

private:
    QList<Song> m_songs;
    bool m_isImporting = false;
    double m_importProgress = 0;
    int m_importCurrent = 0;
    int m_importTotal = 0;
    QString m_importCurrentTitle;
    int m_lastImportNewCount = 0;
    int m_lastImportDuplicateCount = 0;
    int m_scanCalls = 0;
    QList<QUrl> m_lastScannedFolders;
    int m_publishCalls = 0;
};

// The saved music folders ("musicFolderBookmarks" and the older "musicFolderBookmark"), resolved,
// without duplicates and sorted by path; empty when none resolves.
QList<QUrl> resolveMusicFolderBookmarks();

} // namespace kestovane
