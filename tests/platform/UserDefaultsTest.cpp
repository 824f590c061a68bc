/*
 * Exercises a typed key-value store kept in a JSON file: its conversions, registered defaults,
 * change signals, delayed saving and recovery from damaged files. A test changes a store, moves
 * the fixture's clock or flushes to make it save, then opens a second store on the same path to
 * see what reached the disk. Readers see a change in memory at once, while the file follows after
 * a pause, at flush() or at destruction. The last test covers the shared standard store, which
 * moves with the config folder.
 */
#include "EventLoopWait.h"
#include "TestHome.h"

#include "platform/foundation/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

using namespace kestovane;
using Type = UserDefaults::Type;

namespace {

// Both limits are also where the integer reader stops: a stored 1e30 reads as the largest value
// and -1e30 as the smallest.
constexpr qint64 kMaxInteger = std::numeric_limits<qint64>::max();
constexpr qint64 kMinInteger = std::numeric_limits<qint64>::min();

class UserDefaultsTest : public test::KestovaneTest {
protected:
    // Tests may point this elsewhere before they call open(), as the failed-write tests do.
    QString path = home.file(QStringLiteral("config/preferences.json"));

    // Each call loads the file anew, so a store opened beside a living one shows what has been
    // saved, not what the other holds in memory.
    std::unique_ptr<UserDefaults> open() { return std::make_unique<UserDefaults>(path); }

    void writeRaw(const QByteArray& bytes)
    {
        // QFile creates a file but not its folder, so the folder has to exist before the open.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QStringList movedAsideFiles() const
    {
        // The wildcard stands for the stamp that is added to the name when a file is set aside.
        return QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("preferences.json.unreadable-*")}, QDir::Files);
    }
};

// Same kind and same value, all the way down (QVariant's own == calls 1 and 1.0 equal).
void expectSameValue(const QVariant& actual, const QVariant& expected, const QString& where)
{
    // A failed ASSERT returns from this call alone, so a mismatch ends the descent into one value
    // while its siblings are still compared.
    ASSERT_EQ(actual.typeId(), expected.typeId()) << qPrintable(where) << ": " << actual.typeName() << " vs " << expected.typeName();
    if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList a = actual.toList();
        const QVariantList e = expected.toList();
        ASSERT_EQ(a.size(), e.size()) << qPrintable(where);
        for (qsizetype i = 0; i < e.size(); ++i) {
            expectSameValue(a[i], e[i], where + QStringLiteral("[%1]").arg(i));
        }
    } else if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap a = actual.toMap();
        const QVariantMap e = expected.toMap();
        // QVariantMap keeps its keys sorted, so equal key lists mean the same set of keys, and the
        // loop below can look each one up in the actual map.
        ASSERT_EQ(a.keys(), e.keys()) << qPrintable(where);
        for (auto it = e.begin(); it != e.end(); ++it) {
            // The path grows with the descent, so a failure names the exact spot, for example
            // "dictionary.nested[0].deep".
            expectSameValue(a.value(it.key()), it.value(), where + QLatin1Char('.') + it.key());
        }
    } else {
        EXPECT_EQ(actual, expected) << qPrintable(where);
    }
}

