/*
 * Checks how saved segues are sorted into categories, found by a search text and listed by date.
 * The first tests build records in memory and put them straight to the category rules and the
 * filter, with no widgets involved. The last test goes the longer way round: records are written
 * to a JSON file, read by a store and listed by the library model. The tables hold one case per
 * row, and a failing case names itself in the message.
 */
#include "SavedSegueFixtures.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "library/views/SavedSegueCategory.h"
#include "library/views/SavedSegueFilter.h"
#include "library/views/SavedSeguesLibraryModel.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonWriter.h"
#include "playout/SavedSegueStore.h"

#include <gtest/gtest.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Category = SavedSegueCategory;

// Walks the categories in the order of allCases, so the expected lists below must keep that order
// too: All, Voice Tracks, Sweepers, Songs, Overlays. QList compares position by position, and a
// right set in another order would fail.
QList<Category> categoriesOf(const SavedSegueRecord& record)
{
    QList<Category> found;
    for (Category category : SavedSegueCategories::allCases) {
        if (SavedSegueCategories::matches(category, record)) {
            found.append(category);
        }
    }
    return found;
}

} // namespace

// Which groups a record is in and which one colours it.
TEST(SavedSegueCategoryTest, MembershipAndPrimaryFollowTheItemKinds)
{
    struct Case {
        const char* what;
        QList<ShowSnapshotItem> items;
        QList<Category> categories;
        Category primary;
    };
    // A record can be in several groups but has one primary. Read together, the rows rank a voice
    // track above an overlay and an overlay above a sweeper. In these rows all is the primary just
    // where no other group matches.
    const QList<Case> cases{
        {"no items", {}, {Category::all}, Category::all},
        {"imaging without the flag is a sweeper", {segueItem("Sweep", "imaging")}, {Category::all, Category::sweepers},
            Category::sweepers},
        {"a voice-track cart is not a sweeper", {voiceTrackItem("Link")}, {Category::all, Category::voiceTracks},
            Category::voiceTracks},
        {"a voice track beside a flagless cart", {voiceTrackItem("Link"), segueItem("Sweep", "imaging")},
            {Category::all, Category::voiceTracks, Category::sweepers}, Category::voiceTracks},
        {"\"Song\" is no song", {segueItem("Upper", "Song")}, {Category::all}, Category::all},
        {"voice track over overlay", {segueItem("Hit", "song", overlay), voiceTrackItem("Talk")},
            {Category::all, Category::voiceTracks, Category::songs, Category::overlays}, Category::voiceTracks},
        {"overlay over sweeper", {segueItem("Sweep", "imaging", overlay), segueItem("Hit")},
            {Category::all, Category::sweepers, Category::songs, Category::overlays}, Category::overlays},
        {"songs only", {segueItem("A"), segueItem("B")}, {Category::all, Category::songs}, Category::songs},
    };
    for (const Case& test : cases) {
        const SavedSegueRecord record = segueRecord(test.what, test.items);
        EXPECT_EQ(categoriesOf(record), test.categories) << test.what;
        EXPECT_EQ(SavedSegueCategories::primary(record), test.primary) << test.what;
    }
}

TEST(SavedSegueCategoryTest, NamesRoundTripExactly)
{
    QStringList names;
    for (Category category : SavedSegueCategories::allCases) {
        names.append(SavedSegueCategories::rawValue(category));
        EXPECT_EQ(SavedSegueCategories::fromRawValue(names.last()), category);
    }
    EXPECT_EQ(names, (QStringList{"All", "Voice Tracks", "Sweepers", "Songs", "Overlays"}));
    // The lookup is exact. Neither another letter case nor a trailing space is forgiven, and an
    // unknown name gives an empty optional instead of falling back to some category.
    EXPECT_EQ(SavedSegueCategories::fromRawValue("songs"), std::nullopt);
    EXPECT_EQ(SavedSegueCategories::fromRawValue("Songs "), std::nullopt);
}

