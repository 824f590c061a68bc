#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace kestovane {

class JsonReader;
class JsonWriter;

// A music folder the operator made; songs are filed in it by its name.
struct MusicCustomBucket {
    QUuid id = QUuid::createUuid();
    QString name;
    QString colorHex;
    QString iconSymbol = QStringLiteral("folder.fill");

    // All four fields, texts compared as Unicode text (canonically equivalent texts are equal).
    friend bool operator==(const MusicCustomBucket& a, const MusicCustomBucket& b);

    // All four keys are written.
    static void encode(JsonWriter& writer, const MusicCustomBucket& bucket);
    // "id", "name" and "colorHex" are required; a missing or null "iconSymbol" is "folder.fill".
    static MusicCustomBucket decode(JsonReader& reader);
};

size_t qHash(const MusicCustomBucket& bucket, size_t seed = 0) noexcept;

} // namespace kestovane
