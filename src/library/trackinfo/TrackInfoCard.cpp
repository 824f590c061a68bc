/*
 * Decides the texts and links of the track information sheet from a song and its lookup result.
 * makeTrackInfoCard takes the heading from the catalog record when there is one and from the song
 * otherwise, then joins the catalog facts and the local facts into one list. The helpers are pure
 * functions of their arguments, so the same input gives the same card.
 */
#include "library/trackinfo/TrackInfoCard.h"

namespace kestovane::TrackInfoService {
namespace {

const QString kUnknownCardValue = QStringLiteral("Unknown");

QString orUnknown(const QString& text)
{
    return text.isEmpty() ? kUnknownCardValue : text;
}

std::optional<QUrl> secureAddress(const std::optional<QUrl>& url)
{
    if (url && url->scheme() == QStringLiteral("https") && !url->host().isEmpty()) {
        return url;
    }
    return std::nullopt;
}

QList<QPair<QString, QString>> catalogFacts(const Song& song, const std::optional<TrackCatalogInfo>& catalog)
{
    // Both branches return the same six labels in the same order, so the tiles keep their places
    // whether or not a match was found. Without a match, only the genre can come from the song.
    if (!catalog) {
        return {
            {QStringLiteral("Catalog Genre"), song.genre.value_or(kUnknownCardValue)},
            {QStringLiteral("Release"), kUnknownCardValue},
            {QStringLiteral("Track Position"), kUnknownCardValue},
            {QStringLiteral("Album Tracks"), kUnknownCardValue},
            {QStringLiteral("Country"), kUnknownCardValue},
            {QStringLiteral("Explicit"), kUnknownCardValue},
        };
    }
    return {
        {QStringLiteral("Catalog Genre"), catalog->genre},
        {QStringLiteral("Release"), catalog->releaseDate},
        {QStringLiteral("Track Position"), trackPositionText(*catalog)},
        {QStringLiteral("Album Tracks"), catalog->trackCount ? QString::number(*catalog->trackCount) : kUnknownCardValue},
        {QStringLiteral("Country"), catalog->country},
        {QStringLiteral("Explicit"), explicitText(catalog->explicitness)},
    };
}

} // namespace

QString trackInfoSubtitle(const Song& song)
{
    return song.artist.isEmpty() ? song.title : song.title + QStringLiteral(" / ") + song.artist;
}

QString trackPositionText(const TrackCatalogInfo& catalog)
{
    if (!catalog.trackNumber) {
        return kUnknownCardValue;
    }
    const QString track = QStringLiteral("Track ") + QString::number(*catalog.trackNumber);
    // The disc is named only when its number is known and the set has at least two: disc 1 of 1
    // with track 7 reads "Track 7".
    if (catalog.discNumber && catalog.discCount && *catalog.discCount >= 2) {
        return QStringLiteral("Disc ") + QString::number(*catalog.discNumber) + QStringLiteral(", ") + track;
    }
    return track;
}

QString explicitText(const std::optional<QString>& explicitness)
{
    // An empty optional is unequal to any text, so an absent value falls through to "Unknown".
    if (explicitness == QStringLiteral("explicit")) {
        return QStringLiteral("Yes");
    }
    if (explicitness == QStringLiteral("cleaned")) {
        return QStringLiteral("Clean");
    }
    if (explicitness == QStringLiteral("notExplicit")) {
        return QStringLiteral("No");
    }
    return kUnknownCardValue;
}

TrackInfoCard makeTrackInfoCard(const Song& song, const TrackInfoResult& result)
{
    const std::optional<TrackCatalogInfo>& catalog = result.catalog;
    TrackInfoCard card;
    // The three heading texts switch together: with a match, the song's own title, artist and
    // album are not consulted.
    card.title = catalog ? catalog->title : song.title;
    card.artist = catalog ? catalog->artist : song.artist;
    card.album = catalog ? catalog->album : song.albumName.value_or(QStringLiteral("Unknown Album"));
    card.badges = {catalog ? QStringLiteral("CATALOG MATCH") : QStringLiteral("LOCAL ONLY"),
        result.lyrics ? QStringLiteral("LYRICS") : QStringLiteral("NO LYRICS MATCH"), result.local.durationLabel};
    card.facts = catalogFacts(song, catalog);
    const LocalTrackStats& local = result.local;
    // Appended after the six catalog facts, which completes the list of twelve.
    card.facts += QList<QPair<QString, QString>>{
        {QStringLiteral("Local Bitrate"), local.bitrateLabel},
        {QStringLiteral("Sample Rate"), local.sampleRateLabel},
        {QStringLiteral("Channels"), local.channelLabel},
        {QStringLiteral("File Size"), local.fileSizeLabel},
        {QStringLiteral("Format"), local.formatLabel},
        {QStringLiteral("Segue Point"), local.seguePointLabel},
    };
    // Must run after both groups are in. Catalog texts and the song's genre can be present but
    // empty, and this pass keeps such tiles from showing blank.
    for (auto& fact : card.facts) {
        fact.second = orUnknown(fact.second);
    }
    if (result.lyrics) {
        card.lyrics = result.lyrics->plainLyrics.trimmed();
        card.lyricsSource = result.lyrics->source;
    }
    // Without a match the three addresses stay unset. A match can still leave the page or the
    // preview unset when secureAddress refuses it.
    if (catalog) {
        card.catalogPage = secureAddress(catalog->trackURL);
        card.previewAudio = secureAddress(catalog->previewURL);
        card.artwork = catalog->artworkURL;
    }
    return card;
}

} // namespace kestovane::TrackInfoService
