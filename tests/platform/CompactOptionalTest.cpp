#include "platform/foundation/CompactOptional.h"
#include "platform/foundation/KeyedRecords.h"
#include "platform/foundation/RecordFields.h"

#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cmath>
#include <limits>

namespace kestovane {
namespace {

// Absent and every present value, the ones that look like "nothing" included, keep apart through
// a compact optional and through a stored record.
struct Holder {
    OptionalText text;
    OptionalBytes bytes;
    OptionalSeconds seconds;
};

const RecordFields<Holder>& holderFields()
{
    static const RecordFields<Holder> fields = RecordFields<Holder>()
        .optional("text", &Holder::text)
        .optional("bytes", &Holder::bytes)
        .optional("seconds", &Holder::seconds);
    return fields;
}

TEST(CompactOptionalTest, AbsentStaysApartFromEveryPresentValue)
{
    struct Case {
        const char* name;
        std::optional<QString> text;
        std::optional<QByteArray> bytes;
        std::optional<double> seconds;
    };
    const QList<Case> cases{
        {"absent", std::nullopt, std::nullopt, std::nullopt},
        {"null values", QString(), QByteArray(), 0.0},
        {"empty values", QString(""), QByteArray(""), -0.0},
        {"plain values", QStringLiteral("Blue in Green"), QByteArray("\x00\x01", 2), 185.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Holder holder{c.text, c.bytes, c.seconds};
        EXPECT_EQ(holder.text.has_value(), c.text.has_value());
        EXPECT_EQ(holder.bytes.has_value(), c.bytes.has_value());
        EXPECT_EQ(holder.seconds.has_value(), c.seconds.has_value());
        EXPECT_EQ(holder.text.toStd(), c.text);
        EXPECT_EQ(holder.bytes.toStd(), c.bytes);
        EXPECT_EQ(holder.seconds.toStd(), c.seconds);

        JsonWriter writer;
        holderFields().encode(writer, holder);
        const std::optional<Holder> read = decodeRecord(writer.object(), holderFields());
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->text, holder.text);
        EXPECT_EQ(read->bytes, holder.bytes);
        EXPECT_EQ(read->seconds, holder.seconds);
    }
    static_assert(sizeof(OptionalText) == sizeof(QString) && sizeof(OptionalSeconds) == sizeof(double));
}

TEST(CompactOptionalTest, ANotANumberHeldIsPresentAndResetMakesItAbsent)
{
    OptionalSeconds seconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(seconds.has_value());
    EXPECT_TRUE(std::isnan(*seconds));
    seconds.reset();
    EXPECT_FALSE(seconds.has_value());
    EXPECT_EQ(seconds.value_or(2.5), 2.5);
    seconds = 1.5;
    EXPECT_EQ(seconds, 1.5);
    EXPECT_NE(seconds, std::optional<double>());
}

// Enough members for several decoding threads: the table keeps the last of a key written twice
// and names the first bad member in the order of the file, wherever the threads split it.
TEST(KeyedRecordsTest, ManyMembersReadInFileOrderWhateverTheThreadsSplit)
{
    constexpr int kCount = 12000;
    QByteArray text = "{";
    for (int i = 0; i < kCount; ++i) {
        text += QStringLiteral("\"k%1\":{\"seconds\":%2},").arg(i).arg(i).toUtf8();
    }
    text += "\"k5\":{\"seconds\":\"five\"},"; // bad: its earlier good record stays
    text += "\"k7\":{\"seconds\":70000},";    // written twice: the last counts
    text += "\"bad\":[],";
    text.chop(1);
    text += "}";
    // Put one bad member near the start, one in the middle.
    text.replace("\"k3\":{\"seconds\":3}", "\"k3\":{\"seconds\":null,\"text\":5}");
    text.replace("\"k9000\":{\"seconds\":9000}", "\"k9000\":17");

    const std::optional<KeyedRecords<Holder>> file = decodeKeyedRecords<Holder>(text, holderFields());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->skipped, 4);
    EXPECT_TRUE(file->firstError.contains("\"k3\"")) << file->firstError.toStdString();
    EXPECT_EQ(file->entries.size(), kCount - 2);
    EXPECT_EQ(file->entries.value("k5").seconds, 5.0);
    EXPECT_EQ(file->entries.value("k7").seconds, 70000.0);
    EXPECT_EQ(file->entries.value("k11999").seconds, 11999.0);
    EXPECT_FALSE(file->entries.contains("k9000"));

