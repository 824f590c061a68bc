/*
 * Writes per-song times and edited tags to two places that must agree: the manager's song list and
 * the metadata cache. Each method copies the list, changes the songs concerned, stores a changed
 * copy of each cache entry, and then sets the list, schedules a save and raises the content
 * version. Times are cleaned on the way in, so a value that is not finite becomes absent or 0
 * before it is stored. The track edits are also fitted to the song's length, each limit building
 * on the one before.
 */
#include "library/manager/SongEdits.h"

#include "library/MusicLibraryManager.h"
#include "library/OverrideRules.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr double kShortestKeptSeconds = 0.15;
constexpr double kIntroAfterStartSeconds = 0.05;
constexpr double kSmallestTrimSeconds = 0.001;

std::optional<double> finiteOrAbsent(std::optional<double> seconds)
{
    return seconds && std::isfinite(*seconds) ? seconds : std::nullopt;
}

// The length the edits are clamped against: 0 when it is unknown, negative or not a number.
double clampDuration(const Song& song, const SongCache& entry, std::optional<double> analysed)
{
    // The first length that is present is taken, and only then tested. A stored length that is not
    // a number therefore gives 0 and does not fall through to the analysed one.
    const std::optional<double> duration = song.durationSeconds ? song.durationSeconds.toStd()
        : entry.durationSeconds                                 ? entry.durationSeconds.toStd()
                                                                : analysed;
    return duration && std::isfinite(*duration) && *duration >= 0 ? *duration : 0.0;
}

// A finite request, else 0.
double requested(double seconds)
{
    return std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
}

} // namespace

SongEdits::SongEdits(MusicLibraryManager& manager)
    : m_manager(manager)
{
}

void SongEdits::applySilenceTrims(const QHash<QUuid, SilenceScanResult>& results)
{
    if (results.isEmpty()) {
        return;
    }
    QList<Song> songs = m_manager.m_songs;
    for (Song& song : songs) {
        const auto result = results.constFind(song.id);
        if (result == results.constEnd()) {
            continue;
        }
        // Set before the entry is looked up, so a song without one still gets its trims in the
        // list. An absent or non-finite result clears the earlier trim.
        song.silenceTrimStart = finiteOrAbsent(result->audioStartSeconds);
        song.silenceTrimEnd = finiteOrAbsent(result->audioEndSeconds);
        const QString path = song.url.path();
        const auto cached = m_manager.m_metadataCache.constFind(path);
        if (cached == m_manager.m_metadataCache.constEnd()) {
            continue;
        }
        SongCache entry = cached.value();
        entry.silenceTrimStart = song.silenceTrimStart;
        entry.silenceTrimEnd = song.silenceTrimEnd;
        // Fills the gap in the entry only; the song in the list keeps its missing length, and
        // clampDuration then finds this one through the entry.
        if (!entry.durationSeconds) {
            entry.durationSeconds = finiteOrAbsent(result->duration);
        }
        m_manager.setMetadataCacheEntry(path, std::move(entry));
    }
    m_manager.setSongs(std::move(songs));
    m_manager.scheduleMetadataCacheSave();
    m_manager.incrementContentVersion();
}

bool SongEdits::setSeguePoint(std::optional<double> seconds, const Song& song)
{
    const QString path = song.url.path();
    const auto cached = m_manager.m_metadataCache.constFind(path);
    if (cached == m_manager.m_metadataCache.constEnd()) {
        return false;
    }
    seconds = finiteOrAbsent(seconds);
    SongCache entry = cached.value();
    entry.seguePointSeconds = seconds;
    m_manager.setMetadataCacheEntry(path, std::move(entry));
    // By path: the song given may be a copy from before a rebuild gave the file a new id.
    const auto row = std::find_if(m_manager.m_songs.cbegin(), m_manager.m_songs.cend(), [&](const Song& each) { return each.url.path() == path; });
    if (row != m_manager.m_songs.cend()) {
        // The copy has the same order as the live list, so the distance to the found row is also
        // its index in the copy. When no song has this path, the entry alone has been changed and
        // the call still gives true.
        QList<Song> songs = m_manager.m_songs;
        songs[row - m_manager.m_songs.cbegin()].seguePointSeconds = seconds;
        m_manager.setSongs(std::move(songs));
    }
    m_manager.scheduleMetadataCacheSave();
    m_manager.incrementContentVersion();
    return true;
}

