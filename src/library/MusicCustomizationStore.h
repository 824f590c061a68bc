#pragma once

#include "library/MusicCustomBucket.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace kestovane {

// The record of "customBuckets.json": the custom folders in the library's order.
struct MusicCustomizationStore {
    QList<MusicCustomBucket> buckets;

    // Compact JSON; nothing when a bucket cannot be written.
    static std::optional<QByteArray> toJson(const MusicCustomizationStore& store);

    struct Decoded {
        QList<MusicCustomBucket> buckets;
        int skipped = 0; // bucket entries that could not be read
        QString firstError;
    };
    // Nothing when the bytes are not an object with a "buckets" array; a bad bucket entry is
    // skipped and counted.
    static std::optional<Decoded> fromJson(const QByteArray& bytes);
};

} // namespace kestovane
