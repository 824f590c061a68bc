#pragma once

#include "analysis/SegueSettings.h"
#include "playout/PlayoutItem.h"
#include "playout/StoredRowFields.h"

#include <QByteArray>

#include <memory>
#include <optional>

class QMimeData;

namespace kestovane {

// The record a library view puts on a drag for one song, imaging element or voice track, and the
// log (or a hotspot pad) turns back into a row. It travels as compact JSON text under the
// "text/plain" type, so the log tells it from its other payloads by decoding; it has no "kind".
struct PlayoutDragPayload : StoredRowFields {
    std::optional<SegueSettings> segueToNext;
    // Written (true) only for a voice-track row, so that the dropped row follows later trim edits
    // of its take as a row sent with "Add to Log" does.
    std::optional<bool> isVoiceTrack;

    // Absent optional fields are left out.
    static void encode(JsonWriter& writer, const PlayoutDragPayload& payload);
    // "url", "title" and "itemType" are required, and the URL must name a local file; a value of
    // the wrong kind anywhere fails the payload.
    static PlayoutDragPayload decode(JsonReader& reader);

    // The JSON text, or empty data when the payload cannot be written (a number that is not
    // finite), which no receiver decodes.
    QByteArray toJson() const;
    // None for anything that is not a JSON object of this record.
    static std::optional<PlayoutDragPayload> fromJson(const QByteArray& json);
};

// The payload of a row: its file, texts, artwork, type, publish flag, segue, default trims and
// intro point, the three numbers of its scan when it has one, and whether it is a voice track. The
// id, schedule, status and the ducking and stop flags stay behind.
PlayoutDragPayload makeDragPayload(const PlayoutItem& item);

// A new queued row from a payload (a voice-track row when the payload says so, without ducking);
// none unless its type is exactly "song" or "imaging". The scan
// is rebuilt (confidence 0.75) only when start < end and the length is above 0; publishing
// defaults to on for songs and off for imaging; negative default trims become 0.
std::optional<PlayoutItem> makePlayoutItem(const PlayoutDragPayload& payload);

// Drag transport: the JSON bytes as "text/plain" data, and the same bytes read back from a drop
// (empty when the drop carries no plain text).
std::unique_ptr<QMimeData> makeDragMimeData(const QByteArray& json);
QByteArray dragPayloadData(const QMimeData& mimeData);

} // namespace kestovane
