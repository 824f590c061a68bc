#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonTree.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kestovane;

namespace {

// What reading the key "a" of a document gives. Every row holds the answer Qt's JSON parser gave
// for the same bytes before stored files were read through JsonTree.
struct AwkwardDocument {
    const char* name;
    QByteArray text;
    QString error; // empty: the document is read
    std::optional<QString> string = std::nullopt;
    std::optional<qint64> whole = std::nullopt;
    std::optional<double> number = std::nullopt;
};

QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

constexpr qint64 kLargest = std::numeric_limits<qint64>::max();
constexpr qint64 kSmallest = std::numeric_limits<qint64>::min();

const AwkwardDocument kAwkwardDocuments[] = {
    {"escaped slash", R"({"a":"AC\/DC"})", {}, QStringLiteral("AC/DC")},
    {"unicode escapes and a surrogate pair", R"({"a":"\u00e9\ud83d\ude00"})", {}, QString::fromUtf8("é😀")},
    {"unpaired high surrogate", R"({"a":"\ud800"})", {}, QStringLiteral("?")},
    {"unpaired low surrogate", R"({"a":"\udc00x"})", {}, QStringLiteral("?x")},
    {"high surrogate before another escape", R"({"a":"\ud800\u0041"})", {}, QStringLiteral("?A")},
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

TEST(JsonTreeTest, AwkwardDocumentsReadAsBefore)
{
    for (const AwkwardDocument& row : kAwkwardDocuments) {
        SCOPED_TRACE(row.name);
        const std::shared_ptr<const JsonTree> tree = JsonTree::parse(row.text);
        EXPECT_EQ(tree->error(), row.error);
        if (!row.error.isEmpty()) {
            continue;
        }
        JsonReader reader(tree->root());
        EXPECT_EQ(reader.optional<QString>("a"), row.string);
        EXPECT_EQ(reader.optional<qint64>("a"), row.whole);
        EXPECT_EQ(reader.optional<double>("a"), row.number);
    }
}

TEST(JsonTreeTest, Base64IsDecodedFromTheTextAsBefore)
{
    struct Row {
        const char* name;
        QByteArray json;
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
        ASSERT_TRUE(tree->ok()) << qPrintable(tree->error());
        JsonReader reader(tree->root());
        EXPECT_EQ(reader.optional<QByteArray>("a"), row.bytes);
        EXPECT_EQ(reader.ok(), row.bytes.has_value());
    }
}

} // namespace
