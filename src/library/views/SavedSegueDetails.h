#pragma once

#include "playout/SavedSegueRecord.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestovane {

// The texts and marks of a saved segue's card. Pure; main thread only (the colours come from the
// colour table).
namespace SavedSegueDetails {

// The length a voice-track item's audio file plays, when known (see VoiceTrackLengthCache).
using VoiceTrackLength = std::function<std::optional<double>(const QUrl& url)>;

// An item's known length: its positive audible length, else (voice tracks) its file's positive
// length, else its "m:ss" text whatever its value; none when none of these gives one.
std::optional<double> knownLength(const ShowSnapshotItem& item, const VoiceTrackLength& voiceTrackLength);
// "m:ss" of the items' known lengths (minutes are never folded into hours), "--:--" when no item
// has one or the sum is not above 0 or cannot be shown. An item's length is its positive audible
// length, else (voice tracks) its file's positive length, else its "m:ss" text.
QString totalDurationText(const SavedSegueRecord& record, const VoiceTrackLength& voiceTrackLength);
// "N item(s)", the total length, then, with items, "Overlay", "Ducking", "No metadata" and "VT"
// where they apply.
QStringList detailTags(const SavedSegueRecord& record, const VoiceTrackLength& voiceTrackLength);
// Seconds of a "m:ss" text: exactly two numbers between the colons; none otherwise.
std::optional<double> minutesAndSecondsText(const QString& text);

// "mic.fill" for a voice track, "waveform" for imaging, else "music.note".
QString itemKindSymbol(const ShowSnapshotItem& item);
// Purple for a voice track, green over an overlay segue, orange for imaging, else blue.
QColor itemKindColor(const ShowSnapshotItem& item);
// "saved-<record id>-<index>": the thumbnail cache key of the record's item.
QString thumbnailCacheKey(const SavedSegueRecord& record, int index);

} // namespace SavedSegueDetails

} // namespace kestovane
