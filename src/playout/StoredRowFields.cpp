/*
 * Copies the values that all stored row forms share between a log row and its record. The plain
 * constructor takes them as they stand, storable() builds on it and replaces numbers that are not
 * finite, and playoutItem() goes the other way, filling in defaults. The scan is not restored
 * there: a record asks for it through storedScan() with a confidence of its own.
 */
#include "playout/StoredRowFields.h"

#include "playout/LocalFileUrl.h"

#include <cmath>

namespace kestovane {

StoredRowFields::StoredRowFields(const PlayoutItem& item)
    : url(item.url)
    , title(item.title)
    , artist(item.artist)
    , albumName(item.albumName)
    , duration(item.duration)
    , albumArt(item.albumArt)
    , albumArtPath(item.albumArtPath)
    , itemType(playoutItemTypeText(item.itemType))
    , publishMetadata(item.publishMetadata)
    , defaultTrimStartSeconds(item.defaultTrimStartSeconds)
    , defaultTrimEndSeconds(item.defaultTrimEndSeconds)
    , introPointSeconds(item.introPointSeconds)
{
    if (item.silenceScan) {
        silenceTrimStart = item.silenceScan->audioStartSeconds;
        silenceTrimEnd = item.silenceScan->audioEndSeconds;
        silenceTrimDuration = item.silenceScan->duration;
    }
}

StoredRowFields StoredRowFields::storable(const PlayoutItem& item)
{
    const auto finiteOrZero = [](double seconds) { return std::isfinite(seconds) ? seconds : 0.0; };
    // Starts from the plain copy, so only the fields that can hold such numbers need handling
    // below.
    StoredRowFields row(item);
    row.defaultTrimStartSeconds = finiteOrZero(item.defaultTrimStartSeconds);
    row.defaultTrimEndSeconds = finiteOrZero(item.defaultTrimEndSeconds);
    row.introPointSeconds = finiteOrAbsent(item.introPointSeconds);
    // The three numbers go together: a scan from 0.5 to infinity loses its start as well, because
    // a partial window could not be read back as a scan.
    if (item.silenceScan && !item.silenceScan->hasFiniteValues()) {
        row.silenceTrimStart.reset();
        row.silenceTrimEnd.reset();
        row.silenceTrimDuration.reset();
    }
    return row;
}

PlayoutItem StoredRowFields::playoutItem(PlayoutItem::PlayoutItemType type, bool publishByDefault) const
{
    PlayoutItem item;
    item.url = url;
    item.title = title;
    item.artist = artist;
    item.albumName = albumName;
    item.duration = duration;
    item.albumArt = albumArt;
    item.albumArtPath = albumArtPath;
    item.itemType = type;
    // A stored false is kept; the default applies only when the flag is absent.
    item.publishMetadata = publishMetadata.value_or(publishByDefault);
    item.defaultTrimStartSeconds = defaultTrimStartSeconds.value_or(0.0);
    item.defaultTrimEndSeconds = defaultTrimEndSeconds.value_or(0.0);
    item.introPointSeconds = introPointSeconds;
    // Covers only what is set here, so a record that adds a segue or scan afterwards has to call
    // it again.
    item.makeNumbersSafe();
    return item;
}

std::optional<SilenceScanResult> StoredRowFields::storedScan(double confidence) const
{
    return SilenceScanResult::fromTrimWindow(silenceTrimStart, silenceTrimEnd, silenceTrimDuration, confidence);
}

void StoredRowFields::writeUrl(JsonWriter& writer, const QUrl& url)
{
    writer.set("url", url);
}

QUrl StoredRowFields::readLocalFileUrl(JsonReader& reader)
{
    return requiredLocalFileUrl(reader, "url");
}

} // namespace kestovane