TEST_F(UserDefaultsTest, EveryKindKeepsItsTypeAndValueThroughTheFile)
{
    // The length is given because the first byte is zero, at which a plain C string would end. The
    // bytes are not valid UTF-8 either, so they would not survive being stored as plain text.
    const QByteArray bytes("\x00\xff\x80pcm\n", 7);
    // The values sit where a JSON round trip tends to lose something: 9007199254740993 is 2^53 +
    // 1, which a double cannot hold, 3.0 could come back as an integer, and 5e-324 is the smallest
    // positive double.
    const QVariantMap values{
        {"bool", true},
        {"falseBool", false},
        {"integer", qint64(42)},
        {"largest", kMaxInteger},
        {"smallest", kMinInteger},
        {"beyondDoublePrecision", qint64(9007199254740993LL)},
        {"wholeDouble", 3.0},
        {"tenth", 0.1},
        {"third", 1.0 / 3.0},
        {"tiny", 5e-324},
        {"text", QStringLiteral("Größe \"quoted\" ✓")},
        {"emptyText", QString()},
        {"data", bytes},
        {"emptyData", QByteArray()},
        {"emptyList", QVariantList()},
        {"list", QVariantList{qint64(1), 1.5, QStringLiteral("x"), false, bytes}},
        {"dictionary",
         QVariantMap{{"nested", QVariantList{QVariantMap{{"deep", qint64(-3)}}, 2.0}}, {"flag", true}, {"blob", bytes}}},
    };
    {
        // No flush here: leaving the block destroys the store, and that writes the file read
        // below.
        auto store = open();
        for (auto it = values.begin(); it != values.end(); ++it) {
            ASSERT_TRUE(store->set(it.key(), it.value())) << qPrintable(it.key());
        }
        store->registerDefaults({{"onlyRegistered", qint64(7)}});
    }

    auto reloaded = open();
    EXPECT_EQ(reloaded->storedKeys(), values.keys());
    for (auto it = values.begin(); it != values.end(); ++it) {
        expectSameValue(reloaded->object(it.key()), it.value(), it.key());
    }
    EXPECT_EQ(reloaded->type("wholeDouble"), Type::Double);
    EXPECT_EQ(reloaded->type("data"), Type::Data);
    EXPECT_EQ(reloaded->type("dictionary"), Type::Dictionary);
    EXPECT_FALSE(reloaded->object("onlyRegistered").isValid()) << "registered defaults are never written";
}

struct ConversionCase {
    QVariant stored;
    // A number is true unless it is zero, so 0.4 is true although its integer is 0. In text,
    // blanks, a sign and zeros are passed over, and the next character decides: a digit from 1 to
    // 9, Y, y or t gives true. So "-0y" is true, while "00" and "0.9" are false.
    bool asBool;
    // Fractions are cut towards zero (-2.9 gives -2) and values out of range stop at the nearest
    // limit. Text is read up to the first character that is not part of a whole number, so "1.5e3
    // Hz" gives 1.
    qint64 asInteger;
    // Text is read as far as it forms a decimal number: "1.5e3 Hz" gives 1500, and "2e" gives 2
    // because the exponent has no digits. An overflowing "1e999" gives 0, as do "inf" and "nan".
    double asDouble;
    // Nothing for bytes, lists and dictionaries, which have no text form. Booleans read as "1" or
    // "0", and a whole double such as 3.0 as "3".
    std::optional<QString> asString;
};

