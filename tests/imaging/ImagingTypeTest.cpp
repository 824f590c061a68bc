#include "imaging/ImagingFolderCategorySuggestion.h"
#include "imaging/ImagingItem.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/views/SymbolIcons.h"

#include <gtest/gtest.h>

using namespace kestovane;

TEST(ImagingTypeTest, InfersTheTypeFromPathWordsBeforeFileNameWords)
{
    // Each path is tried as it stands and again below /home/plumber with /home/plumber/Imaging as
    // the listed folder: "plumber" contains "mb", which must not make every cart a music bed.
    const struct {
        const char* path; // below the imaging folder
        ImagingType expected;
    } cases[] = {
        {"Imaging/Sweepers/ID One.mp3", ImagingType::sweeper},
        {"Imaging/Station Promos/Summer.wav", ImagingType::promo},
        {"Imaging/Promos/Summer.wav", ImagingType::misc},
        {"Imaging/Promos/Summer Promo.wav", ImagingType::promo},
        {"Imaging/Music/Beds.mp3", ImagingType::musicBed}, // words meet across a folder and the name
        {"Imaging/ID.mp3", ImagingType::misc},
        {"Imaging/Testing.mp3", ImagingType::sweeper},     // "sting" inside a word
        {"Imaging/Bedtime.mp3", ImagingType::musicBed},
        {"Imaging/Sweepers/Music Beds Sweeper.mp3", ImagingType::sweeper}, // several match: earliest type
        {"Imaging/Other/TOH Legal ID.mp3", ImagingType::tob},
        {"Imaging/Other/Traffic and News Open.mp3", ImagingType::trafficNews},
        {"Imaging/Other/Liner.oob", ImagingType::oob},   // the extension counts in the path pass
        {"Imaging/Other/Liner.promo", ImagingType::misc}, // but not in the name pass
    };
    const QList<QUrl> listed{QUrl::fromLocalFile("/home/plumber/Imaging")};
    for (const auto& c : cases) {
        const QString relative = QString::fromUtf8(c.path);
        EXPECT_EQ(inferredImagingType(QUrl::fromLocalFile("/" + relative)), c.expected) << c.path;
        EXPECT_EQ(inferredImagingType(QUrl::fromLocalFile("/home/plumber/" + relative), listed), c.expected)
            << "/home/plumber/" << c.path;
    }
}

TEST(ImagingTypeTest, OnlyTheOutermostListedFolderAndWhatLiesBelowItCount)
{
    const QUrl id = QUrl::fromLocalFile("/Users/plumber/Imaging/ID.mp3");
    EXPECT_EQ(inferredImagingType(id), ImagingType::musicBed); // under no listed folder: the whole path
    EXPECT_EQ(inferredImagingType(id, {QUrl::fromLocalFile("/Volumes/Other")}), ImagingType::musicBed);
    EXPECT_EQ(inferredImagingType(id, {QUrl::fromLocalFile("/Users/plumber/Imaging/")}), ImagingType::misc);

    // The listed folder's own name takes part.
    const QList<QUrl> sweepers{QUrl::fromLocalFile("/home/plumber/Sweepers")};
    EXPECT_EQ(inferredImagingType(QUrl::fromLocalFile("/home/plumber/Sweepers/ID.mp3"), sweepers),
        ImagingType::sweeper);

    // With nested listed folders the outer one decides where the text starts.
    const QList<QUrl> nested{QUrl::fromLocalFile("/home/plumber/Sweepers/Station Promos"),
        QUrl::fromLocalFile("/home/plumber/Sweepers")};
    EXPECT_EQ(inferredImagingType(QUrl::fromLocalFile("/home/plumber/Sweepers/Station Promos/A.mp3"), nested),
        ImagingType::sweeper);
    // A folder whose name merely starts like the listed one is not inside it.
    EXPECT_EQ(inferredImagingType(QUrl::fromLocalFile("/home/plumber/Imaging Extra/ID.mp3"),
                  {QUrl::fromLocalFile("/home/plumber/Imaging")}),
        ImagingType::musicBed);
}

TEST(ImagingTypeTest, RawValuesAreTheExactDisplayTitles)
{
    EXPECT_EQ(allImagingTypes().size(), 15u);
    EXPECT_EQ(allImagingTypes().front(), ImagingType::sweeper);
    EXPECT_EQ(allImagingTypes().back(), ImagingType::misc);
    for (ImagingType type : allImagingTypes()) {
        EXPECT_EQ(imagingTypeFromRawValue(rawValue(type)), type);
        EXPECT_EQ(displayName(type), rawValue(type));
        EXPECT_FALSE(iconSymbol(type).isEmpty());
    }
    EXPECT_EQ(displayName(ImagingType::communityAdvert), "Community Adverts");
    EXPECT_EQ(iconSymbol(ImagingType::tandB), "bed.double");
    EXPECT_EQ(imagingTypeFromRawValue(u"sweepers"), std::nullopt);
    EXPECT_EQ(imagingTypeFromRawValue(u"Sweeper"), std::nullopt);
    EXPECT_TRUE(imagingPathKeywords(ImagingType::misc).isEmpty());
}

TEST(ImagingTypeTest, ImagingItemJsonFormAndIdentity)
{
    ImagingItem item;
    item.url = QUrl::fromLocalFile("/Imaging/Sweepers/ID One.mp3");
    item.title = "ID One";
    item.duration = "0:07";
    item.type = ImagingType::sweeper;
    item.isMetadataLoaded = true;
    item.publishMetadata = true;

    const auto object = encodeRecord(item, &ImagingItem::encode);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->value("type").toString(), "Sweepers");
    EXPECT_FALSE(object->contains("customCategory"));
    const auto back = decodeRecord(*object, &ImagingItem::decode);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, item.id);
    EXPECT_EQ(back->url, item.url);
    EXPECT_EQ(back->title, item.title);
    EXPECT_EQ(back->duration, item.duration);
    EXPECT_EQ(back->type, item.type);
    EXPECT_EQ(back->customCategory, std::nullopt);
    EXPECT_TRUE(back->isMetadataLoaded);
    EXPECT_TRUE(back->publishMetadata);

    QJsonObject wrongType = *object;
    wrongType["type"] = "sweepers";
    EXPECT_FALSE(decodeRecord(wrongType, &ImagingItem::decode));
    QJsonObject noFlag = *object;
    noFlag.remove("publishMetadata");
    EXPECT_FALSE(decodeRecord(noFlag, &ImagingItem::decode));

    ImagingItem renamed = item;
    renamed.title = "Other";
    EXPECT_EQ(renamed, item);
}

// Every symbol an imaging type or a suggested category shows is bundled, so none draws as the
// dashed question mark on a desktop without an icon theme.
TEST(ImagingTypeTest, EverySymbolOfTheImagingTypesAndSuggestionsIsBundled)
{
    QStringList symbols;
    for (const ImagingType type : allImagingTypes()) {
        symbols.append(iconSymbol(type));
    }
    for (const char* name : {"Branded Intros", "Sweepers", "Promos", "Beds", "Adverts", "Traffic", "Top of Hour", "Sung",
             "Out of Break", "Other"}) {
        symbols.append(imagingCategoryIconSymbol(QString::fromLatin1(name)));
    }
    for (const QString& symbol : symbols) {
        EXPECT_TRUE(SymbolIcons::hasBundledSymbol(symbol)) << symbol.toStdString();
        EXPECT_FALSE(SymbolIcons::pixmap(symbol, QSize(16, 16), Qt::white).isNull()) << symbol.toStdString();
    }
}
