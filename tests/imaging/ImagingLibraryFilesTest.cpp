/*
 * Checks how the two JSON files of the imaging library are read, written and repaired. The plain
 * tests hand bytes directly to the parse functions and look at two results: whether a value came
 * back at all, and how many records were skipped. The fixture tests put a file on disk first,
 * construct an ImagingManager over it, then compare the loaded state, the copy kept aside and the
 * rewritten file. A bad record costs only itself, while a wrong outer shape costs the whole file.
 */
#include "ImagingTestSupport.h"

#include "imaging/ImagingLibraryFiles.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

const char* const kGoodEntry = R"({"title":"ID One","type":"Sweepers"})";

// Wraps one entry as the value of "/a.mp3", so that the whole-file parser judges it on its own.
std::optional<ImagingCache> entryFrom(const QByteArray& json)
{
    const auto content = parseImagingMetadata("{\"/a.mp3\":" + json + "}");
    // A skipped entry still leaves a valid but empty map. Without the skipped check, value() would
    // return a default-built entry for the missing key and a rejected entry would look like one
    // that was read.
    if (!content || content->skipped > 0) {
        return std::nullopt;
    }
    return content->value.value("/a.mp3");
}

} // namespace

TEST(ImagingLibraryFilesTest, ReadsMetadataEntriesByTheirRules)
{
    // Title and type must be present as texts, and the type must match a known title exactly. The
    // other fields may be missing or null, but a value of the wrong JSON type rejects the entry.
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
    // The file stores the plural title "Sweepers", which maps to the enum value sweeper.
    EXPECT_EQ(bare.type, ImagingType::sweeper);
    EXPECT_EQ(bare.duration, std::nullopt);
    EXPECT_EQ(bare.customCategory, std::nullopt);
    EXPECT_EQ(bare.seguePointSeconds, std::nullopt);
    EXPECT_EQ(entryFrom(R"({"title":"A","type":"Sweepers","seguePointSeconds":4})")->seguePointSeconds, 4.0);
    // Comparing the optional with a plain QString also requires that a value is present. A null
    // QString equals an empty one, so this tells "" in the file apart from a missing field.
    EXPECT_EQ(entryFrom(R"({"title":"","type":"Sweepers","customCategory":""})")->customCategory, QString());
}

TEST(ImagingLibraryFilesTest, ABadMetadataEntryIsSkippedAlone)
{
    // One good entry, one with its type in the wrong case and one that is an array instead of an
    // object: two are skipped and the first survives.
    const auto content = parseImagingMetadata(
        R"({"/a.mp3":{"title":"A","type":"Sweepers"},"/b.mp3":{"title":"B","type":"sweepers"},"/c.mp3":[]})");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->skipped, 2);
    EXPECT_EQ(content->value.keys(), QStringList{"/a.mp3"});

    // An empty object is a valid file without entries. An array at the top level or a text that
    // breaks off gives no value at all, so callers can tell an empty cache from a file that could
    // not be read.
    EXPECT_TRUE(parseImagingMetadata("{}"));
    EXPECT_TRUE(parseImagingMetadata("{}")->value.isEmpty());
    EXPECT_FALSE(parseImagingMetadata("[]"));
    EXPECT_FALSE(parseImagingMetadata("{\"/a.mp3\":"));
}

