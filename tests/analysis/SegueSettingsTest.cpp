/*
 * Turns small JSON texts into settings records and back, and checks what survives the trip. Most
 * tests go through decodeText, which parses the text and hands the object to decodeRecord, so they
 * cover parsing and field rules together. The rules pinned down are that absent keys take
 * defaults, out-of-range numbers are clamped, and values of the wrong kind fail the whole record.
 * The tests share no state and can run in any order.
 */
#include "analysis/SegueSettings.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestovane;

namespace {

std::optional<SegueSettings> decodeText(const char* json, QString* error = nullptr)
{
    // Text that does not parse is reported, but decoding goes on with an empty object, which
    // yields the defaults. The parse failure is then the message to read first.
    const auto object = parseJsonObject(QByteArray(json));
    EXPECT_TRUE(object.has_value()) << json;
    return decodeRecord(object.value_or(QJsonObject()), &SegueSettings::decode, error);
}

} // namespace

TEST(SegueSettingsTest, DefaultSegueEqualsAnEmptyObjectAndRoundTripsWithEveryKeyWritten)
{
    const SegueSettings fresh;
    EXPECT_EQ(decodeText("{}"), fresh);
    EXPECT_EQ(fresh.mode, SegueSettings::Mode::transition);
    EXPECT_EQ(fresh.overlayDuckingReduction, 0.45);
    EXPECT_EQ(fresh.overlayDuckingFadeSeconds, 0.25);

    const auto object = encodeRecord(fresh, &SegueSettings::encode);
    ASSERT_TRUE(object);
    // A key added to or dropped from encode changes this count, so it has to be updated along with
    // the record.
    EXPECT_EQ(object->size(), 16);
    EXPECT_EQ(object->value("mode").toString(), "transition");
    EXPECT_EQ(decodeRecord(*object, &SegueSettings::decode), fresh);

    SegueSettings edited;
    edited.mode = SegueSettings::Mode::overlay;
    edited.overlapSeconds = -3;
    edited.trackAVolumeEnd = 0.72;
    edited.overlayDuckingEnabled = true;
    edited.trackBFadeInSeconds = 1.5;
    EXPECT_EQ(decodeRecord(*encodeRecord(edited, &SegueSettings::encode), &SegueSettings::decode), edited);
}

TEST(SegueSettingsTest, DecodingFillsMissingKeysAndClampsRanges)
{
    struct Case {
        const char* json;
        // A member pointer lets one table check many fields, but only those of type double. The
        // mode is checked separately below.
        double SegueSettings::*field;
        double expected;
    };
    // Null counts as a missing key, so the ducking fade becomes its default 0.25, while an
    // explicit 0 is raised to the minimum 0.01. The last two rows show fields that keep values
    // outside the usual range: an overlap of -3 and a volume of 4.
    const Case cases[] = {
        {R"({"trackAGain": 25})", &SegueSettings::trackAGain, 10},
        {R"({"trackAGain": -1})", &SegueSettings::trackAGain, 0},
        {R"({"trackBGain": 11})", &SegueSettings::trackBGain, 10},
        {R"({"overlayDuckingReduction": 1.5})", &SegueSettings::overlayDuckingReduction, 0.9},
        {R"({"overlayDuckingReduction": -0.2})", &SegueSettings::overlayDuckingReduction, 0},
        {R"({"overlayDuckingFadeSeconds": 0})", &SegueSettings::overlayDuckingFadeSeconds, 0.01},
        {R"({"overlayDuckingFadeSeconds": null})", &SegueSettings::overlayDuckingFadeSeconds, 0.25},
        {R"({"trimTrackAEndSeconds": -2})", &SegueSettings::trimTrackAEndSeconds, 0},
        {R"({"trimTrackBStartSeconds": -2})", &SegueSettings::trimTrackBStartSeconds, 0},
        {R"({"trackAFadeOutSeconds": -1})", &SegueSettings::trackAFadeOutSeconds, 0},
        {R"({"trackBFadeInSeconds": -1})", &SegueSettings::trackBFadeInSeconds, 0},
        {R"({"overlayStartSeconds": -4})", &SegueSettings::overlayStartSeconds, 0},
        {R"({"overlapSeconds": -3})", &SegueSettings::overlapSeconds, -3},
        {R"({"trackAVolumeEnd": 4})", &SegueSettings::trackAVolumeEnd, 4},
    };
    for (const Case& c : cases) {
        const auto segue = decodeText(c.json);
        ASSERT_TRUE(segue) << c.json;
        EXPECT_EQ((*segue).*c.field, c.expected) << c.json;
    }

    const auto overlay = decodeText(R"({"mode": "overlay"})");
    SegueSettings expected;
    expected.mode = SegueSettings::Mode::overlay;
    EXPECT_EQ(overlay, expected);
}

TEST(SegueSettingsTest, WrongKindsAndUnknownModesFailTheRecord)
{
    // Mode names are case-sensitive, and nothing is converted: "2" is not a number here and 1 is
    // not a boolean.
    for (const char* json : {R"({"mode": "Overlay"})", R"({"mode": "crossfade"})", R"({"overlapSeconds": "2"})",
             R"({"overlayDuckingEnabled": 1})", R"({"mode": 3})"}) {
        QString error;
        EXPECT_FALSE(decodeText(json, &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
    EXPECT_TRUE(decodeText(R"({"somethingElse": "ignored"})"));
}

TEST(SegueSettingsTest, EqualityComparesEveryFieldAsFloatingPoint)
{
    SegueSettings ducked;
    ducked.overlayDuckingEnabled = true;
    EXPECT_NE(ducked, SegueSettings());

    // Negative zero equals zero and NaN differs from itself, so a bytewise comparison or a
    // same-object shortcut would break these two checks.
    SegueSettings negativeZero;
    negativeZero.overlapSeconds = -0.0;
    EXPECT_EQ(negativeZero, SegueSettings());

    SegueSettings notANumber;
    notANumber.trackAGain = std::nan("");
    EXPECT_NE(notANumber, notANumber);
}

TEST(SegueSettingsTest, NonFiniteNumbersTakeTheirDefaultsAndAreNeverEncoded)
{
    const double nan = std::nan("");
    const double infinity = std::numeric_limits<double>::infinity();
    SegueSettings broken;
    broken.overlapSeconds = nan;
    broken.trackAVolumeEnd = infinity;
    broken.trackBGain = -infinity;
    broken.overlayDuckingReduction = nan;
    broken.trackBFadeInSeconds = infinity;
    broken.trackBVolumeStart = 0.5;

    QString error;
    EXPECT_FALSE(encodeRecord(broken, &SegueSettings::encode, &error));
    EXPECT_TRUE(error.contains("overlapSeconds")) << error.toStdString();

    // The infinities take defaults just as NaN does, and the finite 0.5 beside them is kept.
    SegueSettings expected;
    expected.trackBVolumeStart = 0.5;
    EXPECT_EQ(broken.withFiniteValues(), expected);
}
