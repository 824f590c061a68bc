/*
 * Checks how values are stored as JSON and read back: a JsonWriter turns dates, UUIDs, URLs,
 * bytes, enumerations and nested records into an object, and a JsonReader turns such an object
 * back, often after a trip through compact text. Item, Segue and Cue are sample records whose
 * encode and decode functions are passed as callbacks to the record helpers. A bad value is noted
 * in the writer or reader, so these functions run straight through and ok(), or an empty result
 * from the record helper, tells of it afterwards. Tests of failing records start from sampleItem()
 * and spoil one part, so the key named in the error has one cause.
 */
#include "TestHome.h"

#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

using namespace kestovane;

namespace {

// A small record with the shapes later stores use: required and optional scalars, an enumeration,
// a nested record and a list of nested records.
enum class Mode { Transition, Overlay };
// Serves both directions: setEnum looks up the text for a case and requiredEnum the case for a
// text. A value outside the table is refused either way, as the tests show with Mode(7) and
// "crossfade".
constexpr std::array<std::pair<Mode, const char*>, 2> kModeNames{{{Mode::Transition, "transition"}, {Mode::Overlay, "overlay"}}};

// The defaulted comparison, here and in the two records below, lets a round trip be checked with
// one EXPECT_EQ over all fields, so a field added to a record but forgotten in its encode or
// decode function shows up once the sample gives it a value other than its default.
struct Segue {
    Mode mode = Mode::Transition;
    double fadeSeconds = 0;
    bool operator==(const Segue&) const = default;
};

struct Cue {
    QString label;
    double seconds = 0;
    bool operator==(const Cue&) const = default;
};

struct Item {
    QUuid id;
    QUrl url;
    QString title;
    double duration = 0;
    QDateTime added;
    // An empty optional leaves its key out of the object, and a key that is missing or null reads
    // back as empty.
    std::optional<QString> artist;
    std::optional<double> introSeconds;
    std::optional<QByteArray> artwork;
    Segue segue;
    QList<Cue> cues;
    bool operator==(const Item&) const = default;
};

// Has the shape setRecord expects of a callback: it writes only the segue's own keys, and the key
// that holds the segue is given by the caller. Errors raised here still come out with the full
// path, such as "segueToNext.fadeSeconds".
void encodeSegue(JsonWriter& writer, const Segue& segue)
{
    writer.setEnum("mode", segue.mode, kModeNames).set("fadeSeconds", segue.fadeSeconds);
}

// Members in braces are evaluated from left to right, so "mode" is read before "fadeSeconds".
Segue decodeSegue(JsonReader& reader)
{
    return {reader.requiredEnum("mode", kModeNames), reader.required<double>("fadeSeconds")};
}

void encodeCue(JsonWriter& writer, const Cue& cue)
{
    writer.set("label", cue.label).set("seconds", cue.seconds);
}

// "label" is read first, which decides the error when both keys are bad: for {"label": 2} the
// tests expect the complaint about the label, although "seconds" is missing too.
Cue decodeCue(JsonReader& reader)
{
    return {reader.required<QString>("label"), reader.required<double>("seconds")};
}

void encodeItem(JsonWriter& writer, const Item& item)
{
    writer.set("id", item.id).set("url", item.url).set("title", item.title).set("duration", item.duration);
    writer.set("added", item.added).setOptional("artist", item.artist).setOptional("introSeconds", item.introSeconds);
    writer.setOptional("artwork", item.artwork).setRecord("segueToNext", item.segue, encodeSegue);
    writer.setRecords("cues", item.cues, encodeCue);
}

// Reads on after a failure without checking, so the item returned may be half filled. It counts
// only if the reader is still ok, which decodeRecord and decodeRecordList see to by leaving out a
// failed record.
Item decodeItem(JsonReader& reader)
{
    Item item;
    item.id = reader.required<QUuid>("id");
    item.url = reader.required<QUrl>("url");
    item.title = reader.required<QString>("title");
    item.duration = reader.required<double>("duration");
    item.added = reader.required<QDateTime>("added");
    item.artist = reader.optional<QString>("artist");
    item.introSeconds = reader.optional<double>("introSeconds");
    item.artwork = reader.optional<QByteArray>("artwork");
    item.segue = reader.requiredRecord("segueToNext", decodeSegue);
    // A missing or null list becomes an empty one and is no error, but a bad element in a list
    // that is present fails the whole item.
    item.cues = reader.optionalRecords("cues", decodeCue).value_or(QList<Cue>{});
    return item;
}

// Leaves introSeconds and artwork empty on purpose: the tests rely on the encoded object lacking
// these two keys while "artist" is there.
Item sampleItem()
{
    Item item;
    item.id = QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    item.url = QUrl::fromLocalFile(QStringLiteral("/music/Ünïcode Artist/01 Song.mp3"));
    item.title = QStringLiteral("Song \"quoted\"");
    // The fractions used here, such as 215.125 and 2.5, are exact in binary, so comparing the
    // doubles for equality after a round trip is sound.
    item.duration = 215.125;
    item.added = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), QTimeZone::utc());
    item.artist = QStringLiteral("Artist");
    item.segue = {Mode::Overlay, 2.5};
    item.cues = {{QStringLiteral("intro"), 12.5}, {QStringLiteral("outro"), 200}};
    return item;
}

