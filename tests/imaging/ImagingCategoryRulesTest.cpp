/*
 * Checks which category a cart gets and whether that category publishes metadata. The tests write
 * rules and cached carts as JSON files first and then construct the manager, which takes its state
 * from them. Resolution goes from a hand-set name to the folder rules and then to the keyword
 * rules. The publish setting is looked up by the resulting label, so a change of rule or setting
 * shows on the carts.
 */
#include "ImagingTestSupport.h"

#include "imaging/ImagingNames.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

QJsonObject folderRule(const char* path, const char* name)
{
    return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"folderPath", path}, {"categoryName", name}};
}

QJsonObject keywordRule(const char* keywords, const char* name)
{
    return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"keywords", keywords}, {"categoryName", name}};
}

QJsonObject published(const char* name)
{
    return {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"categoryName", name}};
}

} // namespace

class ImagingCategoryRulesTest : public ImagingTest {
protected:
    // The list of custom categories stays empty, so the rules in these tests name categories that
    // have no entry of their own.
    void putCustomization(const QJsonArray& folderRules, const QJsonArray& keywordRules,
        const QJsonArray& metadata = {})
    {
        putFile(customizationFile(), toCompactJson(QJsonObject{{"customCategories", QJsonArray()},
                                         {"categoryRules", keywordRules},
                                         {"folderCategoryRules", folderRules},
                                         {"metadataCategories", metadata}}));
    }
};

