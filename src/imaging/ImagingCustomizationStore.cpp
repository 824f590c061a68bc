#include "imaging/ImagingCustomizationStore.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

void ImagingCustomCategory::encode(JsonWriter& writer, const ImagingCustomCategory& category)
{
    writer.set("id", category.id)
        .set("name", category.name)
        .set("colorHex", category.colorHex)
        .set("iconSymbol", category.iconSymbol);
}

ImagingCustomCategory ImagingCustomCategory::decode(JsonReader& reader)
{
    ImagingCustomCategory category;
    category.id = reader.required<QUuid>("id");
    category.name = reader.required<QString>("name");
    category.colorHex = reader.required<QString>("colorHex");
    category.iconSymbol = reader.optional<QString>("iconSymbol", QStringLiteral("tag.fill"));
    return category;
}

void ImagingCategoryRule::encode(JsonWriter& writer, const ImagingCategoryRule& rule)
{
    writer.set("id", rule.id).set("categoryName", rule.categoryName).set("keywords", rule.keywords);
}

ImagingCategoryRule ImagingCategoryRule::decode(JsonReader& reader)
{
    ImagingCategoryRule rule;
    rule.id = reader.required<QUuid>("id");
    rule.categoryName = reader.required<QString>("categoryName");
    rule.keywords = reader.required<QString>("keywords");
    return rule;
}

void ImagingFolderCategoryRule::encode(JsonWriter& writer, const ImagingFolderCategoryRule& rule)
{
    writer.set("id", rule.id).set("folderPath", rule.folderPath).set("categoryName", rule.categoryName);
}

ImagingFolderCategoryRule ImagingFolderCategoryRule::decode(JsonReader& reader)
{
    ImagingFolderCategoryRule rule;
    rule.id = reader.required<QUuid>("id");
    rule.folderPath = reader.required<QString>("folderPath");
    rule.categoryName = reader.required<QString>("categoryName");
    return rule;
}

void ImagingMetadataCategory::encode(JsonWriter& writer, const ImagingMetadataCategory& entry)
{
    writer.set("id", entry.id).set("categoryName", entry.categoryName);
}

ImagingMetadataCategory ImagingMetadataCategory::decode(JsonReader& reader)
{
    ImagingMetadataCategory entry;
    entry.id = reader.required<QUuid>("id");
    entry.categoryName = reader.required<QString>("categoryName");
    return entry;
}

} // namespace kestovane
