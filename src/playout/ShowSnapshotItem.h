#pragma once

#include "analysis/SegueSettings.h"
#include "playout/PlayoutItem.h"
#include "playout/StoredRowFields.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kestovane {

// How a saved show comes into the log.
enum class ShowLoadMode {
    replaceAll,              // playback stops; the log becomes the show
    appendToEnd,             // the show goes after the last row; playback goes on
    replaceQueuedKeepPlayed, // played rows and the row on air stay, the show replaces the rest
};

// The stored form of one log row, as saved shows and saved segues keep it: the row without its
// scheduled time, with its type and status as text, its flags optional, and of its silence scan
// only the audible start, end and length. A plain value without equality of its own; `id` names
// the row it was made from and is not reused when the record becomes a row again.
struct ShowSnapshotItem : StoredRowFields {
    QUuid id;
    std::optional<QString> status;
    SegueSettings segueToNext;
    std::optional<bool> isVoiceTrack;
    std::optional<bool> voiceTrackDuckingEnabled;
    std::optional<bool> stopAfter;

    ShowSnapshotItem() = default;
    // The record of a log row: every flag, the status and both default trims present, the three
    // scan numbers only when the row has a scan. Numbers that could not be stored are left out
    // (a segue's take their defaults), so the record always encodes.
    explicit ShowSnapshotItem(const PlayoutItem& item);

    // Absent optional fields are left out.
    static void encode(JsonWriter& writer, const ShowSnapshotItem& record);
    // "id", "url", "title", "itemType" and "segueToNext" are required. Only a local file URL is
    // accepted; any other URL fails the record, like a value of the wrong kind.
    static ShowSnapshotItem decode(JsonReader& reader);
};

// A new queued row with a new id from a record. "imaging" (exactly) gives an imaging row, any
// other type text a song. With the status kept, "played" stays played and every other status is
// queued: a row saved while it was on air is not on air now, and a row left marked "playing"
// would never be started. The scan comes from the three stored numbers (confidence 1) when they
// describe an audible window, else, for a voice track, from the length its file states, else
// there is none (the engine counts the length of such a voice track in the background, see
// PlayoutEngine::fillVoiceTrackLengths). Missing flags are off, except publishMetadata, which is
// on for "song"; negative default trims become 0.
PlayoutItem makePlayoutItem(const ShowSnapshotItem& record, bool preservingStatus);

// The length a local audio file states in its header, in seconds; none when it cannot be opened
// or states no exact length (only an estimate from its bit rate). Opens the file and decodes its
// first frame on the calling thread, nothing more.
std::optional<double> securityScopedAudioFileDuration(const QUrl& url);

} // namespace kestovane