// The order of precedence is tested with one set of rules, so a case passes only if the stronger
// rules stand aside when they are blank or do not match.
TEST_F(ImagingCategoryRulesTest, HandSetThenLongestFolderRuleThenFirstKeywordRule)
{
    // For /A/B/x.wav both "/A" and "/A/B" match and the longer one wins, with its name trimmed to
    // "Inner". The keyword text ",,promo, ID ," yields just "promo" and "id", since empty pieces
    // would otherwise match everything. The first keyword rule matches each x.wav but has a blank
    // name, so it must be passed over and not end the search.
    putCustomization(
        {folderRule("/A", "Outer"), folderRule("/A/B", " Inner "), folderRule("/R/B/", "Trail"),
            folderRule("/L", "Named"), folderRule("/L/M", "  "), folderRule("/D", "First"), folderRule("/D", "Second")},
        {keywordRule("x", "  "), keywordRule(",,promo, ID ,", "Promos"), keywordRule("PROMO", "Spots")});
    // The rules file has to exist by now, because the test makes no separate call to load it.
    ImagingManager manager;

    const struct {
        const char* path;
        const char* title;
        std::optional<QString> manual;
        std::optional<QString> expected;
    } cases[] = {
        {"/A/B/x.wav", "t", std::nullopt, "Inner"},
        {"/A/x.wav", "t", std::nullopt, "Outer"},
        {"/A/B/x.wav", "t", QString(" Hand "), "Hand"},  // hand-set wins over the folder's own rule
        {"/A/x.wav", "t", QString("   "), "Outer"},      // a blank hand-set category is ignored
        {"/A", "t", std::nullopt, "Outer"},              // the folder itself
        {"/A Extra/x.wav", "t", std::nullopt, std::nullopt},
        {"/R/B/x.wav", "t", std::nullopt, "Trail"},      // stored with a trailing separator
        {"/L/M/x.wav", "t", std::nullopt, std::nullopt}, // blank longest rule: the keywords decide
        {"/L/M/x.wav", "Summer PROMO", std::nullopt, "Promos"},
        {"/D/x.wav", "t", std::nullopt, "First"},        // equally long: the earlier rule
        {"/K/summer promo.mp3", "t", std::nullopt, "Promos"}, // keywords match the path too
        {"/K/Idents/a.mp3", "t", std::nullopt, "Promos"},     // " ID " is the keyword "id"
        {"/K/a.mp3", "t", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The hand-set name is passed in as an argument, so no cart has to exist for these paths.
        EXPECT_EQ(manager.resolveCategory(QUrl::fromLocalFile(c.path), c.title, c.manual), c.expected)
            << c.path << " " << c.title;
    }
}

TEST_F(ImagingCategoryRulesTest, PublishingFollowsTheLabelAndReachesTheCartsAtOnce)
{
    // The publish entry is stored in lower case while the carts' label is "Station Promos", so the
    // lookup has to ignore case.
    putCustomization({folderRule("/I/Spots", "Spots")}, {}, {published("station promos")});
    putFile(metadataFile(),
        toCompactJson(QJsonObject{{"/I/promo.mp3", cacheEntry("Promo", "Station Promos")},
            {"/I/Spots/ad.mp3", cacheEntry("Ad", "Station Promos")},
            {"/I/hand.mp3", cacheEntry("Hand", "Sweepers", "spots ")}}));
    ImagingManager manager;
    EXPECT_TRUE(manager.categoryPublishesMetadata(QString(" Station Promos ")));
    EXPECT_FALSE(manager.categoryPublishesMetadata(QString("  ")));
    EXPECT_FALSE(manager.categoryPublishesMetadata(std::nullopt));

    // Carts are built from the cache alone, so the audio files need not exist.
    manager.publishCachedCarts({QUrl::fromLocalFile("/I")});
    ASSERT_EQ(manager.items().size(), 3);
    // The carts come in path order ignoring case: hand.mp3, promo.mp3, Spots/ad.mp3. Ordering by
    // title would put "Ad" first.
    const ImagingItem& hand = manager.items()[0];
    const ImagingItem& promo = manager.items()[1];
    const ImagingItem& spot = manager.items()[2];
    // The hand-set "spots " is trimmed but keeps its own casing and is not replaced by the rule's
    // "Spots".
    EXPECT_EQ(hand.customCategory, "spots");
    EXPECT_EQ(spot.customCategory, "Spots");
    EXPECT_EQ(promo.customCategory, std::nullopt);
    // The promo has no custom category, so its label is the type name, which publishes. The spot
    // has the same type, but its folder gives it the label "Spots", which does not publish yet.
    EXPECT_TRUE(promo.publishMetadata);
    EXPECT_FALSE(spot.publishMetadata);

    // A blank name changes and saves nothing.
    manager.setCategoryPublishesMetadata(true, QString("  "));
    // Saves wait on a timer of the test clock, so no pending timer means that no save was
    // scheduled.
    EXPECT_EQ(clock.pendingTimerCount(), 0);

    // Switched on twice: one entry; the carts follow without a scan, whatever the casing.
    manager.setCategoryPublishesMetadata(true, QString(" SPOTS "));
    const QUuid firstId = manager.metadataCategories().last().id;
    manager.setCategoryPublishesMetadata(true, QString("Spots"));
    // The entries are now "station promos" and "Spots". The second call replaces the entry of the
    // first, which is why the id is new and the latest casing stands.
    ASSERT_EQ(manager.metadataCategories().size(), 2);
    EXPECT_NE(manager.metadataCategories().last().id, firstId);
    EXPECT_EQ(manager.metadataCategories().last().categoryName, "Spots");
    EXPECT_TRUE(manager.items()[0].publishMetadata);
    EXPECT_TRUE(manager.items()[2].publishMetadata);

    manager.setCategoryPublishesMetadata(false, QString("STATION PROMOS"));
    EXPECT_FALSE(manager.items()[1].publishMetadata);
    EXPECT_EQ(manager.metadataCategories().size(), 1);
}

TEST(ImagingNamesTest, MatchingIgnoresCaseButNotAccentsAndPathsAreStandardized)
{
    // Case is ignored, yet "e" and "é" stay different. The third pair spells the accented letter
    // once as a single code point and once as a letter plus combining accent, and these count as
    // equal.
    EXPECT_TRUE(namesMatch("Station Promos", "STATION promos"));
    EXPECT_FALSE(namesMatch("Cafe", "Café"));
    EXPECT_TRUE(namesMatch(QString::fromUtf8("Caf\u00e9"), QString::fromUtf8("CAFE\u0301")));
    // The double slash and "." vanish, "C/.." cancels out and the trailing slash is dropped, which
    // leaves /A/B/D.
    EXPECT_EQ(standardizedPath("/A//B/./C/../D/"), "/A/B/D");
    EXPECT_EQ(standardizedPath("~/Imaging"), QDir::homePath() + "/Imaging");
    ImagingItem item;
    item.type = ImagingType::promo;
    // Without a custom category, or with a blank one, the name comes from the type.
    EXPECT_EQ(imagingCategoryName(item), "Station Promos");
    item.customCategory = "  Promos \n";
    EXPECT_EQ(imagingCategoryName(item), "Promos");
    item.customCategory = "  ";
    EXPECT_EQ(imagingCategoryName(item), "Station Promos");
}