TEST(ImagingLibraryFilesTest, ReadsTheCustomizationStoreByItsRules)
{
    // This id is in lower case and the rule's id in upper case, so both spellings go through the
    // parser.
    const char* const category = R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","name":"Promos","colorHex":"#2563EB"})";
    const char* const rule = R"({"id":"6BA7B811-9DAD-11D1-80B4-00C04FD430C8","categoryName":"Promos","keywords":"promo"})";
    // The first two lists must be present and be arrays. The folder rules and metadata categories
    // may be missing or null, but an object in their place fails the file. The last row pairs a
    // good record with a bad one in both required lists, an id of "x" and a rule without keywords,
    // hence 2 skipped. For rows that do not read, the skipped number is not looked at.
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
    // QUuid compares by value, so the lower-case id in the file equals this upper-case text.
    EXPECT_EQ(store.customCategories[0].id, QUuid("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
    EXPECT_EQ(store.categoryRules.size(), 1);
    EXPECT_TRUE(store.folderCategoryRules.isEmpty());
    EXPECT_TRUE(store.metadataCategories.isEmpty());

    // Every field is written, the symbol included, and reads back the same.
    const QByteArray written = encodeImagingCustomization(store);
    // These searches depend on compact output with no space after the colon. The folder rules were
    // absent from the input and still come out as an empty list.
    EXPECT_TRUE(written.contains("\"iconSymbol\":\"tag.fill\""));
    EXPECT_TRUE(written.contains("\"folderCategoryRules\":[]"));
    EXPECT_EQ(parseImagingCustomization(written)->value, store);
}

TEST(ImagingLibraryFilesTest, MetadataRoundTripsAndEmptyMapIsAnEmptyObject)
{
    EXPECT_EQ(encodeImagingMetadata({}), "{}");
    ImagingMetadataCache cache;
    // One entry has every optional field set and the other has none, so both the written and the
    // left-out form of a field go through the round trip.
    cache.insert("/Imaging/a b.mp3", ImagingCache{"A", "0:07", ImagingType::promo, "Spots", 3.5});
    cache.insert("/Imaging/c.mp3", ImagingCache{"C", std::nullopt, ImagingType::misc, std::nullopt, std::nullopt});
    const QByteArray written = encodeImagingMetadata(cache);
    // The parser accepts null for a missing segue point, so the round trip alone would not notice
    // if null were written. This check does.
    EXPECT_FALSE(written.contains("seguePointSeconds\":null"));
    EXPECT_EQ(parseImagingMetadata(written)->value, cache);
}

class ImagingFileLoadTest : public ImagingTest {};

// A file with a record that cannot be read stays in place until its repair replaces it, and the
// repair is written at once: the categories, folder rules and publish settings of a file are never
// left to a save that may not come before the next start.
TEST_F(ImagingFileLoadTest, AFileWithABadRecordIsRepairedAtOnceAndACopyKeptAside)
{
    // The original bytes are kept for comparison with the copy set aside. checkLoaded runs twice,
    // on the manager that repairs the file and on the one started after it, so it may only test
    // state that survives a restart.
    struct Case {
        const char* name;
        QString path;
        QByteArray original;
        std::function<void(const ImagingManager&)> checkLoaded;
        std::function<void(const QJsonObject&)> checkRepaired;
    };
    const Case cases[] = {
        {"a type in the wrong case", metadataFile(),
            R"({"/i/a.mp3":{"title":"A","type":"Sweepers","customCategory":"Spots"},)"
            R"("/i/b.mp3":{"title":"B","type":"sweepers"}})",
            [](const ImagingManager& manager) {
                EXPECT_EQ(manager.metadataCache().keys(), QStringList{"/i/a.mp3"});
                EXPECT_EQ(manager.metadataCache().value("/i/a.mp3").customCategory, "Spots");
            },
            [](const QJsonObject& file) { EXPECT_EQ(file.keys(), QStringList{"/i/a.mp3"}); }},
        {"a category without an id", customizationFile(),
            R"({"customCategories":[{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Zeta","colorHex":"#111111"},)"
            R"({"name":"No id","colorHex":"#333333"}],"categoryRules":[],)"
            R"("folderCategoryRules":[{"id":"6BA7B813-9DAD-11D1-80B4-00C04FD430C8","folderPath":"/i/Spots","categoryName":"Zeta"}]})",
            [](const ImagingManager& manager) {
                ASSERT_EQ(manager.customCategories().size(), 1);
                EXPECT_EQ(manager.folderCategoryRules().size(), 1);
            },
            [](const QJsonObject& file) {
                EXPECT_EQ(file.value("customCategories").toArray().size(), 1);
                EXPECT_EQ(file.value("folderCategoryRules").toArray().size(), 1);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the cache directory, so that files and set-aside copies from the case before do
        // not enter this one's counts.
        QDir(ImagingManager::defaultCacheDir()).removeRecursively();
        putFile(c.path, c.original);
        // Loading happens in the constructor, so the capture has to begin before the manager is
        // built.
        testing::internal::CaptureStdout();
        auto manager = std::make_unique<ImagingManager>();
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
        EXPECT_TRUE(printed.contains("Kept a copy of the damaged file aside")) << printed.toStdString();
        c.checkLoaded(*manager);
        const QStringList aside = filesMovedAside(c.path);
        // Stops the test here if no copy exists, because the next line indexes the list.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(contentsOf(aside[0]), c.original);

        // Without any save asked and without the clock moving, the repair is on disk.
        manager->flushPendingSaves(); // nothing is pending: it only waits for the writes under way
        c.checkRepaired(jsonOf(c.path));
        // Compared a second time after the repair is written: the copy must still hold the damaged
        // bytes and not the repaired ones.
        EXPECT_EQ(contentsOf(aside[0]), c.original);

        // The next start reads the repair and keeps no further copy.
        manager.reset();
        ImagingManager again;
        // The same expectations hold for a manager that has seen only the repaired file, so the
        // repair lost none of the good records.
        c.checkLoaded(again);
        EXPECT_EQ(filesMovedAside(c.path).size(), 1);
    }
}

TEST_F(ImagingFileLoadTest, ABadListElementIsSkippedAloneAndAMissingRequiredListFailsTheFile)
{
    // Three categories of which the last has no id, and no folder rules at all: two categories and
    // the metadata category should load.
    putFile(customizationFile(),
        R"({"customCategories":[{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Zeta","colorHex":"#111111"},)"
        R"({"id":"6BA7B811-9DAD-11D1-80B4-00C04FD430C8","name":"alpha","colorHex":"#222222","iconSymbol":"star"},)"
        R"({"name":"No id","colorHex":"#333333"}],)"
        R"("categoryRules":[],"metadataCategories":[{"id":"6BA7B812-9DAD-11D1-80B4-00C04FD430C8","categoryName":"Zeta"}]})");
    {
        // The inner block ends this manager before the directory is emptied and the second set of
        // files is put in place.
        ImagingManager manager;
        ASSERT_EQ(manager.customCategories().size(), 2);
        // The file lists Zeta first. The sort ignores case, since by character code "Z" would come
        // before "a".
        EXPECT_EQ(manager.customCategories()[0].name, "alpha"); // sorted by name at load
        EXPECT_EQ(manager.customCategories()[1].name, "Zeta");
        EXPECT_EQ(manager.metadataCategories().size(), 1);
        EXPECT_EQ(filesMovedAside(customizationFile()).size(), 1);
        manager.flushPendingSaves();
        EXPECT_EQ(jsonOf(customizationFile()).value("customCategories").toArray().size(), 2);
    }

    QDir(ImagingManager::defaultCacheDir()).removeRecursively();
    // The required categoryRules list is missing, so the file fails as a whole and the category it
    // holds is not loaded either.
    putFile(customizationFile(), R"({"customCategories":[{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Zeta","colorHex":"#1"}]})");
    putFile(metadataFile(), R"({"/i/a.mp3":{"title":"A","type":"Sweepers"}})");
    ImagingManager manager;
    EXPECT_TRUE(manager.customCategories().isEmpty());
    EXPECT_EQ(manager.metadataCache().size(), 1); // the other file is read all the same
    // A file that fails as a whole is also kept aside, while the readable metadata file gets no
    // copy.
    EXPECT_EQ(filesMovedAside(customizationFile()).size(), 1);
    EXPECT_TRUE(filesMovedAside(metadataFile()).isEmpty());
}
