#include "playout/VoiceTrackItem.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <algorithm>

namespace kestovane {

namespace {

double notNegative(double value)
{
    return value >= 0.0 ? value : 0.0;
}

} // namespace

double VoiceTrackItem::effectiveTrimStartSeconds() const
{
    return std::min(notNegative(trimStartSeconds), std::max(0.0, durationSeconds - 0.1));
}

double VoiceTrackItem::trimmedEndSeconds() const
{
    const double start = effectiveTrimStartSeconds();
    const double end = std::min(durationSeconds - notNegative(trimEndSeconds), durationSeconds);
    return std::max(start + 0.1, end);
}

double VoiceTrackItem::trimmedLengthSeconds() const
{
    return notNegative(trimmedEndSeconds() - effectiveTrimStartSeconds());
}

QString VoiceTrackItem::categoryDisplayName() const
{
    const QString name = categoryName.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("Uncategorized") : name;
}

void VoiceTrackItem::encode(JsonWriter& writer, const VoiceTrackItem& item)
{
    writer.set("id", item.id)
        .set("title", item.title)
        .set("fileName", item.fileName)
        .set("createdAt", item.createdAt)
        .set("durationSeconds", item.durationSeconds)
        .set("trimStartSeconds", item.trimStartSeconds)
        .set("trimEndSeconds", item.trimEndSeconds)
        .setOptional("categoryName", item.categoryName);
}

VoiceTrackItem VoiceTrackItem::decode(JsonReader& reader)
{
    VoiceTrackItem item;
    item.id = reader.required<QUuid>("id");
    item.title = reader.required<QString>("title");
    item.fileName = reader.required<QString>("fileName");
    item.createdAt = reader.required<QDateTime>("createdAt");
    item.durationSeconds = notNegative(reader.required<double>("durationSeconds"));
    item.trimStartSeconds = notNegative(reader.optional<double>("trimStartSeconds", 0.0));
    item.trimEndSeconds = notNegative(reader.optional<double>("trimEndSeconds", 0.0));
    item.categoryName = reader.optional<QString>("categoryName");
    return item;
}

} // namespace kestovane