    EXPECT_FALSE(decodeKeyedRecords<Holder>("[1]", holderFields()).has_value());
    EXPECT_FALSE(decodeKeyedRecords<Holder>("{\"a\":", holderFields()).has_value());
}

// Counts the chunks it sees, from any thread.
struct CountingSeer {
    qsizetype chunks = -1;
    std::atomic<int> seen{0};
    void begin(qsizetype count) { chunks = count; }
    template <typename Members>
    void chunk(qsizetype, const Members&)
    {
        ++seen;
    }
};

// A seer sees every chunk, however many threads decoded them; an object without members has no
// chunk.
TEST(KeyedRecordsTest, TheSeerSeesEveryChunk)
{
    for (const int members : {0, 500, 12000}) {
        QByteArray text = "{";
        for (int i = 0; i < members; ++i) {
            text += QStringLiteral("\"k%1\":{\"seconds\":%1},").arg(i).toUtf8();
        }
        if (members > 0) {
            text.chop(1);
        }
        text += "}";
        CountingSeer seer;
        ASSERT_TRUE(decodeKeyedRecords<Holder>(text, holderFields(), seer).has_value()) << members;
        EXPECT_EQ(seer.seen.load(), seer.chunks) << members;
        EXPECT_EQ(seer.chunks > 0, members > 0) << members;
    }
}

// A large file is read in pieces cut between its members. Bytes that look like a place to cut
// inside a string or a record do not change what is read, and a fault anywhere is what it is in a
// small file: a text that is not one JSON object is refused, however it was cut, and one whose
// strings hold raw control characters is read as Qt's parser reads it.
TEST(KeyedRecordsTest, ALargeFileCutIntoPiecesIsReadOrRefusedAsAWhole)
{
    constexpr int kCount = 3000;
    constexpr qsizetype kPieceBytes = 2000;
    const auto fileOf = [](const std::function<QString(int)>& text) {
        QByteArray file = "\n{";
        for (int i = 0; i < kCount; ++i) {
            file += QStringLiteral("\"k%1\":{\"seconds\":%1,\"text\":\"%2\"},").arg(i).arg(text(i)).toUtf8();
        }
        file.chop(1);
        return file + "}\n";
    };
    const auto read = [&](const QByteArray& file, CountingSeer* seer = nullptr) {
        CountingSeer ignored;
        return keyed_records_detail::decodeKeyedRecordsInPieces<Holder>(file, kPieceBytes, holderFields(), seer ? *seer : ignored);
    };

    const QByteArray plain = fileOf([](int i) { return QStringLiteral("t%1").arg(i); });
    const auto pieces = keyed_records_detail::memberPieces(plain, kPieceBytes);
    ASSERT_GT(pieces.size(), 20u);
    CountingSeer seer;
    const std::optional<KeyedRecords<Holder>> whole = read(plain, &seer);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(seer.chunks, qsizetype(pieces.size())); // read in its pieces
    EXPECT_EQ(whole->entries.size(), kCount);
    EXPECT_EQ(whole->order.constFirst(), "k0");
    EXPECT_EQ(whole->order.constLast(), QStringLiteral("k%1").arg(kCount - 1));
    EXPECT_EQ(*whole->entries.value("k2345").text, "t2345");

    // Every record's text ends in `},` or holds `{"a":1},"` escaped: each looks like a cut.
    const QByteArray decoys = fileOf([](int i) { return i % 2 ? QStringLiteral("x},") : QStringLiteral("{\\\"a\\\":1},\\\""); });
    const std::optional<KeyedRecords<Holder>> decoded = read(decoys);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->entries.size(), kCount);
    EXPECT_EQ(*decoded->entries.value("k7").text, "x},");
    EXPECT_EQ(*decoded->entries.value("k8").text, "{\"a\":1},\"");
    EXPECT_EQ(decoded->order, whole->order);

