#pragma once

#include "library/Song.h"
#include "library/trackinfo/TrackInfoLookup.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// What the track information sheet shows for a song and a lookup result, decided apart from the
// widgets so it can be checked without a screen.
namespace kestovane {

struct TrackInfoCard {
    QString title;
    QString artist;
    QString album;
    // "CATALOG MATCH" or "LOCAL ONLY", "LYRICS" or "NO LYRICS MATCH", and the local length.
    QList<QString> badges;
    // The twelve tiles: label as written (shown in upper case) and value, never empty.
    QList<QPair<QString, QString>> facts;
    std::optional<QString> lyrics;
    QString lyricsSource;
    // Only https addresses are offered to open.
    std::optional<QUrl> catalogPage;
    std::optional<QUrl> previewAudio;
    std::optional<QUrl> artwork;
};

namespace TrackInfoService {

TrackInfoCard makeTrackInfoCard(const Song& song, const TrackInfoResult& result);

// The line under the sheet's title: the song's title, then " / " and its artist when it has one.
QString trackInfoSubtitle(const Song& song);

// "Disc 2, Track 7" on a set of two or more discs, else "Track 7"; "Unknown" without a number.
QString trackPositionText(const TrackCatalogInfo& catalog);

// "explicit", "cleaned" and "notExplicit" (exactly) read "Yes", "Clean" and "No"; anything else
// "Unknown".
QString explicitText(const std::optional<QString>& explicitness);

} // namespace TrackInfoService

} // namespace kestovane
