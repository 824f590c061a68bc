#include "platform/foundation/JsonTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <QVariant>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>

using namespace kestovane;
using namespace std::literals;

namespace {

// What Qt's parser makes of a document: its error as JsonTree words it, or the value.
struct QtAnswer {
    QString error;
    QJsonValue value;
};

QtAnswer qtAnswer(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        return {QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset), {}};
    }
    return {{}, document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object())};
}

// A value written out with every UTF-16 code unit of its texts shown, an object's keys sorted and
// a key written twice shown once with its last value: what a reader gets through Qt's types.
std::string codeUnits(const QString& text)
{
    std::string out = "\"";
    for (const QChar c : text) {
        out += c.unicode() >= 0x20 && c.unicode() < 0x7F ? std::string(1, char(c.unicode()))
                                                         : QStringLiteral("<%1>").arg(c.unicode(), 4, 16, QChar('0')).toStdString();
    }
    return out + '"';
}

std::string numberText(double value, std::optional<qint64> whole)
{
    return whole ? std::to_string(*whole) : QByteArray::number(value, 'g', 17).toStdString();
}

std::string dump(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    case QJsonValue::Double: {
        const QVariant variant = value.toVariant();
        const bool integer = variant.typeId() == QMetaType::LongLong;
        return numberText(value.toDouble(), integer ? std::optional<qint64>(value.toInteger()) : std::nullopt);
    }
    case QJsonValue::String:
        return codeUnits(value.toString());
    case QJsonValue::Array: {
        std::string out = "[";
        for (const QJsonValue element : value.toArray()) {
            out += dump(element) + ',';
        }
        return out + ']';
    }
    case QJsonValue::Object: {
        std::string out = "{";
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            out += codeUnits(it.key()) + ':' + dump(it.value()) + ',';
        }
        return out + '}';
    }
    default:
        return "?";
    }
}

std::string dump(const JsonNode& node)
{
    switch (node.kind()) {
    case JsonNode::Kind::Null:
        return "null";
    case JsonNode::Kind::Bool:
        return node.toBool() ? "true" : "false";
    case JsonNode::Kind::Number:
        return numberText(node.toDouble(), node.toInteger());
    case JsonNode::Kind::String:
        return codeUnits(node.toString());
    case JsonNode::Kind::Array: {
        std::string out = "[";
        for (const JsonNode element : node.elements()) {
            out += dump(element) + ',';
        }
        return out + ']';
    }
    case JsonNode::Kind::Object: {
        std::map<QString, std::string> members;
        for (qsizetype i = 0; i < node.size(); ++i) {
            members[node.keyAt(i).toString()] = dump(node.valueAt(i));
        }
        std::string out = "{";
        for (const auto& [key, value] : members) {
            out += codeUnits(key) + ':' + value + ',';
        }
        return out + '}';
    }
    }
    return "?";
}

// The tree's answer equals Qt's: the same documents refused with the same error, the same values
// read from the others. Returns false (after reporting) when they differ.
bool agreesWithQt(const QByteArray& text)
{
    const QtAnswer qt = qtAnswer(text);
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(text);
    if (tree->error() != qt.error) {
        ADD_FAILURE() << "text " << text.toPercentEncoding().constData() << "\n  tree: " << tree->error().toStdString()
                      << "\n  Qt:   " << qt.error.toStdString();
        return false;
    }
    if (qt.error.isEmpty() && dump(tree->root()) != dump(qt.value)) {
        ADD_FAILURE() << "text " << text.toPercentEncoding().constData() << "\n  tree: " << dump(tree->root())
                      << "\n  Qt:   " << dump(qt.value);
        return false;
    }
    return true;
}

const std::string_view kDamagedDocuments[] = {
    R"({"a":"x":1},"b":2})",                 // a string followed by ":" inside an object
    R"({"a":"x":1,"b":2})",
    R"([{"a":1},"b":2])",
    R"({"a":[1,2]:3})",
    R"({"a":{"b":1}:2})",
    R"({"a":1 "b":2})",
    R"({"a" 1})",
    R"({"a":1,})",
    R"([1,2,])",
    R"([1 2])",
    R"({"a":tru})",
    R"({"a":nul})",
    R"({"a":nulll})",
    R"({"a":truex})",
    R"({"a":"\x"})",
    "{\"a\":\"\\\x01\"}",                    // a backslash before a raw control character
    "{\"a\":\"\\\x80\"}",                    // before a lone continuation byte
    "{\"a\":\"\\\xC3\xA9\"}",                // before the first byte of a two-byte character
    "{\"a\":\"\\\xC3\"}",
    R"({"a":"\ud800"})",                     // lone surrogate escapes
    R"({"a":"\udc00"})",
    R"({"a":"\ud800\ud800"})",
    R"({"a":"\udc00\ud800"})",
    R"({"a":"x\ud800"})",
    R"({"\ud800":1})",
    R"({"a":"\ud83d\ude00x"})",
    "{\"a\":\"\xEF\xBB\xBFx\\n\"}",          // a leading U+FEFF in a string holding an escape
    R"({"a":"\ufeffx\n"})",
    "{\"a\":\"\xEF\xBB\xBFx\"}",
    "{\"\xEF\xBB\xBF\\u0061\":1}",
    "{\"a\":\"\x01\x02\"} x",                // error offsets after raw control characters
    "{\"a\":\"\x01\",\"b\":\"\x1F\" x}",
    "{\"a\":\"\t\",\"b\":[1,}",
    "{\"a\":\"\xED\xA0\x80\"}",              // UTF-8 of a surrogate
    "{\"a\":\"\xC0\xAF\"}",                  // overlong
    "{\"a\":\"\xF4\x90\x80\x80\"}",          // past U+10FFFF
    "{\"a\":\"\xEF\xBF\xBE\"}",              // a non-character
    "{\"a\":\"\xE2\x82\"}",                  // cut short
    "\xEF\xBB\xBF[]",
    "\xEF\xBB\xBF",
    "\xEF\xBB\xBF[",
    "[]\xEF\xBB\xBF",
    R"({"a":"x"})",
    R"({"a":"x")",
    "[\"x\"]",
    "[\"x\"",
    R"({"a":1})",
    R"({"a":1)",
    R"({"a":-})",
    R"({"a":+1})",
    R"({"a":.5})",
    R"({"a":1.})",
    R"({"a":1.0e+})",
    R"({"a":0x10})",
    R"({"a":00})",
    R"({"a":1e400})",
    R"({"a":1,"a":"two"})",
    "{\"a\":1}\x00"sv,
    "{\"a\":\"\x00\"}"sv,
    "{\"a\":1}\n\t\r ",
    "{\"a\":1}\f",
};