    const qsizetype middle = plain.indexOf("\"k1500\"");
    const struct {
        const char* fault;
        QByteArray text;
    } refused[] = {
        {"a member cut short", QByteArray(plain).remove(middle + 10, 12)},
        {"an empty member", QByteArray(plain).insert(middle, ",")},
        {"a comma before the closing brace", QByteArray(plain).insert(plain.lastIndexOf('}'), ",")},
        {"text after the object", plain + "x"},
        {"no closing brace", plain.left(plain.lastIndexOf('}'))},
        {"an array, not an object", "[" + plain.mid(2, plain.lastIndexOf('}') - 2) + "]"},
    };
    for (const auto& [fault, faulty] : refused) {
        EXPECT_FALSE(read(faulty).has_value()) << fault;
    }

    const std::optional<KeyedRecords<Holder>> withTab = read(QByteArray(plain).replace("\"t2000\"", "\"\tt2000\""));
    ASSERT_TRUE(withTab.has_value());
    EXPECT_EQ(*withTab->entries.value("k2000").text, "\tt2000");
    EXPECT_EQ(withTab->entries.size(), kCount);
}

// Texts that many records repeat come out of a large file as one shared copy each, and read with
// the same rules as any text: a missing required one or one of another kind fails its record.
TEST(KeyedRecordsTest, RepeatedTextsShareOneCopyAndKeepTheRulesOfText)
{
    struct Tagged {
        QString artist;
        OptionalText genre;
    };
    static const RecordFields<Tagged> fields = RecordFields<Tagged>()
        .requiredShared("artist", &Tagged::artist)
        .optionalShared("genre", &Tagged::genre);
    constexpr int kCount = 9000;
    QByteArray text = "{";
    for (int i = 0; i < kCount; ++i) {
        text += QStringLiteral("\"k%1\":{\"artist\":\"Artist %2\",\"genre\":\"Jazz\"},").arg(i).arg(i % 3).toUtf8();
    }
    text += "\"no artist\":{\"genre\":\"Jazz\"},\"number genre\":{\"artist\":\"A\",\"genre\":5},";
    text += "\"escaped\":{\"artist\":\"Artist \\u0030\"},\"no genre\":{\"artist\":\"Artist 0\",\"genre\":null}}";

    const std::optional<KeyedRecords<Tagged>> file = decodeKeyedRecords<Tagged>(text, fields);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->skipped, 2);
    EXPECT_EQ(file->entries.size(), kCount + 2);
    const Tagged first = file->entries.value("k0");
    const Tagged last = file->entries.value(QStringLiteral("k%1").arg(kCount - 3));
    EXPECT_EQ(first.artist, "Artist 0");
    EXPECT_EQ(*first.genre, "Jazz");
    EXPECT_EQ(file->entries.value("escaped").artist, "Artist 0");
    EXPECT_FALSE(file->entries.value("no genre").genre.has_value());
    // One copy of each text per decoding thread (at most five), not one per record.
    QSet<const QChar*> artistCopies;
    for (const Tagged& record : file->entries) {
        artistCopies.insert(record.artist.constData());
    }
    EXPECT_LE(artistCopies.size(), 3 * 5 + 3);
    EXPECT_EQ(last.artist, first.artist);

    // Outside a large file's decode every text is its own copy.
    const auto one = decodeRecordText(QByteArray(R"({"artist":"Artist 0","genre":"Jazz"})"), fields);
    const auto two = decodeRecordText(QByteArray(R"({"artist":"Artist 0","genre":"Jazz"})"), fields);
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->artist.constData(), two->artist.constData());
}

} // namespace
} // namespace kestovane
