/*
 * Checks that JSON read through JsonTree, its JsonNode handles and JsonReader gives the answers
 * that Qt's own parser gives, down to error texts, rounding and odd escapes. Two tables pair a
 * document's bytes with the expected error or values; readEachRow parses a row, compares the error
 * and passes a reader of a readable document to the test's own checks. Further tests compare
 * reading an array by index with walking it, alternate between two trees, and decode Base64 text.
 * The last one builds 20000 decimals and takes QJsonDocument as the reference at run time.
 */
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>
#include <vector>

using namespace kestovane;

namespace {

// What reading the key "a" of a document gives. Every row holds the answer Qt's JSON parser gave
// for the same bytes before stored files were read through JsonTree.
struct AwkwardDocument {
    const char* name;
    QByteArray text;
    QString error; // empty: the document is read
    // An empty optional in this and the two fields below means that reading "a" as that type is
    // expected to give nothing. The row 1024 levels deep has an array as its root, so it expects
    // nothing three times.
    std::optional<QString> string = std::nullopt;
    // Set when the value is a whole number that fits in 64 signed bits, however it is written: 3.0
    // gives 3 and -.5e1 gives -5. For 9223372036854775808, one too large, it stays empty and just
    // the double is expected.
    std::optional<qint64> whole = std::nullopt;
    // The nearest double, which may differ from the whole number beside it: 9007199254740993 is
    // 2^53 + 1, so it reads exactly as qint64 but as 9007199254740992.0 here.
    std::optional<double> number = std::nullopt;
};

// A depth of 2 gives [[]]. The rows for 1024 and 1025 levels stand on either side of the nesting
// limit, and the error offset 1025 is reached at the last opening bracket, before any closing one.
QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
// Taken from numeric_limits because C++ reads -9223372036854775808 as a minus applied to a literal
// that does not fit in qint64.
constexpr qint64 kSmallest = std::numeric_limits<qint64>::min();

// Error offsets count the bytes consumed: in {"a":1e309} five bytes precede the number and five
// belong to it, giving 10, and the minus sign of the next row makes that 11. Unpaired surrogates
// are kept as they stand, an unknown escape gives the character after the backslash, and a
// repeated key answers with its last value. A number too small for a double is an error like one
// too large, while the smallest denormal, 4.9e-324, is still read.
const AwkwardDocument kAwkwardDocuments[] = {
    {"escaped slash", R"({"a":"AC\/DC"})", {}, QStringLiteral("AC/DC")},
    {"unicode escapes and a surrogate pair", R"({"a":"\u00e9\ud83d\ude00"})", {}, QString::fromUtf8("é😀")},
    {"unpaired high surrogate", R"({"a":"\ud800"})", {}, QString(QChar(0xD800))},
    {"unpaired low surrogate", R"({"a":"\udc00x"})", {}, QString(QChar(0xDC00)) + u'x'},
    {"high surrogate before another escape", R"({"a":"\ud800\u0041"})", {}, QString(QChar(0xD800)) + u'A'},
    {"unknown escape", R"({"a":"\q"})", {}, QStringLiteral("q")},
    {"escaped NUL", R"({"a":"\u0000"})", {}, QString(1, QChar(0))},
    {"raw tab inside text", "{\"a\":\"tab\there\"}", {}, QStringLiteral("tab\there")},
    {"escaped key", R"({"\u0061":"x"})", {}, QStringLiteral("x")},
    {"key written twice", R"({"a":1,"a":2})", {}, std::nullopt, 2, 2.0},
    {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}", {}, std::nullopt, 1, 1.0},
    {"largest integer", R"({"a":9223372036854775807})", {}, std::nullopt, kLargest, 9223372036854775807.0},
    {"one past the largest integer", R"({"a":9223372036854775808})", {}, std::nullopt, std::nullopt,
        9223372036854775808.0},
    {"smallest integer", R"({"a":-9223372036854775808})", {}, std::nullopt, kSmallest, -9223372036854775808.0},
    {"beyond 64 bits", R"({"a":18446744073709551616})", {}, std::nullopt, std::nullopt, 18446744073709551616.0},
    {"integer beyond a double's precision", R"({"a":9007199254740993})", {}, std::nullopt, 9007199254740993,
        9007199254740992.0},
    {"largest double range", R"({"a":1e308})", {}, std::nullopt, std::nullopt, 1e308},
    {"smallest denormal", R"({"a":4.9e-324})", {}, std::nullopt, std::nullopt, 4.9e-324},
    {"fraction that is whole", R"({"a":3.0})", {}, std::nullopt, 3, 3.0},
    {"negative zero", R"({"a":-0.0})", {}, std::nullopt, 0, 0.0},
    {"no digit before the point", R"({"a":-.5e1})", {}, std::nullopt, -5, -5.0},
    {"no digit after the point", R"({"a":1.})", {}, std::nullopt, 1, 1.0},
    {"overflowing number", R"({"a":1e309})", "illegal number at offset 10"},
    {"overflowing negative number", R"({"a":-1e309})", "illegal number at offset 11"},
    {"underflowing number", R"({"a":1e-400})", "illegal number at offset 11"},
    {"leading zero", R"({"a":01})", "unterminated object at offset 7"},
    {"exponent without digits", R"({"a":1e})", "illegal number at offset 7"},
    {"short unicode escape", R"({"a":"\u12G4"})", "invalid escape sequence at offset 10"},
    {"invalid UTF-8", "{\"a\":\"\xff\"}", "invalid UTF8 string at offset 6"},
    {"truncated", R"({"a":"AC\/DC","b":[1,2)", "invalid termination by number at offset 22"},
    {"truncated inside text", R"({"a":"AC\/D)", "unterminated string at offset 12"},
    {"zero bytes", "", "illegal value at offset 0"},
    {"byte-order mark alone", "\xEF\xBB\xBF", "illegal value at offset 1"},
    {"top-level number", "5", "illegal value at offset 1"},
    {"garbage after the document", R"({"a":1} x)", "garbage at the end of the document at offset 8"},
    {"1024 levels deep", nestedArrays(1024), {}},
    {"1025 levels deep", nestedArrays(1025), "too deeply nested document at offset 1025"},
};

// Parses each row's text, checks its error, and hands a reader of each readable one to `check`.
template <typename Rows, typename Check>
void readEachRow(const Rows& rows, Check check)
{
    for (const auto& row : rows) {
        // The checks passed in do not print the row, so this trace is what names it when an
        // expectation inside them fails.
        SCOPED_TRACE(row.name);
        // Held in a local so that the tree outlives the reader built on its root.
        const std::shared_ptr<const JsonTree> tree = JsonTree::parse(row.text);
        EXPECT_EQ(tree->error(), row.error);
        // A row that expects an error ends here; its value fields are not compared.
        if (row.error.isEmpty()) {
            JsonReader reader(tree->root());
            check(reader, row);
        }
    }
}

TEST(JsonTreeTest, AwkwardDocumentsReadAsBefore)
{
    // One reader answers three requests for the same key, so asking for text where 3.0 stands must
    // give nothing and still leave the later reads of 3 and 3.0 working.
    readEachRow(kAwkwardDocuments, [](JsonReader& reader, const AwkwardDocument& row) {
        EXPECT_EQ(reader.optional<QString>("a"), row.string);
        EXPECT_EQ(reader.optional<qint64>("a"), row.whole);
        EXPECT_EQ(reader.optional<double>("a"), row.number);
    });
}

// What reading the array under the key "a" as a list gives. An array of numbers only is kept as
// its text; each row holds the answer of the reader that stored every element on its own.
struct NumberArrayDocument {
    const char* name;
    QByteArray text;
    QString error; // empty: the document is read
    // An empty optional means the list is refused as a whole, which is not the same as the empty
    // vector expected for []. One element that is no number, as in [1,null], is enough to refuse
    // it.
    std::optional<std::vector<double>> doubles = std::nullopt;
    // Needs every element to be a whole number within qint64: the first 0.5 refuses a list, while
    // -0.0 and 3.0 pass as 0 and 3.
    std::optional<std::vector<qint64>> wholes = std::nullopt;
    // Empty also where a number fits a double but not a float, such as 1.7976931348623157e308.
    std::optional<std::vector<float>> floats = std::nullopt;
};

// The error rows show that an array is checked number by number even though its text is kept. In
// {"a":[1,1e309]} six bytes lead up to the array's content, "1," makes eight and the bad number
// ends at 13. An overflow is refused after text as well, so a mixed array follows the same rule.
// In [1,01] the 0 is already a complete number, and the 1 after it stands where a comma or bracket
// is due.
const NumberArrayDocument kNumberArrayDocuments[] = {
    {"numbers of every form", R"({"a":[0.5,-1.25,3,1e2,.5,1.,-0]})", {},
        std::vector<double>{0.5, -1.25, 3, 100, 0.5, 1, 0}, std::nullopt,
        std::vector<float>{0.5f, -1.25f, 3, 100, 0.5f, 1, 0}},
    {"white space around the numbers", "{\"a\":[ 1 ,\n2\t,3\r\n ]}", {}, std::vector<double>{1, 2, 3},
        std::vector<qint64>{1, 2, 3}, std::vector<float>{1, 2, 3}},
    {"whole numbers at the edges", R"({"a":[9223372036854775807,-9223372036854775808,-0.0,3.0,9007199254740993]})",
        {},
        std::vector<double>{9223372036854775807.0, -9223372036854775808.0, 0.0, 3.0, 9007199254740992.0},
        std::vector<qint64>{kLargest, kSmallest, 0, 3, 9007199254740993},
        std::vector<float>{float(9223372036854775807.0), float(-9223372036854775808.0), 0, 3, float(9007199254740992.0)}},
    {"doubles at the edges", R"({"a":[9223372036854775808,4.9e-324,1.7976931348623157e308,2.2250738585072014e-308]})",
        {}, std::vector<double>{9223372036854775808.0, 4.9e-324, 1.7976931348623157e308, 2.2250738585072014e-308},
        std::nullopt, std::nullopt},
    {"many digits", R"({"a":[0.1000000000000000055511151231257827,123456789012345678901234567890]})", {},
        std::vector<double>{0.1, 123456789012345678901234567890.0}, std::nullopt,
        std::vector<float>{0.1f, float(123456789012345678901234567890.0)}},
    {"empty", R"({"a":[]})", {}, std::vector<double>{}, std::vector<qint64>{}, std::vector<float>{}},
    {"text after numbers", R"({"a":[1,2,"x",2.5]})", {}},
    {"null after numbers", R"({"a":[1,null]})", {}},
    {"object before numbers", R"({"a":[{"b":1},2,3]})", {}},
    {"array of numbers after numbers", R"({"a":[1,[2,3],4]})", {}},
    {"overflow inside", R"({"a":[1,1e309]})", "illegal number at offset 13"},
    {"underflow inside", R"({"a":[0.5,1e-400]})", "illegal number at offset 16"},
    {"overflow after text", R"({"a":["x",-1e309]})", "illegal number at offset 16"},
    {"leading zero inside", R"({"a":[1,01]})", "missing value separator at offset 10"},
    {"letter inside a number", R"({"a":[1,2x]})", "missing value separator at offset 10"},
    {"missing number", R"({"a":[1,]})", "object is missing after a comma at offset 9"},
    {"minus alone", R"({"a":[-]})", "illegal number at offset 7"},
};

TEST(JsonTreeTest, NumberArraysReadAsBefore)
{
    readEachRow(kNumberArrayDocuments, [](JsonReader& reader, const NumberArrayDocument& row) {
        EXPECT_EQ(reader.optional<std::vector<double>>("a"), row.doubles);
        EXPECT_EQ(reader.optional<std::vector<qint64>>("a"), row.wholes);
        EXPECT_EQ(reader.optional<std::vector<float>>("a"), row.floats);
        // Compares the value as a whole with Qt's parse of the same bytes, so rows that expect no
        // list, such as [1,[2,3],4], are still checked for their content.
        EXPECT_EQ(reader.optional<QJsonValue>("a"), QJsonDocument::fromJson(row.text).object().value("a"));
    });
}

// Every element answers the same whether the array is walked or read by index in any order.
TEST(JsonTreeTest, NumberArrayElementsReadByIndexAnswerAsWalked)
{
    for (const NumberArrayDocument& row : kNumberArrayDocuments) {
        SCOPED_TRACE(row.name);
        const std::shared_ptr<const JsonTree> tree = JsonTree::parse(row.text);
        if (!tree->ok()) {
            continue;
        }
        // The dereference relies on the table: each readable row is an object with an array under
        // "a".
        const JsonNode array = *tree->root().member(QStringLiteral("a"));
        std::vector<JsonNode> walked;
        for (const JsonNode element : array.elements()) {
            walked.push_back(element);
        }
        // Must stop the test on a mismatch, because the indexes below also go into walked and
        // would run past its end.
        ASSERT_EQ(qsizetype(walked.size()), array.size());
        // For three elements the order becomes 2, 1, 0, 0, 1, 2, 0: steps back, the same index
        // twice, steps forward, then a jump from the last element to the first.
        std::vector<qsizetype> order;
        // The index is signed, so the loop can end at -1, and for an empty array it starts there
        // and does not run.
        for (qsizetype i = array.size() - 1; i >= 0; --i) {
            order.push_back(i); // back to front, then front to back with a jump back
        }
        for (qsizetype i = 0; i < array.size(); ++i) {
            order.push_back(i);
        }
        // An empty array has no element 0 in walked to compare with.
        if (array.size() > 0) {
            order.push_back(0);
        }
        for (const qsizetype i : order) {
            const JsonNode element = array.at(i);
            EXPECT_EQ(element.kind(), walked[std::size_t(i)].kind()) << i;
            EXPECT_EQ(element.toDouble(), walked[std::size_t(i)].toDouble()) << i;
            EXPECT_EQ(element.toInteger(), walked[std::size_t(i)].toInteger()) << i;
            EXPECT_EQ(element.toQJsonValue(), walked[std::size_t(i)].toQJsonValue()) << i;
        }
        // An index just past the end or below zero answers with a null node instead of failing.
        // For an empty array the first of these is at(0).
        EXPECT_TRUE(array.at(array.size()).isNull());
        EXPECT_TRUE(array.at(-1).isNull());
    }
}

// Two trees read by index in turn on one thread each answer from their own text.
TEST(JsonTreeTest, NumberArraysOfTwoTreesReadByIndexInTurn)
{
    // The tens digit tells which array an answer came from: 1 for the first tree, 2 and 3 for the
    // two inner arrays of the second. Each read below turns to a different array than the read
    // before it, so a position or text carried over from the previous one would show as a wrong
    // number.
    const std::shared_ptr<const JsonTree> first = JsonTree::parse(R"([10,11,12])");
    const std::shared_ptr<const JsonTree> second = JsonTree::parse(R"([[20,21],[30,31,32]])");
    const JsonNode inner = second->root().at(1);
    EXPECT_EQ(first->root().at(1).toInteger(), 11);
    EXPECT_EQ(inner.at(2).toInteger(), 32);
    EXPECT_EQ(first->root().at(2).toInteger(), 12);
    EXPECT_EQ(second->root().at(0).at(1).toInteger(), 21);
    EXPECT_EQ(inner.at(1).toInteger(), 31);
}

TEST(JsonTreeTest, Base64IsDecodedFromTheTextAsBefore)
{
    struct Row {
        const char* name;
        QByteArray json;
        // Empty when the text is refused as Base64. An empty text is not refused: it gives a value
        // that holds no bytes.
        std::optional<QByteArray> bytes;
    };
    const Row rows[] = {
        {"padded", R"({"a":"QUJD/w=="})", QByteArray("ABC\xff", 4)},
        {"one padding character", R"({"a":"QUJDRA=="})", QByteArray("ABCD")},
        {"unpadded", R"({"a":"QUJD/w"})", QByteArray("ABC\xff", 4)},
        {"escaped slash", R"({"a":"QUJD\/w=="})", QByteArray("ABC\xff", 4)},
        {"unicode escape", R"({"a":"QUJ\u0044"})", QByteArray("ABC")},
        {"empty", R"({"a":""})", QByteArray()},
        {"white space inside", R"({"a":"QUJD /w=="})", std::nullopt},
        {"character outside the alphabet", R"({"a":"QUJ*"})", std::nullopt},
        {"padding in the middle", R"({"a":"QQ==QUJD"})", std::nullopt},
        {"non-ASCII", R"({"a":"QUJé"})", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::shared_ptr<const JsonTree> tree = JsonTree::parse(row.json);
        // The JSON itself is valid in all rows; text that is not Base64 is noticed later, when the
        // reader is asked for bytes.
        ASSERT_TRUE(tree->ok()) << qPrintable(tree->error());
        JsonReader reader(tree->root());
        EXPECT_EQ(reader.optional<QByteArray>("a"), row.bytes);
        // Has to follow the read above, since ok() is expected to turn false once the text under
        // "a" was refused.
        EXPECT_EQ(reader.ok(), row.bytes.has_value());
    }
}

// Decimals of every length up to 17 digits, with the point anywhere and either sign, read as
// single values and as an array of numbers, give the very double Qt's parser gives (short ones
// take a quicker conversion, which must round the same way).
TEST(JsonTreeTest, DecimalsOfEveryLengthReadToTheDoubleQtReads)
{
    // The fixed seed brings a failing number back at the same index on the next run.
    std::mt19937_64 random(5);
    QByteArray members = "{";
    QByteArray array = "{\"a\":[";
    for (int i = 0; i < 20000; ++i) {
        // Runs through 1 to 17 and starts again. The longest numbers go beyond 2^53, about
        // 9.007e15, where a double can no longer hold every whole number and rounding decides the
        // result.
        const int digits = 1 + i % 17;
        const int fraction = int(random() % std::uint64_t(digits + 1));
        char text[48];
        const int written = std::snprintf(text, sizeof text, "%s%llu", random() % 2 ? "-" : "",
            static_cast<unsigned long long>(random() % 100000000000000000ULL));
        // Cuts the printed number to the wanted count of digits, plus one place for a minus sign.
        // The smaller of the two lengths is taken because the random number may have fewer digits
        // than wanted.
        QByteArray number(text, std::min(written, digits + (text[0] == '-' ? 1 : 0)));
        // The point goes in only if a digit remains before it. With "-482", a fraction of 2 gives
        // "-4.82", while a fraction of 3 would leave nothing before the point, so the number stays
        // whole.
        if (fraction > 0 && fraction < number.size() - (number[0] == '-' ? 1 : 0)) {
            number.insert(number.size() - fraction, '.');
        }
        if (number.startsWith("-0") && number.size() > 2 && number[2] != '.') {
            number.remove(1, 1); // no leading zero
        } else if (number.startsWith('0') && number.size() > 1 && number[1] != '.') {
            number.remove(0, 1);
        }
        members += (i ? ",\"" : "\"") + QByteArray::number(i) + "\":" + number;
        array += (i ? "," : "") + number;
    }
    members += "}";
    array += "]}";
    for (const QByteArray& text : {members, array}) {
        const QJsonObject expected = QJsonDocument::fromJson(text).object();
        // QJsonDocument gives an empty object for text it cannot parse, so this makes sure the
        // reference itself was read.
        ASSERT_FALSE(expected.isEmpty());
        const std::shared_ptr<const JsonTree> tree = JsonTree::parse(text);
        ASSERT_TRUE(tree->ok()) << qPrintable(tree->error());
        std::vector<JsonNode> values;
        if (text == array) {
            for (const JsonNode element : tree->root().member(QStringLiteral("a"))->elements()) {
                values.push_back(element);
            }
        } else {
            for (qsizetype i = 0; i < tree->root().size(); ++i) {
                values.push_back(tree->root().valueAt(i));
            }
        }
        const QJsonArray expectedArray = expected.value("a").toArray();
        ASSERT_EQ(values.size(), std::size_t(text == array ? expectedArray.size() : expected.size()));
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Members were written in the order 0, 1, 2 and so on, and valueAt(i) must follow it.
            // QJsonObject sorts its keys as text, with "10" before "2", so the expected value is
            // looked up by name and not by position.
            const QJsonValue want = text == array ? expectedArray.at(qsizetype(i)) : expected.value(QString::number(i));
            EXPECT_EQ(values[i].toQJsonValue(), want) << i;
            EXPECT_EQ(values[i].toDouble(), want.toDouble()) << i;
        }
    }
}

} // namespace
