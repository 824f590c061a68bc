#pragma once

#include "library/charts/SpotifyPlaylistRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// Reading a public playlist: the playlist id in a pasted link, the product's web-service answer,
// the playlist page's "initialState" document and the embed page's "__NEXT_DATA__" document, and
// the merge of the two page results. Pure; any thread. Every failure gives nothing; entries that
// lack a required key are skipped.
namespace kestovane {

inline constexpr char kDefaultPlaylistTitle[] = "Spotify Playlist";
// The most rows one playlist answer gives: the first ones, in order. The record's track count
// still tells how many the playlist holds, so the view can say the list was cut.
inline constexpr qsizetype kMostPlaylistRows = 1000;
// Titles, artists and album names of rows and the playlist's title are cut at this length as they
// are read (see MusicChartTrack::kLongestText); an entry id longer than kLongestPlaylistEntryID
// names no row. So an answer at its size cap keeps a playlist of ordinary size.
inline constexpr qsizetype kLongestPlaylistText = MusicChartTrack::kLongestText;
inline constexpr qsizetype kLongestPlaylistEntryID = 200;

// The playlist id in a link: "spotify:playlist:<id>" anywhere, else "<music service host>/playlist/
// <id>" anywhere, else the whole trimmed text when it is a bare id of at least 16 letters and
// digits. An id ends at the first character that is not an ASCII letter or digit.
std::optional<QString> spotifyPlaylistID(const QString& link);

// The web service's answer, which must hold a "playlist" object and a "tracks" array of objects
// with at least one usable entry. `now` stands in for a missing or unreadable "fetchedAt".
std::optional<SpotifyPlaylistFetchResult> parseWebServicePlaylist(const QByteArray& body, const QString& id,
    const QUrl& pageURL, const QDateTime& now);

// An ISO 8601 internet date-time (date, time, zone), with or without fractional seconds.
std::optional<QDateTime> internetDateTime(const QString& text);

std::optional<SpotifyPlaylistFetchResult> parseInitialStatePlaylist(const QString& page, const QString& id,
    const QUrl& pageURL, const QDateTime& now);
std::optional<SpotifyPlaylistFetchResult> parseNextDataPlaylist(const QString& page, const QString& id,
    const QUrl& pageURL, const QDateTime& now);

// The better of the playlist page's result (`fromPage`) and the embed page's (`fromEmbed`): the
// one with more rows (the page's on a tie), its rows filled in from the other's rows of the same
// id, with the page's title and cover and the largest track count. Nothing when both are absent.
std::optional<SpotifyPlaylistFetchResult> mergedPlaylistResult(const std::optional<SpotifyPlaylistFetchResult>& fromPage,
    const std::optional<SpotifyPlaylistFetchResult>& fromEmbed);

} // namespace kestovane
