#pragma once

#include "imaging/ImagingType.h"

#include <QHashFunctions>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// One audio file of the imaging library: a sweeper, a jingle, a promo, a music bed and the like.
// Identified by `id`.
struct ImagingItem {
    QUuid id = QUuid::createUuid();
    QUrl url;
    QString title;
    std::optional<QString> duration; // display text, "M:SS"
    ImagingType type = ImagingType::misc;
    std::optional<QString> customCategory;
    bool isMetadataLoaded = false;
    // Airing the cart publishes its title as now-playing metadata.
    bool publishMetadata = false;

    // Two carts are the same when their ids are equal, whatever else they hold.
    friend bool operator==(const ImagingItem& a, const ImagingItem& b) { return a.id == b.id; }

    // The type as its raw value; absent duration and category left out.
    static void encode(JsonWriter& writer, const ImagingItem& item);
    // Every key except "duration" and "customCategory" is required; an unknown type text fails.
    static ImagingItem decode(JsonReader& reader);
};

inline size_t qHash(const ImagingItem& item, size_t seed = 0) noexcept
{
    return qHash(item.id, seed);
}

} // namespace kestovane
