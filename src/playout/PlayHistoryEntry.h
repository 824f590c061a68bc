#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// One entry of the play history: an item that finished, was skipped or was faded out, recorded
// at that moment. Equality covers all nine fields.
struct PlayHistoryEntry {
    QDateTime date;
    std::optional<QUrl> url; // absent only in stored entries that lack it
    QString title;
    std::optional<QString> artist;
    std::optional<QString> albumName;
    std::optional<QByteArray> albumArt;
    std::optional<QString> albumArtPath;
    QString itemType; // "song" or "imaging" when recorded; any text when read
    // True for a voice take (recorded as "imaging", as before); absent for every other entry and
    // in files written before takes were told apart, which read as before.
    std::optional<bool> isVoiceTrack;

    friend bool operator==(const PlayHistoryEntry&, const PlayHistoryEntry&) = default;

    // Absent optional fields are left out.
    static void encode(JsonWriter& writer, const PlayHistoryEntry& entry);
    // "date", "title" and "itemType" are required; "itemType" is read as stored.
    static PlayHistoryEntry decode(JsonReader& reader);
};

// What the clock automation's separation rules need of one recent song of the play history.
struct AutomationRuleHistoryEntry {
    QDateTime date;
    QString title;
    std::optional<QString> artist;

    friend bool operator==(const AutomationRuleHistoryEntry&, const AutomationRuleHistoryEntry&) = default;
};

} // namespace kestovane
