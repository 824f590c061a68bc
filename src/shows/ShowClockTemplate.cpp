/*
 * Converts a show clock template to and from its JSON record. Plain members go through the shared
 * field table, while the imaging types need a hand-written rule that maps each one to its raw name
 * and back.
 */
#include "shows/ShowClockTemplate.h"

#include "platform/foundation/RecordFields.h"

#include <QStringList>

namespace kestovane {

namespace {

const RecordFields<ShowClockTemplate>& showClockTemplateFields()
{
    using Clock = ShowClockTemplate;
    static const RecordFields<Clock> fields = RecordFields<Clock>()
        .required("id", &Clock::id)
        .required("name", &Clock::name)
        .required("targetDurationMinutes", &Clock::targetDurationMinutes)
        .required("preferredGenre", &Clock::preferredGenre)
        .required("preferredCustomImagingCategory", &Clock::preferredCustomImagingCategory)
        // Imaging types by their raw names; an unknown one fails the template.
        .rule(
            [](JsonWriter& writer, const Clock& clock) {
                // Names are collected in list order, because order counts when templates are
                // compared.
                QStringList types;
                for (const ImagingType type : clock.allowedImagingTypes) {
                    types.append(rawValue(type));
                }
                writer.set("allowedImagingTypes", types);
            },
            [](JsonReader& reader, Clock& clock) {
                // Appends to the list of the template being decoded, keeping stored order and any
                // repeats. An empty array is accepted and gives no types, but the key itself must
                // be present.
                for (const QString& text : reader.required<QList<QString>>("allowedImagingTypes")) {
                    if (const std::optional<ImagingType> type = imagingTypeFromRawValue(text)) {
                        clock.allowedImagingTypes.append(*type);
                    } else {
                        // The message quotes the offending text, so a failed record can be traced
                        // to the exact name.
                        reader.fail(QStringLiteral("key \"allowedImagingTypes\" holds an unknown imaging type \"%1\"").arg(text));
                    }
                }
            });
    return fields;
}

} // namespace

void ShowClockTemplate::encode(JsonWriter& writer, const ShowClockTemplate& clock)
{
    showClockTemplateFields().encode(writer, clock);
}

ShowClockTemplate ShowClockTemplate::decode(JsonReader& reader)
{
    return showClockTemplateFields().decode(reader);
}

} // namespace kestovane
