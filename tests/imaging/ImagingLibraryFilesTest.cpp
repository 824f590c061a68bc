#include "ImagingTestSupport.h"

#include "imaging/ImagingLibraryFiles.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

const char* const kGoodEntry = R"({"title":"ID One","type":"Sweepers"})";

std::optional<ImagingCache> entryFrom(const QByteArray& json)
{
    const auto content = parseImagingMetadata("{\"/a.mp3\":" + json + "}");
    if (!content || content->skipped > 0) {
        return std::nullopt;
    }
    return content->value.value("/a.mp3");
}

} // namespace

TEST(ImagingLibraryFilesTest, ReadsMetadataEntriesByTheirRules)
{
    const struct {
        const char* json;
        bool reads;
    } cases[] = {
        {kGoodEntry, true},
        {R"({"title":"","type":"Sweepers","duration":"","customCategory":""})", true}, // empty texts kept
        {R"({"title":"A","type":"Sweepers","duration":null,"seguePointSeconds":null})", true},
        {R"({"title":"A","type":"Sweepers","seguePointSeconds":4,"extra":{"x":1}})", true}, // integer, extra key
        {R"({"title":null,"type":"Sweepers"})", false},
        {R"({"type":"Sweepers"})", false},
        {R"({"title":"A"})", false},
        {R"({"title":"A","type":"sweepers"})", false}, // wrong case
        {R"({"title":"A","type":"Sweeper"})", false},
        {R"({"title":"A","type":"Sweepers","duration":65})", false},
        {R"({"title":"A","type":"Sweepers","seguePointSeconds":"4"})", false},
        {R"("text")", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entryFrom(c.json).has_value(), c.reads) << c.json;
    }

    const ImagingCache bare = *entryFrom(kGoodEntry);
    EXPECT_EQ(bare.title, "ID One");
    EXPECT_EQ(bare.type, ImagingType::sweeper);
    EXPECT_EQ(bare.duration, std::nullopt);
    EXPECT_EQ(bare.customCategory, std::nullopt);
    EXPECT_EQ(bare.seguePointSeconds, std::nullopt);
    EXPECT_EQ(entryFrom(R"({"title":"A","type":"Sweepers","seguePointSeconds":4})")->seguePointSeconds, 4.0);
    EXPECT_EQ(entryFrom(R"({"title":"","type":"Sweepers","customCategory":""})")->customCategory, QString());
}

TEST(ImagingLibraryFilesTest, ABadMetadataEntryIsSkippedAlone)
{
    const auto content = parseImagingMetadata(
        R"({"/a.mp3":{"title":"A","type":"Sweepers"},"/b.mp3":{"title":"B","type":"sweepers"},"/c.mp3":[]})");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->skipped, 2);
    EXPECT_EQ(content->value.keys(), QStringList{"/a.mp3"});

    EXPECT_TRUE(parseImagingMetadata("{}"));
    EXPECT_TRUE(parseImagingMetadata("{}")->value.isEmpty());
    EXPECT_FALSE(parseImagingMetadata("[]"));
    EXPECT_FALSE(parseImagingMetadata("{\"/a.mp3\":"));
}

