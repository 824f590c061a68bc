/*
 * Finds songs that need attention and carries out two bulk repairs. The checks work on a list of
 * songs and a set of ids whose files are missing; testing the disk is kept apart, so it can run on
 * the main thread or on a worker ahead of the same checks. The repairs build a changed copy of the
 * manager's songs, update the matching cache entries, then schedule one save and raise the content
 * version. Both leave the library untouched when no song qualifies.
 */
#include "library/manager/LibraryTools.h"

#include "library/ArtistTitleInference.h"
#include "library/LibrarySortOrders.h"
#include "library/LibraryText.h"
#include "library/LibraryWorkers.h"
#include "library/MusicLibraryManager.h"
#include "library/OverrideRules.h"
#include "library/SongDuplicateKey.h"
#include "platform/foundation/SerialQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

namespace kestovane {

namespace {

// The limits themselves pass: 20.0 and 900.0 seconds are not listed, 19.9 and 900.1 are.
constexpr double kShortestPlausibleSeconds = 20.0;
constexpr double kLongestPlausibleSeconds = 900.0;

QString fileBaseName(const Song& song)
{
    // Only the last suffix is cut, so "Artist - Title.live.mp3" gives "Artist - Title.live".
    return QFileInfo(song.url.path()).completeBaseName();
}

// Matching ignores letter case only, the same in every locale.
bool sameIgnoringCase(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Blank text counts as missing, and so do two fillers: the artist "Unknown" and a title that
// merely repeats the file name. "Track 01.mp3" with the title "track 01" is listed whoever its
// artist is.
bool lacksMetadata(const Song& song)
{
    const QString title = trimmedText(song.title);
    const QString artist = trimmedText(song.artist);
    if (title.isEmpty() || artist.isEmpty()) {
        return true;
    }
    if (sameIgnoringCase(artist, QStringLiteral("Unknown"))) {
        return true;
    }
    return sameIgnoringCase(title, trimmedText(fileBaseName(song)));
}

bool hasSuspiciousDuration(const Song& song)
{
    // A length that is not a number is no more usable than none.
    return !song.durationSeconds || !std::isfinite(*song.durationSeconds) || *song.durationSeconds < kShortestPlausibleSeconds
        || *song.durationSeconds > kLongestPlausibleSeconds;
}

// Groups the songs by key and lists every member of a group of two or more, the first one
// included. A hash has no dependable order, so the keys are remembered as they turn up; the same
// songs then reach the final sort in the same order each time.
QList<Song> likelyDuplicates(const QList<Song>& songs)
{
    QHash<SongDuplicateKey, QList<Song>> groups;
    QList<SongDuplicateKey> keysInOrder;
    for (const Song& song : songs) {
        const SongDuplicateKey key = SongDuplicateKey::of(song);
        auto group = groups.find(key);
        if (group == groups.end()) {
            keysInOrder.append(key);
            group = groups.insert(key, {});
        }
        group->append(song);
    }
    QList<Song> duplicates;
    for (const SongDuplicateKey& key : std::as_const(keysInOrder)) {
        QList<Song> group = groups.value(key);
        if (group.size() < 2) {
            continue;
        }
        sortSongsByPath(group);
        duplicates.append(group);
    }
    sortSongsByArtistThenTitle(duplicates);
    return duplicates;
}

QSet<QUuid> songsWithMissingFiles(const QList<Song>& songs)
{
    QSet<QUuid> missing;
    for (const Song& song : songs) {
        if (!QFileInfo::exists(song.url.path())) {
            missing.insert(song.id);
        }
    }
    return missing;
}

} // namespace

LibraryTools::LibraryTools(MusicLibraryManager& manager)
    : m_manager(manager)
{
}

QList<LibraryToolResult> LibraryTools::libraryToolResults(const QList<Song>& songs, const QSet<QUuid>& missingFiles)
{
    const auto listed = [&songs](LibraryToolKind kind, auto flagged) {
        LibraryToolResult result;
        result.kind = kind;
        for (const Song& song : songs) {
            if (flagged(song)) {
                result.songs.append(song);
            }
        }
        return result;
    };
    LibraryToolResult duplicates;
    duplicates.kind = LibraryToolKind::duplicates;
    duplicates.songs = likelyDuplicates(songs);
    // The order here is the order of the results. Artwork counts as present with either the bytes
    // or a path; whether the path's file exists is not tested.
    return {
        listed(LibraryToolKind::missingFiles, [&](const Song& song) { return missingFiles.contains(song.id); }),
        listed(LibraryToolKind::missingMetadata, lacksMetadata),
        listed(LibraryToolKind::missingAlbumArt, [](const Song& song) { return !song.albumArt && !song.albumArtPath; }),
        duplicates,
        listed(LibraryToolKind::suspiciousDurations, hasSuspiciousDuration),
    };
}

QList<LibraryToolResult> LibraryTools::runLibraryTools() const
{
    return libraryToolResults(m_manager.m_songs, songsWithMissingFiles(m_manager.m_songs));
}

void LibraryTools::runLibraryTools(std::function<void(QList<LibraryToolResult>)> done) const
{
    // The lambdas hold the songs and `done`, not this object. Only the file tests run on the
    // worker, and songs added or removed meanwhile do not show in the result.
    LibraryWorkers::start([songs = m_manager.m_songs, done = std::move(done)]() mutable {
        QSet<QUuid> missing = songsWithMissingFiles(songs);
        runOnMainThread([songs = std::move(songs), missing = std::move(missing), done = std::move(done)] {
            done(libraryToolResults(songs, missing));
        });
    });
}

qint64 LibraryTools::removeSongsFromLibrary(const QSet<QUuid>& ids)
{
    if (ids.isEmpty()) {
        return 0;
    }
    QStringList paths;
    QList<Song> kept;
    kept.reserve(m_manager.m_songs.size());
    for (const Song& song : std::as_const(m_manager.m_songs)) {
        if (ids.contains(song.id)) {
            paths.append(song.url.path());
        } else {
            kept.append(song);
        }
    }
    if (paths.isEmpty()) {
        return 0;
    }
    // The paths were gathered beforehand, because the removed songs can no longer be looked up
    // once the list is replaced.
    m_manager.setSongs(std::move(kept));
    for (const QString& path : std::as_const(paths)) {
        m_manager.removeMetadataCacheEntry(path);
        m_manager.removeCachedArtwork(path);
        QFile::remove(m_manager.artworkFileURL(path).toLocalFile());
    }
    m_manager.scheduleMetadataCacheSave();
    m_manager.incrementContentVersion();
    return paths.size();
}

qint64 LibraryTools::inferMetadataFromFilenames(const QSet<QUuid>& ids)
{
    if (ids.isEmpty() || m_manager.m_songs.isEmpty()) {
        return 0;
    }
    QList<Song> songs = m_manager.m_songs;
    qint64 count = 0;
    for (Song& song : songs) {
        if (!ids.contains(song.id)) {
            continue;
        }
        const auto parsed = inferArtistAndTitle(fileBaseName(song));
        if (!parsed) {
            continue;
        }
        const QString path = song.url.path();
        const auto cached = m_manager.m_metadataCache.constFind(path);
        // A copy, so the cache stays as it is until the finished entry is stored. A song without
        // an entry gets one started from the song itself.
        SongCache entry = cached != m_manager.m_metadataCache.constEnd() ? cached.value() : SongCache::startedFrom(song);
        const auto& [artist, title] = *parsed;
        // Compared with the entry's own tags, not with the song's title, which may already show an
        // earlier override.
        entry.titleOverride = overrideIfChanged(title, entry.title);
        entry.artistOverride = overrideIfChanged(artist, entry.artist);
        // Read back from the entry before it is moved away, so the list and the cache show the
        // same text.
        song.title = entry.effectiveTitle();
        song.artist = entry.effectiveArtist();
        m_manager.setMetadataCacheEntry(path, std::move(entry));
        // Counts every parsed name, also one that agrees with the tags.
        ++count;
    }
    if (count >= 1) {
        m_manager.setSongs(std::move(songs));
        m_manager.scheduleMetadataCacheSave();
        m_manager.incrementContentVersion();
    }
    return count;
}

} // namespace kestovane
