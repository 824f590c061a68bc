#pragma once

#include "playout/PlayHistoryEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kestovane {

// One artist of the statistics with the number of songs played under that name.
struct ArtistPlayCount {
    QString name;
    int count = 0;

    friend bool operator==(const ArtistPlayCount&, const ArtistPlayCount&) = default;
};

// One title of the statistics (whatever the artist) with the number of plays.
struct SongPlayCount {
    QString title;
    int count = 0;

    friend bool operator==(const SongPlayCount&, const SongPlayCount&) = default;
};

// Plays recorded in one hour of the day, 0 to 23.
struct HourlyPlayCount {
    int hour = 0;
    int count = 0;

    friend bool operator==(const HourlyPlayCount&, const HourlyPlayCount&) = default;
};

// One row of the latest plays: a copy of a history entry under a fresh id, so that the rows of two
// snapshots never compare equal and a list view can tell them apart.
struct RecentPlayedItem {
    QUuid id;
    QDateTime date;
    std::optional<QUrl> url;
    QString title;
    std::optional<QString> artist;
    std::optional<QString> albumName;
    std::optional<QByteArray> albumArt;
    std::optional<QString> albumArtPath;
    QString itemType;
    bool isVoiceTrack = false;

    friend bool operator==(const RecentPlayedItem&, const RecentPlayedItem&) = default;
};

// What the station has played, computed from the play history (at most its last 500 entries).
// A plain value that holds no reference to the engine.
//
// Artist and title keys are the texts trimmed of white space at both ends (an absent or blank
// artist is "Unknown"), compared after canonical composition (NFC) and case-sensitively; the
// names and titles given out are those composed keys. Ties go to the key that comes first in
// code-point order ("Zed" before "abba").
struct PlaybackStatisticsSnapshot {
    int totalItemsPlayed = 0;
    int totalSongsPlayed = 0;
    int totalImagingPlayed = 0;
    int uniqueArtistsPlayed = 0;
    int uniqueSongsPlayed = 0;
    double songShare = 0;    // 0 to 1
    double imagingShare = 0; // 0 to 1
    std::optional<QString> longestSongTitle; // as stored, untrimmed
    std::optional<QString> busiestHourLabel; // "14:00-15:00"
    std::optional<ArtistPlayCount> recentArtistChampion; // among the songs of the last 25 entries
    std::optional<ArtistPlayCount> mostPlayedArtist;
    std::optional<SongPlayCount> mostPlayedSong;
    QList<ArtistPlayCount> topArtists; // at most six, most played first
    QList<SongPlayCount> topSongs;     // at most six, most played first
    QList<HourlyPlayCount> hourlyActivity; // always 24, hours 0 to 23 in order
    QList<RecentPlayedItem> recentItems;   // newest first

    friend bool operator==(const PlaybackStatisticsSnapshot&, const PlaybackStatisticsSnapshot&) = default;

    // No plays: every count and share 0, nothing absent filled in, 24 empty hours.
    static const PlaybackStatisticsSnapshot& empty();

    // The statistics of `history` (oldest entry first) with the newest max(recentLimit, 1)
    // entries as recent items. Hours are those of the local time zone. Pure; any thread.
    static PlaybackStatisticsSnapshot compute(const QList<PlayHistoryEntry>& history, int recentLimit);
};

} // namespace kestovane