QSet<QUuid> SongEdits::applySeguePoints(const QHash<QUuid, double>& points)
{
    QSet<QUuid> written;
    if (points.isEmpty() || m_manager.m_songs.isEmpty()) {
        return written;
    }
    QList<Song> songs = m_manager.m_songs;
    for (Song& song : songs) {
        const auto point = points.constFind(song.id);
        if (point == points.constEnd()) {
            continue;
        }
        const QString path = song.url.path();
        const auto cached = m_manager.m_metadataCache.constFind(path);
        if (cached == m_manager.m_metadataCache.constEnd()) {
            continue;
        }
        SongCache entry = cached.value();
        // A point that is not finite clears the stored one, and the song still counts as written.
        entry.seguePointSeconds = finiteOrAbsent(point.value());
        song.seguePointSeconds = entry.seguePointSeconds;
        m_manager.setMetadataCacheEntry(path, std::move(entry));
        written.insert(song.id);
    }
    if (written.isEmpty()) {
        return written;
    }
    m_manager.setSongs(std::move(songs));
    m_manager.scheduleMetadataCacheSave();
    m_manager.incrementContentVersion();
    return written;
}

void SongEdits::applyTrackEdits(const TrackLibraryEdits& edits, const QUuid& songID, std::optional<double> analysedDurationSeconds)
{
    const auto row = std::find_if(m_manager.m_songs.cbegin(), m_manager.m_songs.cend(), [&](const Song& song) { return song.id == songID; });
    if (row == m_manager.m_songs.cend()) {
        return;
    }
    QList<Song> songs = m_manager.m_songs;
    Song& song = songs[row - m_manager.m_songs.cbegin()];
    const QString path = song.url.path();
    const auto cached = m_manager.m_metadataCache.constFind(path);
    SongCache entry = cached != m_manager.m_metadataCache.constEnd() ? cached.value() : SongCache::startedFrom(song);

    // With a length of 0 every limit below is 0 too, so both trims and the intro point end up
    // absent.
    const double duration = clampDuration(song, entry, analysedDurationSeconds);
    // The start is settled first and the end gets what remains. In a 10 s file with 4 s and 8 s
    // requested, the start stays 4 and the end is cut to 10 - 4 - 0.15 = 5.85, which leaves 0.15
    // s. A file shorter than 0.15 s gets no trims.
    const double start = std::min(requested(edits.defaultTrimStartSeconds), std::max(duration - kShortestKeptSeconds, 0.0));
    const double end = std::min(std::max(duration - start - kShortestKeptSeconds, 0.0), requested(edits.defaultTrimEndSeconds));
    std::optional<double> intro;
    if (edits.introPointSeconds) {
        // The point may not lie past the end trim, and it is dropped unless it is more than 0.05 s
        // after the start. With the trims 4 and 5.85 of a 10 s file, a request for 9 becomes 4.15
        // and is kept, while one for 4.03 is dropped.
        const double point = std::min(std::max(duration - end, 0.0), requested(*edits.introPointSeconds));
        if (start + kIntroAfterStartSeconds < point) {
            intro = point;
        }
    }

    // The edits are compared with the stored tags, not with the song's texts, which may already
    // show an override.
    entry.titleOverride = overrideIfChanged(edits.title, entry.title);
    entry.artistOverride = overrideIfChanged(edits.artist, entry.artist);
    entry.albumNameOverride = optionalOverrideIfChanged(edits.albumName, entry.albumName);
    entry.genreOverride = optionalOverrideIfChanged(edits.genre, entry.genre);
    // A trim of 0.001 s or less is stored as absent, so the tiny remainder that rounding can leave
    // in the subtractions above does not count as a trim.
    entry.defaultTrimStartSeconds = start > kSmallestTrimSeconds ? std::optional(start) : std::nullopt;
    entry.defaultTrimEndSeconds = end > kSmallestTrimSeconds ? std::optional(end) : std::nullopt;
    entry.introPointSeconds = intro;

    // The song takes its values from the finished entry, so both hold the same; this has to happen
    // before the entry is moved into the cache.
    song.title = entry.effectiveTitle();
    song.artist = entry.effectiveArtist();
    song.albumName = entry.effectiveAlbumName();
    song.genre = entry.effectiveGenre();
    song.defaultTrimStartSeconds = entry.defaultTrimStartSeconds;
    song.defaultTrimEndSeconds = entry.defaultTrimEndSeconds;
    song.introPointSeconds = entry.introPointSeconds;
    m_manager.setMetadataCacheEntry(path, std::move(entry));
    m_manager.setSongs(std::move(songs));
    m_manager.scheduleMetadataCacheSave();
    m_manager.incrementContentVersion();
}

} // namespace kestovane
