/*
 * Decodes the changelog answer by mapping JSON keys onto Entry members through a field table,
 * which is built on the first call and reused, and reading the "entries" list with it.
 */
#include "settings/ChangelogAPIResponse.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

std::optional<ChangelogAPIResponse> ChangelogAPIResponse::decode(QByteArray body)
{
    using Entry = ChangelogAPIResponse::Entry;
    static const RecordFields<Entry> entryFields = RecordFields<Entry>()
        .required("version", &Entry::version)
        .optional("release_date", &Entry::releaseDate)
        .optional("updated_at", &Entry::updatedAt)
        .optional("bullets", &Entry::bullets);
    return decodeRecordText(std::move(body), [](JsonReader& reader) {
        ChangelogAPIResponse response;
        response.entries = reader.requiredRecords(QStringLiteral("entries"), entryFields);
        return response;
    });
}

} // namespace kestovane