TEST_F(UserDefaultsTest, ConvertingReadersFollowOneSetOfRules)
{
    const QByteArray bytes("1");
    const ConversionCase cases[] = {
        {true, true, 1, 1.0, "1"},
        {false, false, 0, 0.0, "0"},
        {qint64(0), false, 0, 0.0, "0"},
        {qint64(-7), true, -7, -7.0, "-7"},
        {kMaxInteger, true, kMaxInteger, 9223372036854775807.0, "9223372036854775807"},
        {2.9, true, 2, 2.9, "2.9"},
        {-2.9, true, -2, -2.9, "-2.9"},
        {0.4, true, 0, 0.4, "0.4"},
        {3.0, true, 3, 3.0, "3"},
        {1e30, true, kMaxInteger, 1e30, "1e+30"},
        {-1e30, true, kMinInteger, -1e30, "-1e+30"},
        {QStringLiteral("YES"), true, 0, 0.0, "YES"},
        {QStringLiteral("true"), true, 0, 0.0, "true"},
        {QStringLiteral("t"), true, 0, 0.0, "t"},
        {QStringLiteral("no"), false, 0, 0.0, "no"},
        {QStringLiteral("false"), false, 0, 0.0, "false"},
        {QStringLiteral(""), false, 0, 0.0, ""},
        {QStringLiteral("  +007"), true, 7, 7.0, "  +007"},
        {QStringLiteral(" \t12 dB"), true, 12, 12.0, " \t12 dB"},
        {QStringLiteral("-0y"), true, 0, 0.0, "-0y"},
        {QStringLiteral("00"), false, 0, 0.0, "00"},
        {QStringLiteral("0.9"), false, 0, 0.9, "0.9"},
        {QStringLiteral(".5"), false, 0, 0.5, ".5"},
        {QStringLiteral("-3.75"), true, -3, -3.75, "-3.75"},
        {QStringLiteral("42px"), true, 42, 42.0, "42px"},
        {QStringLiteral("1.5e3 Hz"), true, 1, 1500.0, "1.5e3 Hz"},
        {QStringLiteral("2e"), true, 2, 2.0, "2e"},
        {QStringLiteral("99999999999999999999"), true, kMaxInteger, 1e20, "99999999999999999999"},
        {QStringLiteral("-99999999999999999999"), true, kMinInteger, -1e20, "-99999999999999999999"},
        {QStringLiteral("1e999"), true, 1, 0.0, "1e999"},
        {QStringLiteral("inf"), false, 0, 0.0, "inf"},
        {QStringLiteral("nan"), false, 0, 0.0, "nan"},
        {QStringLiteral("0x1A"), false, 0, 0.0, "0x1A"},
        {QStringLiteral("abc"), false, 0, 0.0, "abc"},
        {bytes, false, 0, 0.0, std::nullopt},
        {QVariantList{qint64(1)}, false, 0, 0.0, std::nullopt},
        {QVariantMap{{"a", true}}, false, 0, 0.0, std::nullopt},
    };
    auto store = open();
    for (const ConversionCase& c : cases) {
        // One key is reused for all rows, so each set also has to replace a value that may be of
        // another kind.
        ASSERT_TRUE(store->set("k", c.stored));
        // Lists and dictionaries give no text here, so the type name is added to tell their rows
        // apart in a failure.
        const QString shown = c.stored.toString() + QLatin1Char(' ') + QLatin1String(c.stored.typeName());
        EXPECT_EQ(store->boolForKey("k"), c.asBool) << qPrintable(shown);
        EXPECT_EQ(store->integerForKey("k"), c.asInteger) << qPrintable(shown);
        EXPECT_DOUBLE_EQ(store->doubleForKey("k"), c.asDouble) << qPrintable(shown);
        EXPECT_EQ(store->stringForKey("k"), c.asString) << qPrintable(shown);
    }
}

TEST_F(UserDefaultsTest, StrictReadersAnswerNothingForAnotherKind)
{
    auto store = open();
    store->setInteger("count", 1);
    store->setString("name", QStringLiteral("1"));
    store->setData("blob", QByteArray("x"));

    EXPECT_EQ(store->exactInteger("count"), 1);
    // exactNumber takes an integer as well as a double, whereas exactDouble below refuses the same
    // stored value.
    EXPECT_EQ(store->exactNumber("count"), 1.0);
    EXPECT_EQ(store->exactBool("count"), std::nullopt);
    EXPECT_EQ(store->exactDouble("count"), std::nullopt);
    EXPECT_EQ(store->exactString("count"), std::nullopt);
    EXPECT_EQ(store->dataForKey("count"), std::nullopt);
    EXPECT_EQ(store->arrayForKey("count"), std::nullopt);
    EXPECT_EQ(store->dictionaryForKey("count"), std::nullopt);

    EXPECT_EQ(store->exactNumber("name"), std::nullopt);
    EXPECT_EQ(store->exactInteger("name"), std::nullopt);
    EXPECT_EQ(store->dataForKey("name"), std::nullopt) << "text is not bytes";
    EXPECT_EQ(store->stringForKey("blob"), std::nullopt) << "bytes are not text";
    EXPECT_EQ(store->dataForKey("blob"), QByteArray("x"));

    EXPECT_EQ(store->type("missing"), Type::None);
    EXPECT_EQ(store->exactBool("missing"), std::nullopt);
    // For a missing key the converting readers fall back to false and 0, but the string reader
    // answers nothing, so a caller can tell absent text from stored text.
    EXPECT_FALSE(store->boolForKey("missing"));
    EXPECT_EQ(store->integerForKey("missing"), 0);
    EXPECT_EQ(store->stringForKey("missing"), std::nullopt);
}

