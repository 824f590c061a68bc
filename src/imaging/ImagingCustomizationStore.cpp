/*
 * Gives four kinds of imaging customization record their JSON form. Each kind has its own field
 * table, reached through a function, and its encode and decode both go through that table, so a
 * key or member changed there affects writing and reading together. The tables are built on first
 * use and hold no record data.
 */
#include "imaging/ImagingCustomizationStore.h"

#include "platform/foundation/RecordFields.h"

namespace kestovane {

namespace {

const RecordFields<ImagingCustomCategory>& imagingCustomCategoryFields()
{
    using Category = ImagingCustomCategory;
    // The strings are the keys in the stored JSON, so renaming one cuts off data already written
    // under the old key. Unlike the other three fields, iconSymbol has a fallback, "tag.fill".
    static const RecordFields<Category> fields = RecordFields<Category>()
        .required("id", &Category::id)
        .required("name", &Category::name)
        .required("colorHex", &Category::colorHex)
        .defaulted("iconSymbol", &Category::iconSymbol, QStringLiteral("tag.fill"));
    return fields;
}

} // namespace

void ImagingCustomCategory::encode(JsonWriter& writer, const ImagingCustomCategory& category)
{
    imagingCustomCategoryFields().encode(writer, category);
}

ImagingCustomCategory ImagingCustomCategory::decode(JsonReader& reader)
{
    return imagingCustomCategoryFields().decode(reader);
}

namespace {

const RecordFields<ImagingCategoryRule>& imagingCategoryRuleFields()
{
    using Rule = ImagingCategoryRule;
    // A rule refers to its category through categoryName; the id here is the rule's own, not a
    // category's.
    static const RecordFields<Rule> fields = RecordFields<Rule>()
        .required("id", &Rule::id)
        .required("categoryName", &Rule::categoryName)
        .required("keywords", &Rule::keywords);
    return fields;
}

} // namespace

void ImagingCategoryRule::encode(JsonWriter& writer, const ImagingCategoryRule& rule)
{
    imagingCategoryRuleFields().encode(writer, rule);
}

ImagingCategoryRule ImagingCategoryRule::decode(JsonReader& reader)
{
    return imagingCategoryRuleFields().decode(reader);
}

namespace {

const RecordFields<ImagingFolderCategoryRule>& imagingFolderCategoryRuleFields()
{
    using Rule = ImagingFolderCategoryRule;
    // Same shape as the keyword rule, with folderPath as the thing to match in place of keywords.
    // All three fields are required, so a new field added as required would not be found in
    // records saved earlier.
    static const RecordFields<Rule> fields = RecordFields<Rule>()
        .required("id", &Rule::id)
        .required("folderPath", &Rule::folderPath)
        .required("categoryName", &Rule::categoryName);
    return fields;
}

} // namespace

void ImagingFolderCategoryRule::encode(JsonWriter& writer, const ImagingFolderCategoryRule& rule)
{
    imagingFolderCategoryRuleFields().encode(writer, rule);
}

ImagingFolderCategoryRule ImagingFolderCategoryRule::decode(JsonReader& reader)
{
    return imagingFolderCategoryRuleFields().decode(reader);
}

namespace {

const RecordFields<ImagingMetadataCategory>& imagingMetadataCategoryFields()
{
    using Entry = ImagingMetadataCategory;
    // Neither field has a fallback here.
    static const RecordFields<Entry> fields = RecordFields<Entry>()
        .required("id", &Entry::id)
        .required("categoryName", &Entry::categoryName);
    return fields;
}

} // namespace

void ImagingMetadataCategory::encode(JsonWriter& writer, const ImagingMetadataCategory& entry)
{
    imagingMetadataCategoryFields().encode(writer, entry);
}

ImagingMetadataCategory ImagingMetadataCategory::decode(JsonReader& reader)
{
    return imagingMetadataCategoryFields().decode(reader);
}

} // namespace kestovane
