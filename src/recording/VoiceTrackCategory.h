#pragma once

#include <QString>
#include <QUuid>

namespace kestovane {

class JsonReader;
class JsonWriter;

// A user category of voice tracks. Tracks name their category by `name`, compared without regard
// to letter case. Equality covers all four fields.
struct VoiceTrackCategory {
    QUuid id = QUuid::createUuid();
    QString name;
    QString colorHex; // read with colorFromHex; the views fall back to purple
    QString iconSymbol; // a symbol name, mapped to a theme icon by the views

    friend bool operator==(const VoiceTrackCategory&, const VoiceTrackCategory&) = default;

    // All four keys, always written and required when read.
    static void encode(JsonWriter& writer, const VoiceTrackCategory& category);
    static VoiceTrackCategory decode(JsonReader& reader);
};

} // namespace kestovane