TEST_F(UserDefaultsTest, SetBringsValuesToTheSevenKindsAndRefusesTheRest)
{
    auto store = open();
    struct Accepted {
        QVariant given;
        Type kind;
    };
    // Narrower and unsigned integers, floats, string lists and hashes are brought to the store's
    // own kinds rather than refused. The quint64 is accepted because 5 fits a qint64; the largest
    // quint64 is among the refused values below.
    const Accepted accepted[] = {
        {QVariant(int(5)), Type::Integer},
        {QVariant(quint64(5)), Type::Integer},
        {QVariant(short(-5)), Type::Integer},
        {QVariant(1.5f), Type::Double},
        {QVariant(QStringList{"a", "b"}), Type::Array},
        {QVariant(QVariantHash{{"a", 1}}), Type::Dictionary},
        {QVariant("literal"), Type::String},
    };
    for (const Accepted& a : accepted) {
        ASSERT_TRUE(store->set("k", a.given)) << a.given.typeName();
        EXPECT_EQ(store->type("k"), a.kind) << a.given.typeName();
    }
    store->set("k", QStringList{"a"});
    // The elements are compared too: a string list has to become a list of string values.
    expectSameValue(store->object("k"), QVariantList{QStringLiteral("a")}, "string list");

    // Stored before the spy exists, so this change is not counted among the signals.
    store->setDouble("volume", 0.5);
    QSignalSpy changes(store.get(), &UserDefaults::valueChanged);
    // Values are checked all the way down: one NaN in a list, or an invalid value inside a
    // dictionary, refuses the whole value. An invalid value on its own is a different case and
    // removes the key, as shown at the end.
    const QVariant refused[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        QVariant(-std::numeric_limits<float>::infinity()),
        QVariantList{1.0, std::numeric_limits<double>::quiet_NaN()},
        QVariantMap{{"inner", QVariantList{QVariant()}}},
        QVariant(std::numeric_limits<quint64>::max()),
        QDateTime::currentDateTimeUtc(),
        QUrl(QStringLiteral("file:///tmp")),
    };
    for (const QVariant& value : refused) {
        EXPECT_FALSE(store->set("volume", value)) << value.typeName();
    }
    EXPECT_FALSE(store->setDouble("volume", std::nan("")));
    EXPECT_EQ(store->exactDouble("volume"), 0.5) << "a refused value leaves the old one";
    EXPECT_EQ(changes.count(), 0);

    EXPECT_TRUE(store->set("volume", QVariant()));
    EXPECT_FALSE(store->hasStoredValue("volume")) << "an invalid value removes the key";
}

TEST_F(UserDefaultsTest, LaterRegistrationReplacesEarlierAndStoredValuesWin)
{
    auto store = open();
    store->registerDefaults({{"ruleAutoRemovePlayed", false}, {"ruleArtistMinutes", 15}, {"side", "left"}});
    // Registration replaces key by key, not the whole set: "side" becomes "right" while
    // ruleArtistMinutes, not named here, stays 15.
    store->registerDefaults({{"ruleAutoRemovePlayed", true}, {"side", "right"}});

    EXPECT_TRUE(store->boolForKey("ruleAutoRemovePlayed"));
    EXPECT_EQ(store->integerForKey("ruleArtistMinutes"), 15) << "a key left out of the later registration keeps its value";
    EXPECT_EQ(store->stringForKey("side"), QStringLiteral("right"));
    EXPECT_FALSE(store->hasStoredValue("ruleAutoRemovePlayed"));

    store->setBool("ruleAutoRemovePlayed", false);
    // The stored false has to win over a default registered after it; removing the stored value
    // then lets the registered true show through.
    store->registerDefaults({{"ruleAutoRemovePlayed", true}});
    EXPECT_FALSE(store->boolForKey("ruleAutoRemovePlayed"));
    store->removeObject("ruleAutoRemovePlayed");
    EXPECT_TRUE(store->boolForKey("ruleAutoRemovePlayed"));

    // The result is false as soon as one entry is refused, yet the valid entries of the same call
    // are still registered.
    EXPECT_FALSE(store->registerDefaults({{"bad", std::numeric_limits<double>::infinity()}, {"good", 1}}));
    EXPECT_FALSE(store->object("bad").isValid());
    EXPECT_EQ(store->integerForKey("good"), 1);
}

