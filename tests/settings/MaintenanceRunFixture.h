#pragma once

#include "MaintenanceTestLibrary.h"
#include "TestFiles.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "maintenance/LibraryMaintenanceService.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestovane::test {

// The two libraries over generated tone files (every song with a cache entry, so that its points
// are stored), a maintenance service over them, and every record the service published.
class MaintenanceRunTest : public MaintenanceTest {
protected:
    MaintenanceRunTest()
        : library(home.file("MusicLibraryCache"))
    {
    }

    // The imaging library reads its cache when made: the first use makes it and the service.
    ImagingManager& imaging()
    {
        if (!m_imaging) {
            m_imaging = std::make_unique<ImagingManager>([](const QString& path) {
                ImagingMediaInfo info;
                info.readable = true;
                info.title = QFileInfo(path).completeBaseName();
                return info;
            });
        }
        return *m_imaging;
    }
    LibraryMaintenanceService& maintenance()
    {
        if (!m_service) {
            m_service = std::make_unique<LibraryMaintenanceService>(library, imaging());
            QObject::connect(m_service.get(), &LibraryMaintenanceService::maintenanceScanStateChanged,
                [this] { records.append(m_service->maintenanceScanState()); });
        }
        return *m_service;
    }

    // `count` songs; the first `trimmed` of them silence-trimmed, every one with a cache entry.
    void songs(int count, int trimmed = 0, const QStringList& missingTitles = {})
    {
        QList<Song> made = toneSongs(count);
        for (int i = 0; i < count; ++i) {
            if (i < trimmed) {
                made[i].silenceTrimStart = 0.5;
                made[i].silenceTrimEnd = 1.0;
            }
            if (missingTitles.contains(made[i].title)) {
                made[i].url = QUrl::fromLocalFile(home.file(made[i].title + "-gone.wav"));
            }
        }
        library.setSongs(made);
        for (const Song& song : made) {
            library.setMetadataCacheEntry(song.url.path(), songCache(song));
        }
    }

    // `count` imaging items over tone files, each with a cache entry; before the first use of the
    // imaging library.
    void imagingItems(int count)
    {
        const QList<Song> files = toneSongs(count, QStringLiteral("cart"));
        QJsonObject cache;
        for (const Song& file : files) {
            cache.insert(file.url.path(), QJsonObject{{"title", file.title}, {"type", "Sweepers"}});
        }
        putFile(QDir(ImagingManager::defaultCacheDir()).filePath("imaging_metadata.json"),
            QJsonDocument(cache).toJson());
        imaging().publishCachedCarts({QUrl::fromLocalFile(QFileInfo(files.front().url.toLocalFile()).path())});
    }

    static SongCache songCache(const Song& song)
    {
        SongCache entry;
        entry.title = song.title;
        return entry;
    }

    const LibraryMaintenanceScanState& state() { return maintenance().maintenanceScanState(); }
    bool runEnds()
    {
        return processEventsUntil([this] { return !state().isRunning; });
    }

    MusicLibraryManager library;
    QList<LibraryMaintenanceScanState> records;

private:
    std::unique_ptr<ImagingManager> m_imaging;
    std::unique_ptr<LibraryMaintenanceService> m_service;
};

} // namespace kestovane::test
