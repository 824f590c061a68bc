#include "shows/ShowClockTemplate.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <QStringList>

namespace kestovane {

void ShowClockTemplate::encode(JsonWriter& writer, const ShowClockTemplate& clock)
{
    QStringList types;
    for (const ImagingType type : clock.allowedImagingTypes) {
        types.append(rawValue(type));
    }
    writer.set("id", clock.id)
        .set("name", clock.name)
        .set("targetDurationMinutes", clock.targetDurationMinutes)
        .set("preferredGenre", clock.preferredGenre)
        .set("preferredCustomImagingCategory", clock.preferredCustomImagingCategory)
        .set("allowedImagingTypes", types);
}

ShowClockTemplate ShowClockTemplate::decode(JsonReader& reader)
{
    ShowClockTemplate clock;
    clock.id = reader.required<QUuid>("id");
    clock.name = reader.required<QString>("name");
    clock.targetDurationMinutes = reader.required<int>("targetDurationMinutes");
    clock.preferredGenre = reader.required<QString>("preferredGenre");
    clock.preferredCustomImagingCategory = reader.required<QString>("preferredCustomImagingCategory");
    for (const QString& text : reader.required<QList<QString>>("allowedImagingTypes")) {
        if (const std::optional<ImagingType> type = imagingTypeFromRawValue(text)) {
            clock.allowedImagingTypes.append(*type);
        } else {
            reader.fail(QStringLiteral("key \"allowedImagingTypes\" holds an unknown imaging type \"%1\"").arg(text));
        }
    }
    return clock;
}

} // namespace kestovane