TEST_F(UserDefaultsTest, ChangeSignalFiresOnlyWhenTheValueReadersSeeChanges)
{
    auto store = open();
    QStringList changed;
    QObject::connect(store.get(), &UserDefaults::valueChanged, [&](const QString& key) { changed.append(key); });

    store->setInteger("x", 1);
    store->setInteger("x", 1);
    store->set("x", 1.0); // same number, other kind
    store->setDictionary("d", {{"a", QVariantList{1}}});
    store->setDictionary("d", {{"a", QVariantList{1}}});
    store->setDictionary("d", {{"a", QVariantList{2}}});
    // The first x signals, its repeat does not, and 1.0 does because the kind changed. The equal
    // dictionary is silent, while the one with a different nested element signals.
    EXPECT_EQ(changed, (QStringList{"x", "x", "d", "d"}));

    changed.clear();
    // The first registration signals since y had no value before. The next three calls leave
    // readers seeing 5 and stay silent, as does removing a key that was not there; removing x
    // signals.
    store->registerDefaults({{"y", 5}});
    store->registerDefaults({{"y", 5}});
    store->setInteger("y", 5);  // stored now, but reads the same
    store->removeObject("y");   // reads as the default again
    store->removeObject("missing");
    store->removeObject("x");
    EXPECT_EQ(changed, (QStringList{"y", "x"}));

    auto context = std::make_unique<QObject>();
    int calls = 0;
    store->observe("z", context.get(), [&] { ++calls; });
    store->setBool("z", true);
    store->setBool("other", true);
    context.reset();
    store->setBool("z", false);
    // One call for z turning true. The other key is not observed, and the second change of z comes
    // after the context object is gone, which ends the observation.
    EXPECT_EQ(calls, 1);
}

TEST_F(UserDefaultsTest, StoredValueThatEqualsTheDefaultIsStillSaved)
{
    {
        auto store = open();
        store->registerDefaults({{"y", 5}});
        // Readers notice no change here, so no signal is sent; saving must therefore not depend on
        // the signal.
        store->setInteger("y", 5);
    }
    // This store has no defaults registered, so the 5 can come from the file alone.
    EXPECT_EQ(open()->exactInteger("y"), 5);
}

TEST_F(UserDefaultsTest, BurstOfChangesWritesOnceAfterThePause)
{
    auto store = open();
    QSignalSpy writes(store.get(), &UserDefaults::fileWritten);
    for (int i = 0; i <= 100; ++i) {
        store->setInteger("level", i);
    }
    EXPECT_EQ(store->integerForKey("level"), 100) << "memory changes at once";

    // Stops just short of the delay, so that the 0.1 s below is what brings the save due.
    clock.advance(UserDefaults::kSaveDelay - 0.1);
    EXPECT_FALSE(QFile::exists(path)) << "nothing written before the delay";
    clock.advance(0.1);
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(open()->integerForKey("level"), 100);

    // Each change restarts the pause.
    store->setInteger("level", 1);
    // The second change comes 0.3 s after the first, and 0.3 s later nothing is written although
    // 0.6 s have passed since the first. The write comes within 0.6 s of the second change, so
    // these steps fit a delay above 0.3 s and up to 0.6 s.
    clock.advance(0.3);
    store->setInteger("level", 2);
    clock.advance(0.3);
    EXPECT_EQ(writes.count(), 1);
    clock.advance(0.3);
    EXPECT_EQ(writes.count(), 2);
    EXPECT_EQ(open()->integerForKey("level"), 2);

    clock.advance(60);
    EXPECT_EQ(writes.count(), 2) << "no writes without changes";
}

