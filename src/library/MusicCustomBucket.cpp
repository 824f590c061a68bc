#include "library/MusicCustomBucket.h"

#include "library/LibraryText.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

bool operator==(const MusicCustomBucket& a, const MusicCustomBucket& b)
{
    return a.id == b.id && sameText(a.name, b.name) && sameText(a.colorHex, b.colorHex)
        && sameText(a.iconSymbol, b.iconSymbol);
}

size_t qHash(const MusicCustomBucket& bucket, size_t seed) noexcept
{
    // Hashed over the composed forms, so that texts that compare equal hash alike.
    return qHashMulti(seed, bucket.id, bucket.name.normalized(QString::NormalizationForm_C),
        bucket.colorHex.normalized(QString::NormalizationForm_C),
        bucket.iconSymbol.normalized(QString::NormalizationForm_C));
}

void MusicCustomBucket::encode(JsonWriter& writer, const MusicCustomBucket& bucket)
{
    writer.set("id", bucket.id).set("name", bucket.name).set("colorHex", bucket.colorHex).set("iconSymbol", bucket.iconSymbol);
}

MusicCustomBucket MusicCustomBucket::decode(JsonReader& reader)
{
    MusicCustomBucket bucket;
    bucket.id = reader.required<QUuid>("id");
    bucket.name = reader.required<QString>("name");
    bucket.colorHex = reader.required<QString>("colorHex");
    bucket.iconSymbol = reader.optional<QString>("iconSymbol", QStringLiteral("folder.fill"));
    return bucket;
}

} // namespace kestovane
