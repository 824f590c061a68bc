#pragma once

#include "shows/AutomationSpotifyTrack.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestovane {

// Reading a public playlist page: which page a link stands for, the data block in the page and
// the track list in that data. Pure functions; the download is PlaylistPageImporter's.
namespace PlaylistPageReading {

// Deeper levels of the page data are not searched for a track list.
inline constexpr int kMaxSearchDepth = 64;

// The playlist ID a link names: the whole trimmed text when it is a bare ID, else the first piece
// after "/embed/playlist/" or "/playlist/" (cut at "?" and "/"), when that piece is an ID. An ID
// is at least 16 ASCII letters and digits. The link's own scheme, host and query are never used.
std::optional<QString> playlistID(const QString& link);

// The embed page of the link's playlist under `base` ("/embed/playlist/" and the ID, no query);
// nothing when the link names no ID.
std::optional<QUrl> embedPlaylistURL(const QString& link, const QUrl& base);

// The address under which playlist pages are fetched: the configured page address when it is an
// https address (or http on the loopback, for tests), else the built-in one.
QUrl playlistPageBase();

// The text of the page's "__NEXT_DATA__" block with its three entities decoded; nothing without
// the block's start or end.
std::optional<QString> extractNextData(const QString& page);

// The tracks of the first usable "trackList" array, depth first, at most kMaxSearchDepth levels
// down; empty when there is none.
QList<AutomationSpotifyTrack> findTrackList(const QJsonValue& value, int depth = 0);

// A track from an entry with non-empty "title" and "subtitle" texts.
std::optional<AutomationSpotifyTrack> trackFromEntry(const QJsonObject& entry);

// The tracks of a whole page body: UTF-8, the data block, a JSON object, its track list. Empty
// for every failure.
QList<AutomationSpotifyTrack> tracksFromPage(const QByteArray& body);

} // namespace PlaylistPageReading

} // namespace kestovane