TEST_F(UserDefaultsTest, SliderDraggedForAMinuteWritesAFewTimesNotHundreds)
{
    auto store = open();
    QSignalSpy writes(store.get(), &UserDefaults::fileWritten);
    // With a change every 0.05 s a pause that just restarts would not end before the drag does, so
    // the writes counted below show that the wait has an upper limit. Between 5 and 13 writes in
    // 60 s means one about every 5 to 12 s.
    for (int step = 0; step < 1200; ++step) { // every 50 ms for a minute
        store->setDouble("mainVolume", step / 12.0);
        clock.advance(0.05);
    }
    // Read before the last advance, which lets the final value be saved and would add a write to
    // the count.
    const int writesWhileDragging = writes.count();
    EXPECT_GE(writesWhileDragging, 5) << "a long drag is not held back until it ends";
    EXPECT_LE(writesWhileDragging, 13);

    clock.advance(UserDefaults::kSaveDelay);
    EXPECT_DOUBLE_EQ(open()->doubleForKey("mainVolume"), 1199 / 12.0);
}

TEST_F(UserDefaultsTest, PendingChangesAreWrittenByFlushAndAtDestruction)
{
    auto store = open();
    store->setString("a", QStringLiteral("flushed"));
    // Saves at once: the clock has not moved, so the delayed save is not yet due.
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(open()->stringForKey("a"), QStringLiteral("flushed"));

    store->setString("a", QStringLiteral("destroyed"));
    // The destructor writes what is pending, again without the clock moving.
    store.reset();
    EXPECT_EQ(open()->stringForKey("a"), QStringLiteral("destroyed"));
    clock.advance(10); // the save check of the destroyed store must not run
}

TEST_F(UserDefaultsTest, MissingOrEmptyFileStartsEmptyWithoutComplaint)
{
    for (const QByteArray& contents : {QByteArray(), QByteArray(" \n")}) {
        writeRaw(contents);
        // Capturing has to begin before open(), since the constructor reads the file and would
        // print its complaint there.
        testing::internal::CaptureStdout();
        auto store = open();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(store->storedKeys().isEmpty());
        EXPECT_TRUE(movedAsideFiles().isEmpty());
    }
    // The third case, no file at all, needs the one left by the loop removed.
    QFile::remove(path);
    EXPECT_TRUE(open()->storedKeys().isEmpty());
}