// The visible list for a category and a search text, over one small store; the counts never move.
TEST(SavedSegueCategoryTest, SearchAndCategoryNarrowTheListButNotTheCounts)
{
    // Positions in this list matter, since the filter answers with row numbers into it. Songs are
    // in rows 0, 1 and 4, and imaging without the voice-track flag is in rows 0 and 2, which gives
    // the counts of 3 and 2 checked below.
    const QList<SavedSegueRecord> store{
        segueRecord("Morning café", {segueItem("Sunrise"), segueItem("ID", "imaging")}),
        segueRecord("Gap", {segueItem("First"), segueItem("Second")}),
        segueRecord("Sweep only", {segueItem("Laser sweep", "imaging")}),
        segueRecord("Empty hand-over", {}),
        segueRecord("Artist line", {segueItem("Tune", "song", [](ShowSnapshotItem& item) {
            item.artist = QStringLiteral("Ñandú");
            item.albumName = QStringLiteral("Live");
        })}),
    };
    SavedSegueFilter filter;
    filter.setRecords(store);
    struct Case {
        Category category;
        const char* search;
        QStringList shown;
    };
    // The query is matched as one phrase, without regard to case or accents. "gap first" runs from
    // the record's name into its first title, while "café morning" has the words in the wrong
    // order. Spaces inside the phrase count: "first second" finds nothing, but with three spaces
    // it finds Gap, whose items have no artist or album set. A text of blanks alone is no search.
    const QList<Case> cases{
        {Category::all, "", {"Morning café", "Gap", "Sweep only", "Empty hand-over", "Artist line"}},
        {Category::all, "   \n", {"Morning café", "Gap", "Sweep only", "Empty hand-over", "Artist line"}},
        {Category::all, "CAFE", {"Morning café"}},
        {Category::all, "café morning", {}},
        {Category::all, "hand-over", {"Empty hand-over"}},
        {Category::all, "gap first", {"Gap"}},
        {Category::all, "first second", {}},
        {Category::all, "first   second", {"Gap"}},
        {Category::all, "nandu live", {"Artist line"}},
        {Category::all, "SWEEP", {"Sweep only"}},
        {Category::songs, "sweep", {}},
        {Category::sweepers, "", {"Morning café", "Sweep only"}},
        {Category::voiceTracks, "", {}},
    };
    for (const Case& test : cases) {
        // The typed text is turned into a query once, and both filter calls below get that same
        // query, so the list and the single-record test judge the same thing.
        const QString query = SavedSegueFilter::searchQuery(QString::fromUtf8(test.search));
        QStringList shown;
        for (int row : filter.filteredRows(test.category, query)) {
            shown.append(store.at(row).name);
            // With a search on, a listed row must also pass the single-record test, so the two
            // ways of asking cannot drift apart unnoticed.
            EXPECT_TRUE(query.isEmpty() || SavedSegueFilter::matchesSearch(store.at(row), query));
        }
        EXPECT_EQ(shown, test.shown) << SavedSegueCategories::rawValue(test.category).toStdString() << " / " << test.search;
        EXPECT_EQ(filter.categoryCount(Category::all), 5);
        EXPECT_EQ(filter.categoryCount(Category::songs), 3);
        EXPECT_EQ(filter.categoryCount(Category::sweepers), 2);
        EXPECT_EQ(filter.categoryCount(Category::overlays), 0);
    }
}

// Records read from the file are listed newest first; equal dates keep the file's order.
class SavedSegueFileOrderTest : public KestovaneTest {};

TEST_F(SavedSegueFileOrderTest, SavedSeguesFromTheFileAreNewestFirstAndStableOnEqualDates)
{
    // The last argument is the minute of the update. Minute 9 comes first and minute 1 last; the
    // three records at minute 5 must stay in the order one, two, three, which an unstable sort
    // could break.
    const QList<SavedSegueRecord> written{
        segueRecord("Tie one", {}, 5),
        segueRecord("Oldest", {}, 1),
        segueRecord("Tie two", {}, 5),
        segueRecord("Newest", {}, 9),
        segueRecord("Tie three", {}, 5),
    };
    const QString path = home.file("savedSegues.json");
    // The file is written before the store is built, because nothing in this test asks the store
    // to read again later.
    putFile(path, toCompactJson(encodeRecordList(written, SavedSegueRecord::encode).array));
    SavedSegueStore store(QUrl::fromLocalFile(path));
    SavedSeguesLibraryModel model(&store, nullptr);
    // No view exists here to report that the tab is shown, so the test does it; the newest record
    // is then expected to be selected.
    model.tabDidAppear();
    EXPECT_EQ(names(model.filteredSegues()), (QStringList{"Newest", "Tie one", "Tie two", "Tie three", "Oldest"}));
    EXPECT_EQ(model.selectedID(), store.segues().first().id);
}
