#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// One pad of the hotspot wall: its title and colour, the clip on it (a local file and the tags of
// the library item dropped there), and how the clip plays: volume, trims, fades and what the
// pad's secondary action does. The record limits nothing; HotspotManager limits what it applies.
struct HotspotSlot {
    enum class SecondaryAction { stop, fadeOut };

    QUuid id = QUuid::createUuid();
    QString title;
    QString colorHex;
    std::optional<QUrl> url;
    std::optional<QString> itemTitle;
    std::optional<QString> itemArtist;
    std::optional<QString> itemType;
    double volume = 100; // percent
    double trimStart = 0; // seconds from the start of the file
    double trimEnd = 0; // seconds cut off the end of the file
    double fadeOutSeconds = 1.5;
    bool endFadeEnabled = false;
    double endFadeSeconds = 1.0;
    SecondaryAction secondaryAction = SecondaryAction::fadeOut;

    bool hasAudio() const { return url.has_value(); }
    // volume / 100 limited to 0...1; a volume that is not a number plays at full gain.
    float gain() const;

    // The twelve pad colours, in palette order.
    static const QStringList& palette();
    // The pad of wall position `position` (1 for the first) as a new wall holds it.
    static HotspotSlot makeDefault(int position);
    static QString defaultTitle(int position);

    static QString stored(SecondaryAction action);
    static std::optional<SecondaryAction> secondaryActionFromStored(const QString& text);
    // "Stop" or "Fade Out".
    static QString label(SecondaryAction action);

    // Keys absent from the record are left out ("url" and the item tags when there is no clip).
    static void encode(JsonWriter& writer, const HotspotSlot& slot);
    // "title" and "colorHex" are required; a missing "id" makes a new one; a value of the wrong
    // kind or an unknown secondary action fails the record.
    static HotspotSlot decode(JsonReader& reader);

    bool operator==(const HotspotSlot& other) const = default;
};

} // namespace kestovane
