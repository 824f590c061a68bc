/*
 * Converts the custom folders to JSON bytes and back, strict in writing and lenient in reading.
 * One bucket that cannot be written gives up the whole text, while one that cannot be read costs
 * only itself.
 */
#include "library/MusicCustomizationStore.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

std::optional<QByteArray> MusicCustomizationStore::toJson(const MusicCustomizationStore& store)
{
    JsonWriter writer;
    writer.setRecords("buckets", store.buckets, MusicCustomBucket::encode);
    // Checked before the bytes are made, so that an incomplete list is not returned.
    if (!writer.ok()) {
        return std::nullopt;
    }
    return toCompactJson(writer.object());
}

std::optional<MusicCustomizationStore::Decoded> MusicCustomizationStore::fromJson(const QByteArray& bytes)
{
    const std::optional<QJsonObject> object = parseJsonObject(bytes);
    if (!object) {
        return std::nullopt;
    }
    const QJsonValue buckets = object->value(QStringLiteral("buckets"));
    // A missing key gives an undefined value, which fails this test too; an empty array passes it.
    if (!buckets.isArray()) {
        return std::nullopt;
    }
    DecodedRecords<MusicCustomBucket> records = decodeRecordList(buckets.toArray(), MusicCustomBucket::decode);
    return Decoded{std::move(records.records), records.skipped, std::move(records.firstError)};
}

} // namespace kestovane
