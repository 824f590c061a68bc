#pragma once

#include "imaging/ImagingType.h"

#include <QHash>
#include <QString>

#include <optional>

namespace kestovane {

class JsonReader;
class JsonWriter;

// What the imaging library remembers of one file between scans, filed under the file's path in
// "imaging_metadata.json". The hand-set category and the segue point live only here; a re-read of
// the file keeps both.
struct ImagingCache {
    QString title;
    std::optional<QString> duration; // "M:SS"
    ImagingType type = ImagingType::misc;
    std::optional<QString> customCategory; // set by hand
    std::optional<double> seguePointSeconds;

    friend bool operator==(const ImagingCache&, const ImagingCache&) = default;

    // Absent optional fields are left out.
    static void encode(JsonWriter& writer, const ImagingCache& entry);
    // "title" and "type" are required; the type must be one of the fifteen raw values exactly.
    static ImagingCache decode(JsonReader& reader);
};

// File path → entry.
using ImagingMetadataCache = QHash<QString, ImagingCache>;

} // namespace kestovane
