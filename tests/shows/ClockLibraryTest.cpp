/*
 * Runs a library of named clocks through loading, editing and saving in the user defaults. load()
 * takes the working settings and makes a first clock from them when the stored value yields no
 * clock; storing, duplicating and deleting then act on the clock named by the active id. Edits
 * stay in memory until save(), which first backs up a stored value that could not be read in full.
 * The fixture's settings and test clock feed both the library and the expected values, so changing
 * or advancing them affects later steps.
 */
#include "ShowsTestSupport.h"

#include "shows/AutomationClockLibrary.h"
#include "shows/PlayoutAutomationSettings.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <functional>
#include <limits>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The default date has a fraction, in seconds since the start of 2001, the unit the library
// stores.
QJsonObject clockJson(const QUuid& id, const char* name, const QJsonArray& slotList = {}, double updatedAt = 100.5)
{
    return {{"id", uuidText(id)}, {"name", name}, {"slots", slotList}, {"updatedAt", updatedAt}};
}

void storeClockLibrary(const QJsonObject& library)
{
    storeBytes(AutomationClockLibrary::kStorageKey, toCompactJson(library));
}

// The date is fixed at the start of 1970, far from the test clock, so a clock that gets a new
// stamp can be told from an untouched one.
AutomationSavedClock namedClock(const QString& name, QList<AutomationClockSlot> slotList = {})
{
    AutomationSavedClock clock;
    clock.name = name;
    clock.clockSlots = std::move(slotList);
    clock.updatedAt = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    return clock;
}

// Three clocks A, B and C; `active` names the active one by position.
AutomationClockLibrary threeClocks(int active)
{
    AutomationClockLibrary library;
    library.clocks = {namedClock("A"), namedClock("B"), namedClock("C")};
    // The id can be taken only after the list is filled. The position must be 0, 1 or 2, as it is
    // not checked here.
    library.activeClockID = library.clocks[active].id;
    return library;
}

// Keeps the order of the library, so comparing names also checks each clock's place.
QStringList namesOf(const AutomationClockLibrary& library)
{
    QStringList names;
    for (const AutomationSavedClock& clock : library.clocks) {
        names.append(clock.name);
    }
    return names;
}

QString activeName(const AutomationClockLibrary& library)
{
    for (const AutomationSavedClock& clock : library.clocks) {
        // The optional is tested before it is read. A library without an active id and one whose
        // id matches no clock both end at "(none)".
        if (library.activeClockID && clock.id == *library.activeClockID) {
            return clock.name;
        }
    }
    return "(none)";
}

} // namespace

class ClockLibraryTest : public KestovaneTest {
protected:
    // Built anew for each test. Untouched, it is the default record: the name "Main Clock" and
    // seventeen slots.
    PlayoutAutomationSettings settings;
};

// After a load some clock is active. A missing, null or unknown active id selects the first clock,
// here A, while an id that matches is respected and gives B. With no clocks in the list, or no
// list, the working copy becomes the only clock.
TEST_F(ClockLibraryTest, LoadingStartsFromTheWorkingCopyWhenNothingUsableIsStored)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const struct {
        const char* name;
        // No value means that nothing is written to the store, which differs from storing an empty
        // object.
        std::optional<QJsonObject> stored;
        QStringList names;
        QString active;
    } cases[] = {
        {"nothing stored", std::nullopt, {"Main Clock"}, "Main Clock"},
        {"no clocks", QJsonObject{{"clocks", QJsonArray()}}, {"Main Clock"}, "Main Clock"},
        {"no clocks member", QJsonObject{{"activeClockID", uuidText(a)}}, {"Main Clock"}, "Main Clock"},
        {"no active id", QJsonObject{{"clocks", QJsonArray{clockJson(a, "A"), clockJson(b, "B")}}}, {"A", "B"}, "A"},
        {"null active id", QJsonObject{{"activeClockID", QJsonValue()}, {"clocks", QJsonArray{clockJson(a, "A"), clockJson(b, "B")}}},
            {"A", "B"}, "A"},
        {"dangling active id",
            QJsonObject{{"activeClockID", uuidText(QUuid::createUuid())}, {"clocks", QJsonArray{clockJson(a, "A"), clockJson(b, "B")}}},
            {"A", "B"}, "A"},
        {"second clock active", QJsonObject{{"activeClockID", uuidText(b)}, {"clocks", QJsonArray{clockJson(a, "A"), clockJson(b, "B")}}},
            {"A", "B"}, "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case needs an empty store, and a fresh home keeps each case from meeting the
        // value of the one before.
        TestHome freshHome;
        if (c.stored) {
            storeClockLibrary(*c.stored);
        }
        const AutomationClockLibrary library = AutomationClockLibrary::load(settings);
        EXPECT_EQ(namesOf(library), c.names);
        EXPECT_EQ(activeName(library), c.active);
        // Only a clock made from the working copy has its slots and the current time; the stored
        // clocks here have empty slot lists and a date of their own.
        if (c.names == QStringList{"Main Clock"}) {
            EXPECT_EQ(library.clocks[0].clockSlots, settings.clockSlots) << "the same slot ids";
            EXPECT_EQ(library.clocks[0].updatedAt, clock.now());
        }
    }
}

