#pragma once

#include "analysis/SegueSettings.h"
#include "playout/StoredRowFields.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace kestovane {

// One row of the saved log, as it stands in "playoutLog.json" and its safety snapshot. Not
// stored: the projected start time, and of the silence scan its confidence, fade-out start and
// transition profile.
struct PersistedItem : StoredRowFields {
    QUuid id;
    QString status; // "queued", "playing" or "played"
    SegueSettings segueToNext;
    std::optional<bool> isVoiceTrack;
    std::optional<bool> voiceTrackDuckingEnabled;
    std::optional<bool> stopAfter;

    PersistedItem() = default;

    friend bool operator==(const PersistedItem&, const PersistedItem&) = default;
    // The four flags and both default trims are always present; the three silence trims are
    // present exactly when the item has a scan. Cheap: text and bytes are shared, not copied.
    explicit PersistedItem(const PlayoutItem& item);

    // The row it describes. A row saved while playing comes back queued (only "played" stays);
    // an absent publishMetadata means on for a song and off for imaging; negative default trims
    // become 0; the scan comes back (with confidence 1) only when start < end and the length is
    // above 0.
    PlayoutItem toPlayoutItem() const;

    // Absent values are left out.
    static void encode(JsonWriter& writer, const PersistedItem& record);
    // "id", "url", "title", "itemType", "status" and "segueToNext" are required.
    static PersistedItem decode(JsonReader& reader);
};

} // namespace kestovane
