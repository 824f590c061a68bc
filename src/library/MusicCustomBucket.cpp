/*
 * Compares, hashes and stores a custom folder. Writing and reading share one field table, so a
 * key's name is set once for both. Equality and hash must cover the same fields under the same
 * text rule, as hash containers rely on equal values hashing alike.
 */
#include "library/MusicCustomBucket.h"

#include "library/LibraryText.h"
#include "platform/foundation/RecordFields.h"

namespace kestovane {

bool operator==(const MusicCustomBucket& a, const MusicCustomBucket& b)
{
    // The id goes first, so folders with different ids are told apart without normalizing texts.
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

namespace {

const RecordFields<MusicCustomBucket>& musicCustomBucketFields()
{
    // Built on the first call and shared by later ones. The fallback symbol repeats the member's
    // initializer in the header; change both together.
    static const RecordFields<MusicCustomBucket> fields = RecordFields<MusicCustomBucket>()
        .required("id", &MusicCustomBucket::id)
        .required("name", &MusicCustomBucket::name)
        .required("colorHex", &MusicCustomBucket::colorHex)
        .defaulted("iconSymbol", &MusicCustomBucket::iconSymbol, QStringLiteral("folder.fill"));
    return fields;
}

} // namespace

void MusicCustomBucket::encode(JsonWriter& writer, const MusicCustomBucket& bucket)
{
    musicCustomBucketFields().encode(writer, bucket);
}

MusicCustomBucket MusicCustomBucket::decode(JsonReader& reader)
{
    return musicCustomBucketFields().decode(reader);
}

} // namespace kestovane
