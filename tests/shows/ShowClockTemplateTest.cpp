/*
 * Checks the show clock template as a value and as a stored record, then the store that holds a
 * list of them. A template goes through encode to a JSON object and back through decode, which
 * refuses a record with a missing key, a wrong type or an unknown imaging type. Template equality
 * carries the round-trip checks and decides whether the store announces a change.
 */
#include "TestHome.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "shows/ShowClockStore.h"
#include "shows/ShowClockTemplate.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace kestovane;

namespace {

// Each call gives a template with a new id, so a test that compares templates must keep one and
// copy it instead of calling this twice.
ShowClockTemplate sampleTemplate()
{
    ShowClockTemplate clock;
    clock.name = QStringLiteral("Drive Time");
    clock.targetDurationMinutes = 180;
    clock.preferredGenre = QStringLiteral("Rock");
    clock.preferredCustomImagingCategory = QStringLiteral("Station IDs");
    clock.allowedImagingTypes = {ImagingType::sweeper, ImagingType::tob, ImagingType::trafficNews};
    return clock;
}

} // namespace

TEST(ShowClockTemplateTest, ANewTemplateHasItsDefaults)
{
    const ShowClockTemplate clock;
    EXPECT_FALSE(clock.id.isNull());
    EXPECT_EQ(clock.name, "New Clock");
    EXPECT_EQ(clock.targetDurationMinutes, 60);
    EXPECT_TRUE(clock.preferredGenre.isEmpty());
    EXPECT_TRUE(clock.preferredCustomImagingCategory.isEmpty());
    EXPECT_TRUE(clock.allowedImagingTypes.isEmpty());
    // The id is made for each object; an id shared by all new templates would make this fail.
    EXPECT_NE(ShowClockTemplate().id, clock.id);
}

TEST(ShowClockTemplateTest, ATemplateRoundTripsThroughItsSixKeys)
{
    const ShowClockTemplate clock = sampleTemplate();
    const QJsonObject json = encodeRecord(clock, ShowClockTemplate::encode).value();
    // QJsonObject returns its keys sorted, so this list is alphabetical whatever order encode
    // writes them in.
    EXPECT_EQ(json.keys(), QStringList({"allowedImagingTypes", "id", "name", "preferredCustomImagingCategory",
                               "preferredGenre", "targetDurationMinutes"}));
    // Imaging types are stored by these exact texts. Changing one would make existing records
    // unreadable, since decode refuses a text it does not know.
    EXPECT_EQ(json["allowedImagingTypes"].toArray(), QJsonArray({"Sweepers", "Top Of Hour", "Traffic & News"}));
    EXPECT_EQ(json["targetDurationMinutes"].toInt(), 180);
    EXPECT_EQ(decodeRecord(json, ShowClockTemplate::decode), clock);
    // An empty list must still be written as an array, because decode refuses a record without the
    // key.
    EXPECT_EQ(decodeRecord(encodeRecord(ShowClockTemplate(), ShowClockTemplate::encode).value(), ShowClockTemplate::decode)
                  ->allowedImagingTypes,
        QList<ImagingType>());
}

TEST(ShowClockTemplateTest, DecodingNeedsEveryKeyAndKnownImagingTypes)
{
    const QJsonObject complete = encodeRecord(sampleTemplate(), ShowClockTemplate::encode).value();
    for (const QString& key : complete.keys()) {
        // A fresh copy for each key keeps exactly one key missing at a time.
        QJsonObject missing = complete;
        missing.remove(key);
        EXPECT_FALSE(decodeRecord(missing, ShowClockTemplate::decode)) << key.toStdString();
    }
    QJsonObject wrongCase = complete;
    // The stored text is "Sweepers"; the match is case-sensitive, and one unknown entry fails the
    // whole record.
    wrongCase["allowedImagingTypes"] = QJsonArray({"sweepers"});
    EXPECT_FALSE(decodeRecord(wrongCase, ShowClockTemplate::decode));
    QJsonObject textMinutes = complete;
    textMinutes["targetDurationMinutes"] = "60";
    EXPECT_FALSE(decodeRecord(textMinutes, ShowClockTemplate::decode));
    // An unknown key is ignored and does not reach the decoded template.
    QJsonObject extra = complete;
    extra["colour"] = "red";
    EXPECT_EQ(decodeRecord(extra, ShowClockTemplate::decode), decodeRecord(complete, ShowClockTemplate::decode));
}

TEST(ShowClockTemplateTest, EqualityComparesEveryFieldAndTheOrderOfImagingTypes)
{
    const ShowClockTemplate clock = sampleTemplate();
    // The copy keeps the id, so the inequality comes from the changed field alone.
    ShowClockTemplate reordered = clock;
    std::swap(reordered.allowedImagingTypes[0], reordered.allowedImagingTypes[1]);
    EXPECT_NE(reordered, clock);
    ShowClockTemplate renamed = clock;
    renamed.name += QStringLiteral(" ");
    EXPECT_NE(renamed, clock);
    EXPECT_EQ(ShowClockTemplate(clock), clock);
}

TEST(ShowClockTemplateTest, TheStoreHoldsItsKeyAndAnnouncesNewClocks)
{
    ShowClockStore store(QStringLiteral("showClocks"));
    EXPECT_EQ(store.storageKey(), "showClocks");
    EXPECT_TRUE(store.clocks().isEmpty());
    int announced = 0;
    QObject::connect(&store, &ShowClockStore::clocksChanged, [&] { ++announced; });
    const QList<ShowClockTemplate> clocks{sampleTemplate()};
    store.setClocks(clocks);
    // Setting an equal list again is no change, so the count stays at one.
    store.setClocks(clocks);
    EXPECT_EQ(store.clocks(), clocks);
    EXPECT_EQ(announced, 1);
}