TEST(JsonTreeAgreesWithQtTest, DamagedDocumentsAreReadOrRefusedAsQtDoes)
{
    for (const std::string_view text : kDamagedDocuments) {
        agreesWithQt(QByteArray(text.data(), qsizetype(text.size())));
    }
}

// One small document of each kind of store file, as the stores write them.
const char* const kStoreFixtures[] = {
    // metadata.json
    R"({"/m/a.mp3":{"title":"Song A","artist":"Artist","durationSeconds":201.5,"seguePointSeconds":190.25,)"
    R"("defaultTrimStartSeconds":0.5,"importedAt":726000000.5,"customBucket":"Drive"},)"
    R"("/m/b \"q\".mp3":{"title":"B\u00e9","artist":"X","genre":"Pop"}})",
    // customBuckets.json
    R"({"buckets":[{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Drive","colorHex":"#112233",)"
    R"("iconSymbol":"car.fill"},{"id":"6BA7B811-9DAD-11D1-80B4-00C04FD430C8","name":"Night","colorHex":"#445566"}]})",
    // imaging_metadata.json
    R"({"/i/a.mp3":{"title":"Sweeper","duration":"0:07","type":"Sweepers","customCategory":"Spots",)"
    R"("seguePointSeconds":6.5},"/i/b.mp3":{"title":"Bed","type":"Beds"}})",
    // imaging_customization.json
    R"({"customCategories":[{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Spots","colorHex":"#111111"}],)"
    R"("categoryRules":[],"folderCategoryRules":[{"id":"6BA7B813-9DAD-11D1-80B4-00C04FD430C8",)"
    R"("folderPath":"/i/Spots","categoryName":"Spots"}],"metadataCategories":[]})",
    // playoutLog.json
    R"([{"id":"6BA7B812-9DAD-11D1-80B4-00C04FD430C8","title":"A","artist":"B","duration":180.5,)"
    R"("fileURL":"file:///m/a.mp3","played":false,"trimStart":[0.5,1e-3,-0.0]},{"kind":"stop","note":null}])",
};

constexpr unsigned char kDamageBytes[] = {'"', ':', ',', '{', '}', '[', ']', '\\', ' ', '0', '9', '-', '.', 'e',
    'x', 'u', 'n', 't', '/', 0x00, '\n', 0x01, 0x7F, 0x80, 0xBF, 0xC3, 0xE0, 0xED, 0xEF, 0xF0, 0xFF};

// Every byte of each fixture replaced by each damage byte, deleted and doubled; then random pairs
// of such damages. Qt and the tree must accept the same texts and read the same values.
TEST(JsonTreeAgreesWithQtTest, StoreFilesWithOneOrTwoBytesDamagedAreReadOrRefusedAsQtDoes)
{
    std::mt19937 random(55);
    int disagreements = 0;
    const auto damage = [&](QByteArray& text, qsizetype at, int how) {
        if (how < int(sizeof kDamageBytes)) {
            text[at] = char(kDamageBytes[how]);
        } else if (how == int(sizeof kDamageBytes)) {
            text.remove(at, 1);
        } else {
            text.insert(at, text[at]);
        }
    };
    constexpr int kWays = int(sizeof kDamageBytes) + 2;
    for (const char* fixture : kStoreFixtures) {
        const QByteArray original(fixture);
        ASSERT_TRUE(qtAnswer(original).error.isEmpty());
        for (qsizetype at = 0; at < original.size() && disagreements < 10; ++at) {
            for (int how = 0; how < kWays; ++how) {
                QByteArray text = original;
                damage(text, at, how);
                disagreements += agreesWithQt(text) ? 0 : 1;
            }
        }
        std::uniform_int_distribution<qsizetype> position(0, original.size() - 2);
        std::uniform_int_distribution<int> way(0, kWays - 1);
        for (int pair = 0; pair < 20000 && disagreements < 10; ++pair) {
            QByteArray text = original;
            damage(text, position(random), way(random));
            damage(text, std::min(position(random), text.size() - 1), way(random));
            disagreements += agreesWithQt(text) ? 0 : 1;
        }
    }
    EXPECT_EQ(disagreements, 0);
}

} // namespace
