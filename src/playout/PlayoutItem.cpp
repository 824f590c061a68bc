/*
 * Builds playout rows from library songs and imaging elements, and turns a row's type and status
 * into text and status text back into a value. Fields a constructor doesn't name take the defaults
 * of the struct, so a new row gets a fresh id and the queued status. The trim and intro point
 * rules sit in two small helpers that the song constructor and makeNumbersSafe() share, which
 * holds both ways of making a row to the same limits. The text functions read the name tables in
 * the header, so a status is written and read by one table.
 */
#include "playout/PlayoutItem.h"

#include "imaging/ImagingItem.h"
#include "library/Song.h"
#include "platform/foundation/JsonConventions.h"

#include <cmath>

namespace kestovane {

namespace {

// The finite test is needed beside the sign test, because positive infinity would pass >= 0.0. For
// example, 1.5 stays 1.5, while -2.0 and an absent value become 0.
double validTrim(std::optional<double> seconds)
{
    return seconds && std::isfinite(*seconds) && *seconds >= 0.0 ? *seconds : 0.0;
}

std::optional<SilenceScanResult> scanFromStoredTrims(const Song& song)
{
    // All three values are needed for a scan; a song that lacks one gets none, rather than one
    // with a guessed edge.
    if (!song.silenceTrimStart || !song.silenceTrimEnd || !song.durationSeconds) {
        return std::nullopt;
    }
    const double start = *song.silenceTrimStart;
    const double end = *song.silenceTrimEnd;
    const double length = *song.durationSeconds;
    // Trims of 0.4 and 180.2 with a length of 181.0 give a scan; equal trims leave no audio
    // between them and give none.
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(length) || !(start < end)
        || !(length > 0.0)) {
        return std::nullopt;
    }
    SilenceScanResult scan;
    scan.audioStartSeconds = start;
    scan.audioEndSeconds = end;
    scan.duration = length;
    scan.confidence = 0.75;
    return scan;
}

} // namespace

PlayoutItem::PlayoutItem(const Song& song)
    : url(song.url)
    , title(song.title)
    , artist(song.artist)
    , albumName(song.albumName)
    , duration(song.duration)
    , albumArt(song.albumArt)
    , albumArtPath(song.albumArtPath)
    , itemType(PlayoutItemType::song)
    , silenceScan(scanFromStoredTrims(song))
    , publishMetadata(true)
    , defaultTrimStartSeconds(validTrim(song.defaultTrimStartSeconds))
    , defaultTrimEndSeconds(validTrim(song.defaultTrimEndSeconds))
    , introPointSeconds(finiteOrAbsent(song.introPointSeconds))
{
}

PlayoutItem::PlayoutItem(const ImagingItem& imagingItem)
    : url(imagingItem.url)
    , title(imagingItem.title)
    , duration(imagingItem.duration)
    , itemType(PlayoutItemType::imaging)
    , publishMetadata(imagingItem.publishMetadata)
{
    if (!imagingItem.publishMetadata) {
        artist = displayName(imagingItem.type);
    }
}

void PlayoutItem::makeNumbersSafe()
{
    segueToNext = segueToNext.withFiniteValues();
    // One bad number drops the whole scan, whereas the segue above is repaired value by value.
    if (silenceScan && !silenceScan->hasFiniteValues()) {
        silenceScan.reset();
    }
    defaultTrimStartSeconds = validTrim(defaultTrimStartSeconds);
    defaultTrimEndSeconds = validTrim(defaultTrimEndSeconds);
    introPointSeconds = finiteOrAbsent(introPointSeconds);
}

QString playoutItemTypeText(PlayoutItem::PlayoutItemType type)
{
    return QString::fromLatin1(enumName(kPlayoutItemTypeNames, type));
}

std::optional<double> finiteOrAbsent(std::optional<double> seconds)
{
    return seconds && std::isfinite(*seconds) ? seconds : std::nullopt;
}

QString playoutStatusText(PlayoutItem::PlayoutStatus status)
{
    return QString::fromLatin1(enumName(kPlayoutStatusNames, status));
}

// Text that matches no table entry gives an empty optional.
std::optional<PlayoutItem::PlayoutStatus> playoutStatusFromText(QStringView text)
{
    return enumFromName(kPlayoutStatusNames, text);
}

} // namespace kestovane