TEST_F(UserDefaultsTest, UnreadableFileIsMovedAsideWithOneLineAndTheStoreCarriesOn)
{
    // Four ways to be unreadable: JSON cut off midway, a root that is not an object, "values" that
    // is not an object, and binary data. The last is given its length because it ends in zero
    // bytes.
    const QByteArray unreadable[] = {
        "{\"values\": {\"a\": {\"bool\": tru",
        "[1, 2]",
        "{\"values\": 3}",
        QByteArray("\x89PNG\r\n\x1a\n\0\0", 10),
    };
    for (const QByteArray& contents : unreadable) {
        // Clears what the previous round set aside, so that exactly one such file can be expected
        // below.
        for (const QString& old : movedAsideFiles()) {
            QFile::remove(QFileInfo(path).absoluteDir().filePath(old));
        }
        writeRaw(contents);

        testing::internal::CaptureStdout();
        auto store = open();
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;

        const QStringList moved = movedAsideFiles();
        ASSERT_EQ(moved.size(), 1) << contents.constData();
        // The stamp is eight digits, a dash and six digits.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^preferences\\.json\\.unreadable-\\d{8}-\\d{6}$")).match(moved[0]).hasMatch())
            << qPrintable(moved[0]);
        QFile kept(QFileInfo(path).absoluteDir().filePath(moved[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), contents) << "the unreadable file is kept as it was";
        EXPECT_FALSE(QFile::exists(path));

        // With the bad file out of the way, the store has to be able to write a new one under the
        // original name.
        store->setBool("works", true);
        ASSERT_TRUE(store->flush());
        EXPECT_TRUE(open()->boolForKey("works"));
    }
}

TEST_F(UserDefaultsTest, OneBadEntrySkipsOnlyThatEntry)
{
    // An entry is an object with exactly one tag naming its kind. The tag decides, not the look of
    // the number: {"double": 2} reads as the double 2.0. One bad element drops its whole array,
    // since a shortened list would be a different value.
    writeRaw(R"({"version": 1, "values": {
        "good": {"integer": 3},
        "alsoGood": {"array": [{"string": "a"}, {"double": 2}]},
        "unknownTag": {"date": 12},
        "wrongJsonType": {"bool": "yes"},
        "fractionAsInteger": {"integer": 1.5},
        "notBase64": {"data": "***"},
        "badElement": {"array": [{"string": "a"}, {"bool": 1}]},
        "twoTags": {"bool": true, "integer": 1},
        "bare": 5
    }})");
    testing::internal::CaptureStdout();
    auto store = open();
    const std::string output = testing::internal::GetCapturedStdout();
    // One line covers the whole file, though seven entries are skipped.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;

    EXPECT_EQ(store->storedKeys(), (QStringList{"alsoGood", "good"}));
    EXPECT_EQ(store->exactInteger("good"), 3);
    expectSameValue(store->object("alsoGood"), QVariantList{QStringLiteral("a"), 2.0}, "alsoGood");
    EXPECT_TRUE(movedAsideFiles().isEmpty()) << "nothing is written yet";

    // The first write would lose the bad entries: the original is set aside once, before it.
    QFile original(path);
    // The bytes are taken before the first save, to compare them later with the copy set aside.
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();
    // The capture spans two saves, so the single line expected below shows that the second one
    // sets nothing aside.
    testing::internal::CaptureStdout();
    store->setInteger("later", 1);
    ASSERT_TRUE(store->flush());
    store->setInteger("later", 2);
    ASSERT_TRUE(store->flush());
    const std::string saving = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(saving.begin(), saving.end(), '\n'), 1) << saving;
    const QStringList aside = movedAsideFiles();
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).dir().filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), originalBytes);
    store.reset();

    EXPECT_EQ(open()->storedKeys(), (QStringList{"alsoGood", "good", "later"}));
    auto reopened = open();
    // The file was rewritten without the bad entries, so this store loaded it in full and its save
    // has nothing to preserve.
    reopened->setInteger("later", 3);
    ASSERT_TRUE(reopened->flush());
    EXPECT_EQ(movedAsideFiles().size(), 1) << "a clean file is not set aside again";
}

TEST_F(UserDefaultsTest, FailedWriteKeepsTheValuesAndReportsIt)
{
    // Creates preferences.json as a regular file, which the new path then uses as a folder, so
    // neither the folder nor the file can be created.
    writeRaw("");
    path = home.file(QStringLiteral("config/preferences.json/inner.json")); // its folder is a file
    auto store = open();
    QSignalSpy writes(store.get(), &UserDefaults::fileWritten);
    store->setInteger("n", 4);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store->flush());
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    ASSERT_EQ(writes.count(), 1);
    // The signal's first argument tells whether the write succeeded; a failed attempt is announced
    // as well.
    EXPECT_FALSE(writes[0][0].toBool());
    EXPECT_EQ(store->integerForKey("n"), 4);
}