// value() throws when there is no object, so a mistake in the test's own text ends the test
// instead of passing as an empty object.
QJsonObject objectFromText(const char* text)
{
    return parseJsonObject(QByteArray(text)).value();
}

TEST(JsonConventionsTest, DatesAreSecondsSince2001KeptToTheMillisecond)
{
    struct Case {
        QDateTime date;
        double seconds;
    };
    // Dates before 2001 are negative: half a second before the start gives -0.5, and 1970 lies
    // 11323 days earlier, which is 11323 * 86400 = 978307200 seconds. In the last case
    // 02:00:00.001 at two hours east of UTC is 00:00:00.001 UTC, hence 0.001.
    const Case cases[] = {
        {QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()), 0.0},
        {QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59, 500), QTimeZone::utc()), -0.5},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc()), -978307200.0},
        {QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0, 123), QTimeZone::utc()), 788961600.123},
        // The same instant given in another zone is stored the same way.
        {QDateTime(QDate(2001, 1, 1), QTime(2, 0, 0, 1), QTimeZone(7200)), 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODateWithMs).toStdString());
        JsonWriter writer;
        writer.set("date", c.date);
        ASSERT_TRUE(writer.ok());
        const QByteArray bytes = toCompactJson(writer.object());
        // Looks at the number after it has been written as text and parsed again, so digits lost
        // in the text would show as well.
        EXPECT_DOUBLE_EQ(parseJsonObject(bytes)->value("date").toDouble(), c.seconds);

        JsonReader reader(*parseJsonObject(bytes));
        // QDateTime compares instants and not zones, so the case given at two hours east holds
        // whatever zone the reader returns.
        EXPECT_EQ(reader.required<QDateTime>("date"), c.date);
        EXPECT_TRUE(reader.ok());
    }
}

