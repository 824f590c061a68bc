#pragma once

#include "library/Song.h"
#include "library/trackinfo/TrackInfoError.h"
#include "platform/foundation/Cancellation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The lyrics of one library song from two public services: LRCLIB first, then the fallback
// service, for each of a few cleaned forms of the artist and the title, one request at a time.
namespace kestovane::TrackInfoService {

inline constexpr double kLyricsTimeoutSeconds = 12;

struct TrackLyrics {
    // Trimmed, never empty.
    QString plainLyrics;
    // "LRCLIB", "LRCLIB synced" or the fallback service's label.
    QString source;
};

struct LyricsQuery {
    QString artist;
    QString title;
    friend bool operator==(const LyricsQuery&, const LyricsQuery&) = default;
};

using LyricsCompletion = std::function<void(const TrackInfoAnswer<TrackLyrics>&)>;

// Tries every query pair, LRCLIB then the fallback for each, and answers with the first lyrics
// found; `noLyricsMatch` when none is. Each request ends after kLyricsTimeoutSeconds on the Clock.
void lookupLyrics(const Song& song, LyricsCompletion completion, const CancellationPtr& cancellation);

// LRCLIB's "/api/get" with "track_name", "artist_name", the song's album and rounded length.
void fetchLRCLIBLyrics(const Song& song, const QString& artist, const QString& title, LyricsCompletion completion,
    const CancellationPtr& cancellation);

// The fallback service's "/v1/<artist>/<title>", each one escaped path segment.
void fetchFallbackLyrics(const QString& artist, const QString& title, LyricsCompletion completion,
    const CancellationPtr& cancellation);

// The pairs of artist and title variants, artists outermost, without pairs that match an earlier
// one; none for a blank artist or title.
QList<LyricsQuery> lyricsQueries(const Song& song);

// The text as given, without bracketed remarks, without a featured artist, and before " - ";
// blank and repeated (by match text) forms left out.
QStringList queryVariants(const QString& text);

// Time-tagged lyrics as plain text: the time tags at the start of each line removed.
QString stripLRCTimestamps(const QString& text);

} // namespace kestovane::TrackInfoService