// Written in the background, a save holds the values as they were when it came due; flush()
// writes what changed since, and a write under way lands before the store is dropped.
TEST_F(UserDefaultsTest, BackgroundSavesWriteTheValuesOfTheirTimeAndFlushWaitsForThem)
{
    auto store = open();
    store->setWritesInBackground(true);
    QSignalSpy writes(store.get(), &UserDefaults::fileWritten);
    store->setInteger("level", 1);
    // Brings the save due while level is 1. The change to 2 right after must not slip into that
    // write, even if it is still under way.
    clock.advance(UserDefaults::kSaveDelay);
    store->setInteger("level", 2);
    // The result of a background write is announced through this thread's event loop, so the loop
    // has to run before the spy can count it.
    ASSERT_TRUE(test::processEventsUntil([&] { return writes.count() == 1; }));
    EXPECT_TRUE(writes[0][0].toBool());
    EXPECT_EQ(open()->integerForKey("level"), 1);
    // Writes the 2 that the background save left out, and is the second write the spy counts.
    ASSERT_TRUE(store->flush());
    EXPECT_EQ(open()->integerForKey("level"), 2);

    // Dropped right after a save came due: nothing is written once the file is gone.
    store->setInteger("level", 3);
    clock.advance(UserDefaults::kSaveDelay);
    // The save that came due has to be finished or cancelled by the time this returns; otherwise
    // it could put the file back after the removal below.
    store->dropPendingSaves();
    ASSERT_TRUE(QFile::remove(path));
    // Counts the background save of 1, the flush of 2 and the save of 3. Waiting for the third
    // signal makes sure that nothing is still on its way when the file is looked for.
    ASSERT_TRUE(test::processEventsUntil([&] { return writes.count() == 3; }));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(UserDefaultsTest, AFailedBackgroundSaveIsReportedAndWrittenAgainAtFlush)
{
    writeRaw("");
    path = home.file(QStringLiteral("config/preferences.json/inner.json")); // its folder is a file
    auto store = open();
    store->setWritesInBackground(true);
    QSignalSpy writes(store.get(), &UserDefaults::fileWritten);
    store->setInteger("n", 4);
    testing::internal::CaptureStdout();
    // The capture is already running, so the message of the background failure is caught along
    // with that of the flush.
    clock.advance(UserDefaults::kSaveDelay);
    ASSERT_TRUE(test::processEventsUntil([&] { return writes.count() == 1; }));
    EXPECT_FALSE(writes[0][0].toBool());
    // A failed save leaves the values marked as unsaved, so flush() makes a second attempt instead
    // of reporting success with nothing to do.
    EXPECT_FALSE(store->flush()) << "still unsaved, so tried again";
    EXPECT_EQ(writes.count(), 2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("could not be saved"), std::string::npos);
}

TEST_F(UserDefaultsTest, StandardStoreLivesInTheConfigFolderAndFollowsIt)
{
    UserDefaults& standard = UserDefaults::standard();
    EXPECT_EQ(standard.filePath(), home.file(QStringLiteral(".config/Kestovane/preferences.json")));
    standard.registerDefaults({{"registered", true}});
    standard.setString("outer", QStringLiteral("saved"));
    ASSERT_TRUE(standard.flush());
    // Left unsaved on purpose: the move to another folder below has to drop it rather than write
    // it to either place.
    standard.setString("unsaved", QStringLiteral("pending"));

    {
        test::TestHome otherHome; // as the next test's fixture would
        // Asking for the store again is what makes it notice the new config folder. The object
        // stays the same, but its values, defaults and path are replaced.
        UserDefaults& fresh = UserDefaults::standard();
        EXPECT_EQ(&fresh, &standard) << "references stay valid";
        EXPECT_EQ(fresh.filePath(), otherHome.file(QStringLiteral(".config/Kestovane/preferences.json")));
        EXPECT_TRUE(fresh.storedKeys().isEmpty());
        EXPECT_FALSE(fresh.object("registered").isValid());
        // Long enough for the save of the pending change to have come due, had it been carried
        // over.
        clock.advance(1);
        EXPECT_FALSE(QFile::exists(fresh.filePath())) << "the previous folder's changes are not written here";
    }

    // The first home is in force again, so the store reloads its file: the flushed value is back
    // and the pending one is lost.
    UserDefaults& back = UserDefaults::standard();
    EXPECT_EQ(back.stringForKey("outer"), QStringLiteral("saved"));
    EXPECT_FALSE(back.hasStoredValue("unsaved"));

    // A holder of the reference that flushes after the environment moved on (as a store destroyed
    // at exit does) must not recreate the folder of a home that is gone.
    QString goneFolder;
    {
        test::TestHome shortLived;
        goneFolder = shortLived.path();
        // Leaves a change pending in a home whose folder is gone when the block ends.
        UserDefaults::standard().setBool("late", true);
    }
    // Uses the held reference without calling standard() again, so the store still points at the
    // vanished folder and has a change to save.
    back.flush();
    EXPECT_FALSE(QFileInfo::exists(goneFolder));
}

} // namespace
