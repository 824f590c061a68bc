#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace kestovane {

// One result of the public catalog search, as the service sends it.
struct ITunesTrack {
    QString trackName;
    QString artistName;
    std::optional<QString> collectionName;
    std::optional<QString> primaryGenreName;
    std::optional<QString> country;
    std::optional<QString> releaseDate;
    std::optional<qint64> trackTimeMillis;
    std::optional<int> trackNumber;
    std::optional<int> trackCount;
    std::optional<int> discNumber;
    std::optional<int> discCount;
    std::optional<QString> trackExplicitness;
    std::optional<QString> artworkUrl100;
    std::optional<QString> previewUrl;
    std::optional<QString> trackViewUrl;
};

// The "results" of a search answer, or the text of why the answer is not one: every result needs
// a "trackName" and an "artistName"; a field present with the wrong type spoils the answer too.
std::variant<QList<ITunesTrack>, QString> decodeITunesSearchResponse(const QByteArray& body);

// What the catalog knows of one song, ready to show. Addresses are only those that read as
// addresses; the sheet decides which of them it offers to open.
struct TrackCatalogInfo {
    QString title;
    QString artist;
    QString album;
    QString genre;
    QString country;
    QString releaseDate;
    qint64 durationMS = 0;
    std::optional<int> trackNumber;
    std::optional<int> trackCount;
    std::optional<int> discNumber;
    std::optional<int> discCount;
    std::optional<QString> explicitness;
    std::optional<QUrl> artworkURL;
    std::optional<QUrl> previewURL;
    std::optional<QUrl> trackURL;
};

namespace TrackInfoService {

// Fills the record: "Unknown Album" and "Unknown" for absent texts, the date part of the release
// date, the 600-pixel artwork in place of the 100-pixel one.
TrackCatalogInfo makeCatalogInfo(const ITunesTrack& result);

} // namespace TrackInfoService

} // namespace kestovane
