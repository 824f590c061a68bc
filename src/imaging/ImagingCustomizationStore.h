#pragma once

#include <QList>
#include <QString>
#include <QUuid>

namespace kestovane {

class JsonReader;
class JsonWriter;

// The operator's own group of carts, with its colour and icon.
struct ImagingCustomCategory {
    QUuid id = QUuid::createUuid();
    QString name;
    QString colorHex;                          // "#2563EB"
    QString iconSymbol = QStringLiteral("tag.fill"); // symbol image name

    friend bool operator==(const ImagingCustomCategory&, const ImagingCustomCategory&) = default;
    static void encode(JsonWriter& writer, const ImagingCustomCategory& category);
    // "iconSymbol" may be missing and then reads as "tag.fill".
    static ImagingCustomCategory decode(JsonReader& reader);
};

// Gives carts whose path or title contains one of the comma-separated keywords its category.
struct ImagingCategoryRule {
    QUuid id = QUuid::createUuid();
    QString categoryName;
    QString keywords;

    friend bool operator==(const ImagingCategoryRule&, const ImagingCategoryRule&) = default;
    static void encode(JsonWriter& writer, const ImagingCategoryRule& rule);
    static ImagingCategoryRule decode(JsonReader& reader);
};

// Gives carts in a folder, or below it, its category.
struct ImagingFolderCategoryRule {
    QUuid id = QUuid::createUuid();
    QString folderPath; // standardized absolute path
    QString categoryName;

    friend bool operator==(const ImagingFolderCategoryRule&, const ImagingFolderCategoryRule&) = default;
    static void encode(JsonWriter& writer, const ImagingFolderCategoryRule& rule);
    static ImagingFolderCategoryRule decode(JsonReader& reader);
};

// A category whose carts publish now-playing metadata when they air.
struct ImagingMetadataCategory {
    QUuid id = QUuid::createUuid();
    QString categoryName;

    friend bool operator==(const ImagingMetadataCategory&, const ImagingMetadataCategory&) = default;
    static void encode(JsonWriter& writer, const ImagingMetadataCategory& entry);
    static ImagingMetadataCategory decode(JsonReader& reader);
};

// The whole of "imaging_customization.json".
struct ImagingCustomizationStore {
    QList<ImagingCustomCategory> customCategories;
    QList<ImagingCategoryRule> categoryRules;
    QList<ImagingFolderCategoryRule> folderCategoryRules;
    QList<ImagingMetadataCategory> metadataCategories;

    friend bool operator==(const ImagingCustomizationStore&, const ImagingCustomizationStore&) = default;
};

} // namespace kestovane