TEST(ImagingLibraryFilesTest, ReadsTheCustomizationStoreByItsRules)
{
    const char* const category = R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","name":"Promos","colorHex":"#2563EB"})";
    const char* const rule = R"({"id":"6BA7B811-9DAD-11D1-80B4-00C04FD430C8","categoryName":"Promos","keywords":"promo"})";
    const struct {
        QByteArray json;
        bool reads;
        int skipped;
    } cases[] = {
        {R"({"customCategories":[],"categoryRules":[]})", true, 0},
        {R"({"customCategories":[],"categoryRules":[],"folderCategoryRules":null,"metadataCategories":null})", true, 0},
        {R"({"customCategories":[],"categoryRules":[],"other":1})", true, 0},
        {R"({"customCategories":[]})", false, 0},
        {R"({})", false, 0},
        {R"({"customCategories":[],"categoryRules":{}})", false, 0},
        {R"({"customCategories":[],"categoryRules":[],"folderCategoryRules":{}})", false, 0},
        {QByteArray(R"({"customCategories":[)") + category + R"(,{"id":"x","name":"Bad","colorHex":"#000000"}],"categoryRules":[)"
                + rule + R"(,{"id":"6BA7B812-9DAD-11D1-80B4-00C04FD430C8","categoryName":"Spots"}]})",
            true, 2},
    };
    for (const auto& c : cases) {
        const auto content = parseImagingCustomization(c.json);
        ASSERT_EQ(content.has_value(), c.reads) << c.json.constData();
        if (content) {
            EXPECT_EQ(content->skipped, c.skipped) << c.json.constData();
        }
    }

    const auto content = parseImagingCustomization(
        QByteArray(R"({"customCategories":[)") + category + R"(],"categoryRules":[)" + rule + "]}");
    ASSERT_TRUE(content);
    const ImagingCustomizationStore& store = content->value;
    ASSERT_EQ(store.customCategories.size(), 1);
    EXPECT_EQ(store.customCategories[0].iconSymbol, "tag.fill"); // missing symbol
    EXPECT_EQ(store.customCategories[0].id, QUuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    EXPECT_EQ(store.categoryRules.size(), 1);
    EXPECT_TRUE(store.folderCategoryRules.isEmpty());
    EXPECT_TRUE(store.metadataCategories.isEmpty());

    // Every field is written, the symbol included, and reads back the same.
    const QByteArray written = encodeImagingCustomization(store);
    EXPECT_TRUE(written.contains("\"iconSymbol\":\"tag.fill\""));
    EXPECT_TRUE(written.contains("\"folderCategoryRules\":[]"));
    EXPECT_EQ(parseImagingCustomization(written)->value, store);
}

TEST(ImagingLibraryFilesTest, MetadataRoundTripsAndEmptyMapIsAnEmptyObject)
{
    EXPECT_EQ(encodeImagingMetadata({}), "{}");
    ImagingMetadataCache cache;
    cache.insert("/Imaging/a b.mp3", ImagingCache{"A", "0:07", ImagingType::promo, "Spots", 3.5});
    cache.insert("/Imaging/c.mp3", ImagingCache{"C", std::nullopt, ImagingType::misc, std::nullopt, std::nullopt});
    const QByteArray written = encodeImagingMetadata(cache);
    EXPECT_FALSE(written.contains("seguePointSeconds\":null"));
    EXPECT_EQ(parseImagingMetadata(written)->value, cache);
}

class ImagingFileLoadTest : public ImagingTest {};

TEST_F(ImagingFileLoadTest, AnEntryWithATypeInTheWrongCaseIsSkippedAndTheOriginalKeptAside)
{
    const QByteArray original = R"({"/i/a.mp3":{"title":"A","type":"Sweepers","customCategory":"Spots"},)"
                                R"("/i/b.mp3":{"title":"B","type":"sweepers"}})";
    putFile(metadataFile(), original);
    ImagingManager manager;
    EXPECT_EQ(manager.metadataCache().keys(), QStringList{"/i/a.mp3"});
    EXPECT_EQ(manager.metadataCache().value("/i/a.mp3").customCategory, "Spots");
    const QStringList aside = filesMovedAside(metadataFile());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contentsOf(aside[0]), original);

    // The next save writes what was read; the original stays aside.
    manager.saveCache();
    clock.advance(ImagingManager::kSaveDelay);
    manager.flushPendingSaves();
    EXPECT_EQ(jsonOf(metadataFile()).keys(), QStringList{"/i/a.mp3"});
    EXPECT_EQ(contentsOf(aside[0]), original);
}

TEST_F(ImagingFileLoadTest, ABadListElementIsSkippedAloneAndAMissingRequiredListFailsTheFile)
{
    putFile(customizationFile(),
        R"({"customCategories":[{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Zeta","colorHex":"#111111"},)"
        R"({"id":"6BA7B811-9DAD-11D1-80B4-00C04FD430C8","name":"alpha","colorHex":"#222222","iconSymbol":"star"},)"
        R"({"name":"No id","colorHex":"#333333"}],)"
        R"("categoryRules":[],"metadataCategories":[{"id":"6BA7B812-9DAD-11D1-80B4-00C04FD430C8","categoryName":"Zeta"}]})");
    {
        ImagingManager manager;
        ASSERT_EQ(manager.customCategories().size(), 2);
        EXPECT_EQ(manager.customCategories()[0].name, "alpha"); // sorted by name at load
        EXPECT_EQ(manager.customCategories()[1].name, "Zeta");
        EXPECT_EQ(manager.metadataCategories().size(), 1);
        EXPECT_EQ(filesMovedAside(customizationFile()).size(), 1);
    }

    QDir(ImagingManager::defaultCacheDir()).removeRecursively();
    putFile(customizationFile(), R"({"customCategories":[{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Zeta","colorHex":"#1"}]})");
    putFile(metadataFile(), R"({"/i/a.mp3":{"title":"A","type":"Sweepers"}})");
    ImagingManager manager;
    EXPECT_TRUE(manager.customCategories().isEmpty());
    EXPECT_EQ(manager.metadataCache().size(), 1); // the other file is read all the same
    EXPECT_EQ(filesMovedAside(customizationFile()).size(), 1);
    EXPECT_TRUE(filesMovedAside(metadataFile()).isEmpty());
}
