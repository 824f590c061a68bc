/*
 * Drives a single list of field rules in both directions: a struct is encoded to JSON through it
 * and decoded back through the same list. Sample has a field for each kind of rule, and its list
 * nests the one for Inner, so a failure inside a nested record can be seen from outside. The
 * defaulted equality operators let the tests compare whole records at once.
 */
#include "platform/foundation/RecordFields.h"

#include <gtest/gtest.h>

#include <array>

namespace kestovane {
namespace {

enum class Shape { round, square };
constexpr std::array<std::pair<Shape, const char*>, 2> kShapeNames{{{Shape::round, "round"}, {Shape::square, "square"}}};

struct Inner {
    int count = 0;
    friend bool operator==(const Inner&, const Inner&) = default;
};

struct Sample {
    QString name;
    std::optional<double> length;
    // Differs from the 0.5 given in the field list on purpose: a decoded 0.5 shows that the list's
    // default was used, not this initial value.
    double volume = 1.0;
    // A lenient field has no default in its list, so this 5 is what a record keeps when the key is
    // absent or holds "high".
    int priority = 5;
    Shape shape = Shape::round;
    std::optional<Shape> badge;
    QList<Inner> inners;
    friend bool operator==(const Sample&, const Sample&) = default;
};

const RecordFields<Inner> kInnerFields = RecordFields<Inner>().required("count", &Inner::count);

const RecordFields<Sample>& sampleFields()
{
    static const RecordFields<Sample> fields = RecordFields<Sample>()
        .required("name", &Sample::name)
        .optional("length", &Sample::length)
        .defaulted("volume", &Sample::volume, 0.5)
        .lenient("priority", &Sample::priority)
        .defaultedEnum("shape", &Sample::shape, kShapeNames)
        .optionalEnum("badge", &Sample::badge, kShapeNames)
        .records("inners", &Sample::inners, kInnerFields);
    return fields;
}

TEST(RecordFieldsTest, ARecordIsWrittenAndReadBackThroughItsList)
{
    const Sample sample{"Jingle", 12.5, 0.8, 3, Shape::square, Shape::round, {{1}, {2}}};
    const std::optional<QJsonObject> object = encodeRecord(sample, sampleFields());
    ASSERT_TRUE(object);
    // QJsonObject keeps its keys sorted, so the text runs from badge to volume whatever the order
    // of the field list.
    EXPECT_EQ(toCompactJson(*object),
        R"({"badge":"round","inners":[{"count":1},{"count":2}],"length":12.5,"name":"Jingle","priority":3,"shape":"square","volume":0.8})");
    EXPECT_EQ(decodeRecord(*object, sampleFields()), sample);

    Sample bare{"Bed", std::nullopt};
    EXPECT_FALSE(encodeRecord(bare, sampleFields())->contains("length")) << "an absent optional is left out";
    EXPECT_FALSE(encodeRecord(bare, sampleFields())->contains("badge"));
}

TEST(RecordFieldsTest, AbsentAndBadValuesFollowEachFieldsRule)
{
    struct Case {
        const char* text;
        std::optional<Sample> expected; // nothing: the record fails
        const char* error = "";
    };
    // A null length counts as absent and a bad priority is passed over, but a bad volume or shape
    // fails the record: a default covers a missing key, not a wrong value.
    const Case cases[] = {
        {R"({"name":"A","inners":[]})", Sample{"A", std::nullopt, 0.5, 5, Shape::round, std::nullopt, {}}},
        {R"({"name":"A","inners":[],"priority":"high","length":null})", Sample{"A", std::nullopt, 0.5, 5}},
        {R"({"inners":[]})", std::nullopt, "key \"name\" is missing"},
        {R"({"name":"A","inners":[],"volume":"loud"})", std::nullopt, "key \"volume\" is not a finite number"},
        {R"({"name":"A","inners":[],"shape":"oval"})", std::nullopt, "key \"shape\" has the unknown value \"oval\""},
        {R"({"name":"A","inners":[{"count":"x"}]})", std::nullopt, "inners[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const std::optional<Sample> read = decodeRecordText(QByteArray(c.text), sampleFields(), &error);
        EXPECT_EQ(read, c.expected);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

TEST(RecordFieldsTest, AValueThatMustNotBeStoredFailsTheRecordNamingItsKey)
{
    // JSON has no infinity, so the encoder has to refuse the whole record.
    Sample sample{"A", std::numeric_limits<double>::infinity()};
    QString error;
    EXPECT_FALSE(encodeRecord(sample, sampleFields(), &error));
    EXPECT_TRUE(error.contains("length")) << error.toStdString();
}

} // namespace
} // namespace kestovane
