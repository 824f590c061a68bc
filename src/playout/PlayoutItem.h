#pragma once

#include "analysis/SegueSettings.h"
#include "analysis/SilenceScanResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <optional>
#include <utility>

namespace kestovane {

struct ImagingItem;
struct Song;

// One row of the playout log: a song, an imaging element or a recorded voice track, with what the
// engine needs to place it on the clock, segue out of it and publish it.
//
// Items are plain values; the log holds its own copies. Two items are the same row exactly when
// their ids are equal, whatever their other fields hold, so an item whose status or segue was
// edited still equals its earlier copy.
//
// The fields marked "fixed" are set when the item is made and never changed afterwards; an edit
// that must change one builds a new item that keeps the id.
struct PlayoutItem {
    enum class PlayoutItemType { song, imaging };
    enum class PlayoutStatus { queued, playing, played };

    QUuid id = QUuid::createUuid();        // fixed; a new random id for every new row
    QUrl url;                              // fixed; the file that plays
    QString title;                         // fixed
    std::optional<QString> artist;         // fixed
    std::optional<QString> albumName;      // fixed
    std::optional<QString> duration;       // fixed; display text such as "3:07"
    std::optional<QByteArray> albumArt;
    std::optional<QString> albumArtPath;
    PlayoutItemType itemType = PlayoutItemType::song; // fixed
    std::optional<QDateTime> scheduledTime; // projected wall-clock start; absent until computed
    PlayoutStatus status = PlayoutStatus::queued;
    SegueSettings segueToNext;             // how this item hands over to the next one
    std::optional<SilenceScanResult> silenceScan;
    bool isVoiceTrack = false;
    bool voiceTrackDuckingEnabled = false;
    bool stopAfter = false;                // playback halts after this item
    bool publishMetadata = false;
    double defaultTrimStartSeconds = 0;    // never negative
    double defaultTrimEndSeconds = 0;      // never negative
    std::optional<double> introPointSeconds;

    // A new, empty song row with a fresh id.
    PlayoutItem() = default;

    // A new song row. A scan is built from the song's stored silence trims (confidence 0.75) only
    // when start < end and the length is above 0, all finite; default trims that are absent,
    // negative or not finite become 0, and an intro point that is not finite is left out.
    explicit PlayoutItem(const Song& song);

    // A new imaging row. When the element does not publish metadata its artist is the display
    // name of its type; when it does, the row has no artist.
    explicit PlayoutItem(const ImagingItem& imagingItem);

    // Numbers that could not be stored made safe, for a row built field by field: a segue's
    // non-finite numbers take their defaults, trims that are negative or not finite become 0, a
    // non-finite intro point is left out, and a scan with a non-finite number is dropped.
    void makeNumbersSafe();

    bool isImaging() const { return itemType == PlayoutItemType::imaging; }
    bool isSong() const { return itemType == PlayoutItemType::song; }

    friend bool operator==(const PlayoutItem& a, const PlayoutItem& b) { return a.id == b.id; }
};

inline size_t qHash(const PlayoutItem& item, size_t seed = 0) noexcept
{
    return qHash(item.id, seed);
}

inline constexpr std::array<std::pair<PlayoutItem::PlayoutItemType, const char*>, 2> kPlayoutItemTypeNames{{
    {PlayoutItem::PlayoutItemType::song, "song"},
    {PlayoutItem::PlayoutItemType::imaging, "imaging"},
}};

inline constexpr std::array<std::pair<PlayoutItem::PlayoutStatus, const char*>, 3> kPlayoutStatusNames{{
    {PlayoutItem::PlayoutStatus::queued, "queued"},
    {PlayoutItem::PlayoutStatus::playing, "playing"},
    {PlayoutItem::PlayoutStatus::played, "played"},
}};

// "song" or "imaging".
QString playoutItemTypeText(PlayoutItem::PlayoutItemType type);
// "queued", "playing" or "played".
QString playoutStatusText(PlayoutItem::PlayoutStatus status);
// A stored or given time kept only while it is a finite number.
std::optional<double> finiteOrAbsent(std::optional<double> seconds);
// Exact, case-sensitive: "Played" is no status. Each reader decides what no status means.
std::optional<PlayoutItem::PlayoutStatus> playoutStatusFromText(QStringView text);

} // namespace kestovane