TEST(JsonConventionsTest, UuidsAreWrittenUpperCaseAndReadInEitherCase)
{
    const QUuid id = QUuid::fromString(QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
    EXPECT_EQ(uuidText(id), QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));

    struct Case {
        const char* text;
        bool readable;
    };
    // Only the hyphenated form of 36 characters is read, with letters in either case. Braces,
    // missing hyphens, a digit too few and a letter that is no hex digit are refused, although
    // QUuid::fromString itself takes the braces, as the line that sets id shows.
    const Case cases[] = {
        {"6BA7B810-9DAD-11D1-80B4-00C04FD430C8", true},
        {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", true},
        {"6Ba7B810-9dAd-11D1-80b4-00C04fD430c8", true},
        {"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}", false},
        {"6BA7B8109DAD11D180B400C04FD430C8", false},
        {"6BA7B810-9DAD-11D1-80B4-00C04FD430C", false},
        {"6BA7B810-9DAD-11D1-80B4-00C04FD430CG", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonReader reader(QJsonObject{{"id", QString::fromLatin1(c.text)}});
        const QUuid read = reader.required<QUuid>("id");
        EXPECT_EQ(reader.ok(), c.readable);
        // A failed read returns the null UUID, which is also a valid stored value as the end of
        // this test shows, so callers must ask ok() to tell the two apart.
        EXPECT_EQ(read, c.readable ? id : QUuid());
    }

    // Compares with Qt's own formatting on random values, so that a digit put in the wrong place
    // cannot hide behind the one fixed example.
    for (int i = 0; i < 20; ++i) {
        const QUuid random = QUuid::createUuid();
        EXPECT_EQ(uuidText(random), random.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(uuidFromText(uuidText(random)), random);
    }

    // The all-zero UUID is a valid value, not a failure.
    JsonReader zero(QJsonObject{{"id", "00000000-0000-0000-0000-000000000000"}});
    EXPECT_TRUE(zero.required<QUuid>("id").isNull());
    EXPECT_TRUE(zero.ok());
}

TEST(JsonConventionsTest, UrlsAreAbsoluteEncodedTextAndRoundTrip)
{
    struct Case {
        QUrl url;
        const char* text;
    };
    // In a file path "#", "?" and "%" are part of the name and must become %23, %3F and %25, or
    // the rest would be taken for a fragment, a query or an escape. In the web address "?" and "#"
    // are separators and stay as they are.
    const Case cases[] = {
        {QUrl::fromLocalFile(QStringLiteral("/music/AC#DC ?/100% Song ü.mp3")),
         "file:///music/AC%23DC%20%3F/100%25%20Song%20%C3%BC.mp3"},
        {QUrl(QStringLiteral("https://example.com/a b?q=1&r=ä#top")), "https://example.com/a%20b?q=1&r=%C3%A4#top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonWriter writer;
        writer.set("url", c.url);
        EXPECT_EQ(writer.object().value("url").toString(), QString::fromLatin1(c.text));
        JsonReader reader(writer.object());
        EXPECT_EQ(reader.required<QUrl>("url"), c.url);
        EXPECT_TRUE(reader.ok());
    }
    EXPECT_EQ(QUrl::fromLocalFile(QStringLiteral("/music/AC#DC ?/100% Song ü.mp3")),
              urlFromText(QStringLiteral("file:///music/AC%23DC%20%3F/100%25%20Song%20%C3%BC.mp3")));

    // Text written by hand without encoding is still read.
    EXPECT_EQ(urlFromText(QStringLiteral("file:///a b/c.mp3"))->toLocalFile(), QStringLiteral("/a b/c.mp3"));
    // Text that gives no usable URL, here a null string and a host with an unclosed bracket,
    // yields an empty result.
    EXPECT_FALSE(urlFromText(QString()));
    EXPECT_FALSE(urlFromText(QStringLiteral("http://[broken")));
}

TEST(JsonConventionsTest, BytesAreBase64AndMalformedTextIsRefused)
{
    // The length is passed because the data begins with a zero byte, at which a plain C string
    // would end.
    const QByteArray binary("\x00\xff\x10 PNG\n", 9);
    JsonWriter writer;
    writer.set("art", binary).set("empty", QByteArray());
    EXPECT_EQ(writer.object().value("art").toString(), QString::fromLatin1(binary.toBase64()));
    JsonReader reader(writer.object());
    EXPECT_EQ(reader.required<QByteArray>("art"), binary);
    // Empty bytes are stored as a present value, so a required read of them succeeds.
    EXPECT_EQ(reader.required<QByteArray>("empty"), QByteArray());
    EXPECT_TRUE(reader.ok());

    // Decoding is strict about whitespace too: "QUJD" alone is sound Base64 for "ABC", and only
    // the newline after it makes the second text bad.
    for (const char* bad : {"@@@@", "QUJD\n", "QU JD", "ÄÖÜ="}) {
        SCOPED_TRACE(bad);
        JsonReader badReader(QJsonObject{{"art", QString::fromUtf8(bad)}});
        badReader.required<QByteArray>("art");
        EXPECT_FALSE(badReader.ok());
    }
}

TEST(JsonConventionsTest, RecordRoundTripsThroughCompactTextLeavingAbsentOptionalsOut)
{
    const Item item = sampleItem();
    const std::optional<QJsonObject> object = encodeRecord(item, encodeItem);
    ASSERT_TRUE(object);
    const QByteArray bytes = toCompactJson(*object);

    EXPECT_FALSE(bytes.contains('\n'));
    // A quote, colon and space in a row would mean padding after a key; none of the sample's own
    // texts holds that sequence.
    EXPECT_FALSE(bytes.contains("\": ")) << bytes.constData();
    EXPECT_TRUE(object->contains("artist"));
    EXPECT_FALSE(object->contains("introSeconds"));
    EXPECT_FALSE(object->contains("artwork"));
    EXPECT_EQ(object->value("segueToNext").toObject().value("mode").toString(), QStringLiteral("overlay"));

    EXPECT_EQ(decodeRecord(*parseJsonObject(bytes), decodeItem), item);
}

TEST(JsonConventionsTest, ReaderIgnoresUnknownKeysAndTreatsNullAsAbsent)
{
    QJsonObject object = *encodeRecord(sampleItem(), encodeItem);
    object.insert("someFutureField", QJsonObject{{"nested", 1}});
    // The encoder left this key out, so the null is new, and reading it as absent must give back
    // the unchanged sample.
    object.insert("introSeconds", QJsonValue::Null);

    QString error;
    const std::optional<Item> item = decodeRecord(object, decodeItem, &error);
    ASSERT_TRUE(item) << error.toStdString();
    EXPECT_EQ(*item, sampleItem());
}

// Keys asked for in the order they were written, backwards, twice over or not at all give the
// values they hold; of a key written twice, the last one counts, as in Qt.
TEST(JsonConventionsTest, ReaderFindsEachKeyWhateverTheOrderItIsAskedIn)
{
    struct Row {
        const char* name;
        QByteArray text;
    };
    const Row rows[] = {
        {"distinct keys", R"({"title":"A","artist":"B","albumName":"C","genre":"D","duration":"3:00","durationSeconds":180})"},
        {"a key written twice", R"({"title":"A","artist":"B","title":"C","genre":"D"})"},
        {"keys alike in length and first letter", R"({"ab":"1","ac":"2","ad":"3","title":"4"})"},
        {"an escaped key", R"({"title":"A","artist":"B","genre":"D"})"},
        {"non-ASCII keys", R"({"titlé":"A","artist":"B","genre":"D"})"},
    };
    // Holds keys that some rows lack, one that no row has, and at the end repeats of keys already
    // asked for, so lookups must also jump back.
    const QStringList asked = {"title", "artist", "albumName", "genre", "duration", "durationSeconds", "ab",
        "ac", "ad", QString::fromUtf8("titlé"), "missing", "durationSeconds", "title", "genre", "artist"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Qt's parser provides the expected values, including which of two equal keys counts.
        const QJsonObject expected = QJsonDocument::fromJson(row.text).object();
        const std::shared_ptr<const JsonTree> tree = JsonTree::parse(row.text);
        for (const QStringList& order : {asked, QStringList(asked.crbegin(), asked.crend())}) {
            // One reader answers a whole sequence of lookups, so an answer that depended on the
            // lookups before it would be caught. The reversed order starts with a new reader.
            JsonReader reader(tree->root());
            for (const QString& key : order) {
                const std::optional<JsonNode> found = reader.member(key);
                // Undefined is what QJsonObject::value() gives for a key that is not there, so a
                // missing key is told apart from one that holds null.
                EXPECT_EQ(found ? found->toQJsonValue() : QJsonValue(QJsonValue::Undefined), expected.value(key))
                    << qPrintable(key);
            }
        }
    }
}

TEST(JsonConventionsTest, MissingOrMistypedKeysFailTheRecordNamingTheKey)
{
    const QJsonObject good = *encodeRecord(sampleItem(), encodeItem);
    struct Case {
        const char* description;
        QString key; // top-level key to change
        QJsonValue value; // Undefined removes it
        const char* errorMentions;
    };
    // The error gives the path from the top of the record, with dots for nested records and an
    // index from 0 for lists: the second cue's label is "cues[1].label". A null under a required
    // key is reported as missing, not as a wrong type.
    const Case cases[] = {
        {"missing required", "title", QJsonValue::Undefined, "\"title\" is missing"},
        {"null required", "duration", QJsonValue::Null, "\"duration\" is missing"},
        {"number as text", "duration", "215.1", "\"duration\" is not a finite number"},
        {"optional of the wrong kind", "introSeconds", true, "\"introSeconds\" is not a finite number"},
        {"date as ISO text", "added", "2026-03-04T05:06:07Z", "\"added\" is not a date"},
        {"unknown enumeration case", "segueToNext", QJsonObject{{"mode", "crossfade"}, {"fadeSeconds", 1}},
         "\"segueToNext.mode\" has the unknown value \"crossfade\""},
        {"nested record incomplete", "segueToNext", QJsonObject{{"mode", "overlay"}}, "\"segueToNext.fadeSeconds\" is missing"},
        {"bad element of a record list", "cues", QJsonArray{QJsonObject{{"label", "a"}, {"seconds", 1}}, QJsonObject{{"label", 2}}},
         "\"cues[1].label\" is not text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        QJsonObject object = good;
        if (c.value.isUndefined()) {
            object.remove(c.key);
        } else {
            object.insert(c.key, c.value);
        }
        QString error;
        EXPECT_FALSE(decodeRecord(object, decodeItem, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.errorMentions))) << error.toStdString();
    }
}

TEST(JsonConventionsTest, IntegersMustBeWholeAndFitTheirType)
{
    // 3.0 is whole and reads as 3. 4294967296 is 2^32, which fits qint64 but not int, -1 does not
    // fit unsigned, 1e30 exceeds qint64, and the number 1 is not accepted as a bool.
    const QJsonObject object = objectFromText(R"({"whole":3.0,"fraction":3.5,"big":4294967296,"negative":-1,"huge":1e30,"flag":1})");
    JsonReader reader(object);
    EXPECT_EQ(reader.optional<int>("whole"), 3);
    EXPECT_EQ(reader.optional<qint64>("big"), 4294967296LL);
    EXPECT_TRUE(reader.ok());

    struct Case {
        const char* key;
        // The type to read is a template argument, so each case carries its own call.
        std::function<void(JsonReader&)> read;
    };
    const Case cases[] = {
        {"fraction", [](JsonReader& r) { r.required<int>("fraction"); }},
        {"big", [](JsonReader& r) { r.required<int>("big"); }},
        {"negative", [](JsonReader& r) { r.required<unsigned>("negative"); }},
        {"huge", [](JsonReader& r) { r.required<qint64>("huge"); }},
        {"flag", [](JsonReader& r) { r.required<bool>("flag"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new reader for each case ties the failure to this one read.
        JsonReader failing(object);
        c.read(failing);
        EXPECT_FALSE(failing.ok());
    }
}

// JSON has no way to write infinity or NaN, so they must be stopped before they reach the text,
// also when they sit inside a list, raw JSON or a nested record.
TEST(JsonConventionsTest, ValuesThatCannotBeStoredAreRefusedNamingTheKey)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* description;
        std::function<void(JsonWriter&)> write;
        const char* errorMentions;
    };
    const Case cases[] = {
        {"infinity", [&](JsonWriter& w) { w.set("duration", inf); }, "\"duration\" is not a finite number"},
        {"minus infinity", [&](JsonWriter& w) { w.setOptional("gain", std::optional<float>(-float(inf))); }, "\"gain\""},
        {"NaN", [&](JsonWriter& w) { w.set("duration", nan); }, "\"duration\""},
        {"NaN in a list", [&](JsonWriter& w) { w.set("levels", QList<double>{0.5, nan}); }, "\"levels\""},
        {"NaN in raw JSON", [&](JsonWriter& w) { w.set("extra", QJsonObject{{"x", QJsonArray{nan}}}); }, "\"extra\""},
        {"NaN in a nested record", [&](JsonWriter& w) { w.setRecord("segueToNext", Segue{Mode::Overlay, nan}, encodeSegue); },
         "\"segueToNext.fadeSeconds\""},
        {"invalid date", [](JsonWriter& w) { w.set("added", QDateTime()); }, "\"added\" is not a date"},
        {"empty URL", [](JsonWriter& w) { w.set("url", QUrl()); }, "\"url\" is not a URL"},
        {"enumeration case without a name", [](JsonWriter& w) { w.setEnum("mode", Mode(7), kModeNames); }, "\"mode\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        JsonWriter writer;
        // A good value goes in first, to show that the writer fails as a whole once a later value
        // is refused.
        writer.set("title", "kept");
        c.write(writer);
        EXPECT_FALSE(writer.ok());
        EXPECT_TRUE(writer.error().contains(QLatin1String(c.errorMentions))) << writer.error().toStdString();
    }

    Item item = sampleItem();
    item.duration = nan;
    QString error;
    // One bad value leaves no object at all, so a record is not stored with a part missing.
    EXPECT_FALSE(encodeRecord(item, encodeItem, &error));
    EXPECT_TRUE(error.contains(QLatin1String("duration")));
}

TEST(JsonConventionsTest, RecordListSkipsBadElementsAndCountsThem)
{
    Item second = sampleItem();
    // A different id keeps the two good records distinct, so the final comparison also proves
    // their order.
    second.id = QUuid::createUuid();
    Item broken = sampleItem();
    broken.duration = std::numeric_limits<double>::infinity();

    const EncodedRecords encoded = encodeRecordList(QList<Item>{sampleItem(), broken, second}, encodeItem);
    EXPECT_EQ(encoded.failed, 1);
    EXPECT_TRUE(encoded.firstError.contains(QLatin1String("duration")));
    // Of the three items the middle one is left out, and the others close up to positions 0 and 1.
    ASSERT_EQ(encoded.array.size(), 2);

    QJsonArray stored = encoded.array;
    QJsonObject missingTitle = encoded.array.at(0).toObject();
    missingTitle.remove("title");
    // After both inserts the array holds the sample, the one without a title, the plain text and
    // the second item. Reading gives two records and two skipped, and the first error is about
    // "title" because that element comes before the text.
    stored.insert(1, missingTitle);
    stored.insert(2, QStringLiteral("not an object"));

    const auto decoded = decodeRecordList(*parseJsonArray(toCompactJson(stored)), decodeItem);
    EXPECT_EQ(decoded.records, (QList<Item>{sampleItem(), second}));
    EXPECT_EQ(decoded.skipped, 2);
    EXPECT_TRUE(decoded.firstError.contains(QLatin1String("title"))) << decoded.firstError.toStdString();
}

} // namespace