TEST_F(ClockLibraryTest, ALibraryInTheOriginalEncodersFormLoads)
{
    // The members come in varying order, the UUIDs in both letter cases, and the second clock has
    // an unknown member "extra". None of this makes a clock unreadable.
    storeBytes(AutomationClockLibrary::kStorageKey,
        "{\"clocks\":[{\"updatedAt\":787654321.25,\"slots\":[{\"stopAfter\":true,\"category\":\"Genre: Rock\","
        "\"kind\":\"Music\",\"minute\":0,\"id\":\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\"},{\"category\":\"Sweepers\","
        "\"id\":\"A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11\",\"minute\":30,\"kind\":\"Imaging\",\"stopAfter\":false}],"
        "\"name\":\"Mornings\",\"id\":\"F47AC10B-58CC-4372-A567-0E02B2C3D479\"},{\"id\":\"9C5B94B1-35AD-49BB-B118-8E8FC24ABF80\","
        "\"name\":\"Nights\",\"slots\":[],\"updatedAt\":0,\"extra\":1}],\"activeClockID\":\"9C5B94B1-35AD-49BB-B118-8E8FC24ABF80\"}");

    const AutomationClockLibrary library = AutomationClockLibrary::load(settings);
    ASSERT_EQ(namesOf(library), (QStringList{"Mornings", "Nights"}));
    EXPECT_EQ(activeName(library), "Nights");
    const AutomationSavedClock& mornings = library.clocks[0];
    // Compared as a UUID rather than as text, so the upper case in the stored form makes no
    // difference.
    EXPECT_EQ(mornings.id, QUuid("{f47ac10b-58cc-4372-a567-0e02b2c3d479}"));
    // Dates count seconds from midnight UTC on 1 January 2001. 787654321.25 seconds is
    // 787654321250 milliseconds, so the quarter of a second must not be lost.
    EXPECT_EQ(mornings.updatedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addMSecs(787654321250));
    ASSERT_EQ(mornings.clockSlots.size(), 2);
    EXPECT_EQ(mornings.clockSlots[0].id, QUuid("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
    EXPECT_EQ(mornings.clockSlots[0].category, "Genre: Rock");
    EXPECT_TRUE(mornings.clockSlots[0].stopAfter);
    EXPECT_EQ(mornings.clockSlots[1].kind, AutomationSlotKind::imaging);
    EXPECT_EQ(mornings.clockSlots[1].minute, 30);
    // A stored 0 is the reference date itself, not a missing date.
    EXPECT_EQ(library.clocks[1].updatedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

TEST_F(ClockLibraryTest, SaveThenLoadGivesTheSameLibraryInTheStoredForm)
{
    // Nothing is stored yet, so this gives the main clock with its seventeen slots. The two
    // appended below land at indexes 17 and 18.
    AutomationClockLibrary library = AutomationClockLibrary::load(settings);
    library.clocks[0].clockSlots.append(slotAt(75, AutomationSlotKind::imaging, "Beds"));
    library.clocks[0].clockSlots.append(slotAt(std::numeric_limits<int>::min(), AutomationSlotKind::music, "Any Music"));
    // Adding a clock also makes it active, so the stored active id is expected to be that of the
    // second clock.
    library.addClock("Clock 2");
    library.save();

    EXPECT_EQ(AutomationClockLibrary::load(settings), library);
    const QJsonObject object = QJsonDocument::fromJson(storedBytes(AutomationClockLibrary::kStorageKey)).object();
    EXPECT_EQ(object["activeClockID"].toString(), uuidText(library.clocks[1].id));
    // The test clock stands at noon UTC on 1 January 2026. That is 9131 days after the reference
    // date: 9131 × 86400 + 43200 = 788961600.
    EXPECT_EQ(object["clocks"].toArray()[0].toObject()["updatedAt"].toDouble(), 788961600.0) << "seconds since 2001";
    const QJsonArray slotList = object["clocks"].toArray()[0].toObject()["slots"].toArray();
    EXPECT_EQ(slotList[17].toObject()["minute"].toInteger(), 75);
    // Read as a 64-bit integer, so the lowest int is seen exactly as it was written.
    EXPECT_EQ(slotList[18].toObject()["minute"].toInteger(), -2147483648LL);
}

// The name, slots and date of the active clock are replaced, while its id and place stay. A name
// of blanks, tabs or line breaks becomes "Untitled Clock", but one with other characters is kept
// as typed: " Drive " does not lose its outer blanks.
TEST_F(ClockLibraryTest, StoringTheWorkingCopyKeepsTheClocksPlaceAndNamesBlankClocks)
{
    const struct {
        QString workingName;
        QString stored;
    } cases[] = {{"   ", "Untitled Clock"}, {" \n\t", "Untitled Clock"}, {" Drive ", " Drive "}, {"", "Untitled Clock"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workingName.toStdString());
        // The middle clock is active, so a change to either neighbour or a move in the list would
        // show in the names.
        AutomationClockLibrary library = threeClocks(1);
        const QUuid id = library.clocks[1].id;
        settings.clockName = c.workingName;
        // The time moves on in each case, so the expected stamp is never the one from an earlier
        // case.
        clock.advance(60);
        library.storeActiveClock(settings);
        EXPECT_EQ(namesOf(library), (QStringList{"A", c.stored, "C"}));
        EXPECT_EQ(library.clocks[1].id, id);
        EXPECT_EQ(library.clocks[1].clockSlots, settings.clockSlots);
        EXPECT_EQ(library.clocks[1].updatedAt, clock.now());
    }

    AutomationClockLibrary dangling = threeClocks(0);
    // With an id that matches no clock there is nowhere to store the working copy, and the library
    // must stay exactly as it was.
    dangling.activeClockID = QUuid::createUuid();
    const AutomationClockLibrary before = dangling;
    dangling.storeActiveClock(settings);
    EXPECT_EQ(dangling, before);
}

TEST_F(ClockLibraryTest, AddingAndDuplicatingAppendAnActiveClock)
{
    AutomationClockLibrary library = AutomationClockLibrary::load(settings);
    const QList<AutomationClockSlot> original = library.clocks[0].clockSlots;

    const std::optional<QUuid> first = library.duplicateActiveClock();
    // The first copy became active, so this copies the copy. That is where the name "Main Clock
    // Copy Copy" comes from.
    const std::optional<QUuid> second = library.duplicateActiveClock();
    EXPECT_EQ(namesOf(library), (QStringList{"Main Clock", "Main Clock Copy", "Main Clock Copy Copy"}));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(library.activeClockID, second);
    // mid(1) skips the source clock. The temporary list it returns lives until the loop ends.
    for (const AutomationSavedClock& copy : library.clocks.mid(1)) {
        ASSERT_EQ(copy.clockSlots.size(), original.size());
        for (qsizetype i = 0; i < original.size(); ++i) {
            EXPECT_NE(copy.clockSlots[i].id, original[i].id);
            // Once the id is replaced by the source's, the slots must be equal: a copy gets new
            // slot ids and keeps the rest.
            AutomationClockSlot sameId = copy.clockSlots[i];
            sameId.id = original[i].id;
            EXPECT_EQ(sameId, original[i]);
        }
    }

    const QUuid added = library.addClock("Clock 4");
    EXPECT_EQ(library.clocks.last().name, "Clock 4");
    // An added clock starts without slots; it takes none from the clock that was active before.
    EXPECT_TRUE(library.clocks.last().clockSlots.isEmpty());
    EXPECT_EQ(library.activeClockID, added);

    library.activeClockID = QUuid::createUuid();
    // Taken after the active id is broken, so it shows that a failed duplicate adds nothing and
    // leaves even the dangling id in place.
    const AutomationClockLibrary before = library;
    EXPECT_EQ(library.duplicateActiveClock(), std::nullopt);
    EXPECT_EQ(library, before);
}

// The clock that slides into the freed position becomes active: deleting index 1 of A, B, C
// selects C. Deleting the last one leaves no clock at that index, so the new last one, B, is
// selected. A library is never left empty, as the only clock is replaced by a new "Clock 1".
TEST_F(ClockLibraryTest, DeletingMakesTheClockInItsPlaceActive)
{
    const struct {
        const char* name;
        std::function<AutomationClockLibrary()> make;
        QStringList names;
        QString active;
    } cases[] = {
        {"middle of three", [] { return threeClocks(1); }, {"A", "C"}, "C"},
        {"last of three", [] { return threeClocks(2); }, {"A", "B"}, "B"},
        {"first of three", [] { return threeClocks(0); }, {"B", "C"}, "B"},
        {"the only clock",
            [] {
                AutomationClockLibrary library;
                library.clocks = {namedClock("A", {slotAt(1, AutomationSlotKind::music)})};
                library.activeClockID = library.clocks[0].id;
                return library;
            },
            {"Clock 1"}, "Clock 1"},
        {"dangling active id",
            [] {
                AutomationClockLibrary library = threeClocks(2);
                // The id matches none of the three, so no clock is removed and the first becomes
                // active.
                library.activeClockID = QUuid::createUuid();
                return library;
            },
            {"A", "B", "C"}, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AutomationClockLibrary library = c.make();
        const std::optional<QUuid> active = library.deleteActiveClock();
        EXPECT_EQ(namesOf(library), c.names);
        EXPECT_EQ(activeName(library), c.active);
        // The result is the id that is active after the deletion, not the id of the deleted clock.
        EXPECT_EQ(active, library.activeClockID);
    }
    AutomationClockLibrary library = AutomationClockLibrary::load(settings);
    library.clocks[0].clockSlots.clear();
    library.deleteActiveClock();
    EXPECT_TRUE(library.clocks[0].clockSlots.isEmpty());
    EXPECT_EQ(library.clocks[0].updatedAt, clock.now());

    // Having no active id differs from having an unknown one: nothing is removed, no clock is
    // selected, and the result is empty.
    AutomationClockLibrary noActive = threeClocks(0);
    noActive.activeClockID.reset();
    EXPECT_EQ(noActive.deleteActiveClock(), std::nullopt);
    EXPECT_EQ(namesOf(noActive), (QStringList{"A", "B", "C"}));
}

TEST_F(ClockLibraryTest, SummaryCountsTheSlotsByKind)
{
    EXPECT_EQ(namedClock("A").summary(), "No slots yet");
    // The word stays "slots" for a count of one. A clock without slots has a text of its own
    // instead of three zeros.
    EXPECT_EQ(namedClock("A", {slotAt(0, AutomationSlotKind::music)}).summary(), "1 slots, 1 music, 0 imaging");
    // The default slots split into 11 music and 6 imaging, which add up to 17.
    EXPECT_EQ(namedClock("A", settings.clockSlots).summary(), "17 slots, 11 music, 6 imaging");
}

TEST_F(ClockLibraryTest, ABadClockIsLeftOutAndTheStoredLibraryKeptAsideBeforeTheNextSave)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // This id serves only while the table is built, because the loop variable below has the same
    // name and hides it.
    const QUuid c = QUuid::createUuid();
    QJsonObject withoutDate = clockJson(b, "B");
    withoutDate.remove("updatedAt");
    // The kind is "music" where the stored form is "Music". One such slot drops its whole clock,
    // not just the slot.
    const QJsonArray badSlot{QJsonObject{{"id", uuidText(QUuid::createUuid())}, {"minute", 1}, {"kind", "music"},
        {"category", "Any Music"}, {"stopAfter", false}}};
    // Unlike the settings record, a library keeps the parts that can be read. In the second case
    // the active id names the dropped clock B, so A takes over. A bad active id costs no clock,
    // yet the stored value still counts as unreadable and has to be kept aside.
    const struct {
        const char* name;
        QByteArray stored;
        QStringList names;
        QString active;
    } cases[] = {
        {"one clock without updatedAt",
            toCompactJson(QJsonObject{{"activeClockID", uuidText(c)}, {"clocks", QJsonArray{clockJson(a, "A"), withoutDate, clockJson(c, "C")}}}),
            {"A", "C"}, "C"},
        {"one clock with a bad slot kind",
            toCompactJson(QJsonObject{{"activeClockID", uuidText(b)}, {"clocks", QJsonArray{clockJson(a, "A"), clockJson(b, "B", badSlot), clockJson(c, "C")}}}),
            {"A", "C"}, "A"},
        {"an active id that is no UUID",
            toCompactJson(QJsonObject{{"activeClockID", "not-a-uuid"}, {"clocks", QJsonArray{clockJson(a, "A"), clockJson(c, "C")}}}),
            {"A", "C"}, "A"},
        {"not JSON", "{\"clocks\": [", {"Main Clock"}, "Main Clock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome freshHome;
        storeBytes(AutomationClockLibrary::kStorageKey, c.stored);
        const AutomationClockLibrary library = AutomationClockLibrary::load(settings);
        EXPECT_EQ(namesOf(library), c.names);
        EXPECT_EQ(activeName(library), c.active);
        EXPECT_TRUE(backupKeysOf(AutomationClockLibrary::kStorageKey).isEmpty()) << "loading writes nothing";

        const QStringList lines = printedLines([&] { library.save(); });
        const QStringList backups = backupKeysOf(AutomationClockLibrary::kStorageKey);
        ASSERT_EQ(backups.size(), 1);
        // The backup is the whole stored library, byte for byte, so the clock that was left out
        // can still be found in it.
        EXPECT_EQ(UserDefaults::standard().dataForKey(backups[0]), c.stored);
        EXPECT_EQ(lines, QStringList{"PlayoutAutomation: kept unreadable Kestovane.PlayoutAutomation.ClockLibrary.v1 under " + backups[0]});
        EXPECT_EQ(AutomationClockLibrary::load(settings), library);

        // The stored value is now the library's own readable form, so a further save finds nothing
        // to keep.
        EXPECT_TRUE(printedLines([&] { library.save(); }).isEmpty()) << "what was kept is not kept twice";
        EXPECT_EQ(backupKeysOf(AutomationClockLibrary::kStorageKey).size(), 1);
    }
}

TEST_F(ClockLibraryTest, AReadableLibraryIsWrittenOverWithoutABackup)
{
    // The first save finds an empty store and the second a readable library, so neither has a
    // reason for a backup, although the second changes the content.
    AutomationClockLibrary library = AutomationClockLibrary::load(settings);
    library.save();
    library.addClock("Clock 2");
    EXPECT_TRUE(printedLines([&] { library.save(); }).isEmpty());
    EXPECT_TRUE(backupKeysOf(AutomationClockLibrary::kStorageKey).isEmpty());
}
