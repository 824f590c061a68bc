/*
 * Checks how the analysis records turn into JSON and back: which keys they need, which values
 * decoding corrects, and which keys vanish when an optional is empty. decodeText feeds
 * hand-written JSON to a record's decode function, while roundTrip encodes a record and decodes
 * the result for comparison by value. Both fall back to an empty object instead of stopping, so a
 * failure earlier on shows up in the caller's checks.
 */
#include "analysis/AudioAnalysis.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <gtest/gtest.h>

using namespace kestovane;

namespace {

template <typename Record>
std::optional<Record> decodeText(const QByteArray& json, QString* error = nullptr)
{
    // If the parser yields no object, an empty one is decoded, so a typo in a test's JSON surfaces
    // as missing keys.
    return decodeRecord(parseJsonObject(json).value_or(QJsonObject()), &Record::decode, error);
}

template <typename Record>
Record roundTrip(const Record& record)
{
    const auto object = encodeRecord(record, &Record::encode);
    // EXPECT does not leave the function, so the next statement must cope with an absent object;
    // it then ends in a default record, which the caller's comparison rejects.
    EXPECT_TRUE(object);
    return decodeRecord(object.value_or(QJsonObject()), &Record::decode).value_or(Record{});
}

// Fills fifteen fields, the three beat optionals included. Only dynamicRange and
// beatIntervalSeconds share a value, so a field read from another's key would nearly always show.
AudioTransitionProfile fullProfile()
{
    AudioTransitionProfile profile;
    profile.averageEnergy = 0.4;
    profile.headEnergy = 0.3;
    profile.tailEnergy = 0.2;
    profile.dynamicRange = 0.5;
    profile.transientDensity = 0.1;
    profile.cueInSeconds = 0.8;
    profile.cueOutSeconds = 176.5;
    profile.fadeInEndSeconds = 1.2;
    profile.fadeOutStartSeconds = 170;
    profile.introEndSeconds = 14;
    profile.outroStartSeconds = 160;
    profile.beatIntervalSeconds = 0.5;
    profile.firstBeatSeconds = 0.9;
    profile.lastBeatSeconds = 175;
    profile.confidence = 0.7;
    return profile;
}

} // namespace

TEST(AnalysisRecordsTest, ScanConfidenceDefaultsToOneAndIsClamped)
{
    const struct {
        const char* confidence;
        double expected;
    } cases[] = {{"", 1.0}, {R"(, "confidence": 1.7)", 1.0}, {R"(, "confidence": -0.2)", 0.0},
        {R"(, "confidence": 0.6)", 0.6}};
    for (const auto& c : cases) {
        const QByteArray json = QByteArray(R"({"audioStartSeconds": 1, "audioEndSeconds": 9, "duration": 10)")
            + c.confidence + "}";
        const auto scan = decodeText<SilenceScanResult>(json);
        ASSERT_TRUE(scan) << json.constData();
        EXPECT_EQ(scan->confidence, c.expected) << json.constData();
    }
}

TEST(AnalysisRecordsTest, ScanKeepsAFadeOutStartOnlyStrictlyInsideTheAudiblePart)
{
    // The audible part runs from 1 to 9 with both ends excluded, so 1.001 stays and 1.0 does not.
    // A dropped value empties the optional but the record still decodes.
    const struct {
        double fadeOutStart;
        bool kept;
    } cases[] = {{9.0, false}, {1.0, false}, {0.5, false}, {9.5, false}, {1.001, true}, {8.999, true}};
    for (const auto& c : cases) {
        const QByteArray json = QByteArray(R"({"audioStartSeconds": 1, "audioEndSeconds": 9, "duration": 10, )")
            + R"("fadeOutStartSeconds": )" + QByteArray::number(c.fadeOutStart) + "}";
        const auto scan = decodeText<SilenceScanResult>(json);
        ASSERT_TRUE(scan);
        EXPECT_EQ(scan->fadeOutStartSeconds.has_value(), c.kept) << c.fadeOutStart;
    }
}

TEST(AnalysisRecordsTest, AbsentOptionalsAreLeftOutAndEveryRecordRoundTrips)
{
    SilenceScanResult plain{0.4, 181.2, 183.0, 0.9, std::nullopt, std::nullopt};
    const auto plainObject = encodeRecord(plain, &SilenceScanResult::encode);
    ASSERT_TRUE(plainObject);
    // QJsonObject returns its keys sorted, so this list must be alphabetical. It also shows that
    // empty optionals are omitted, not written as null.
    EXPECT_EQ(plainObject->keys(), QStringList({"audioEndSeconds", "audioStartSeconds", "confidence", "duration"}));
    EXPECT_EQ(roundTrip(plain), plain);

    AudioTransitionProfile beatless = fullProfile();
    beatless.beatIntervalSeconds.reset();
    beatless.firstBeatSeconds.reset();
    beatless.lastBeatSeconds.reset();
    const auto profileObject = encodeRecord(beatless, &AudioTransitionProfile::encode);
    ASSERT_TRUE(profileObject);
    // Fifteen fields less the three emptied optionals.
    EXPECT_EQ(profileObject->size(), 12);
    EXPECT_FALSE(profileObject->contains("beatIntervalSeconds"));

    SilenceScanResult full{0.4, 181.2, 183.0, 0.9, 175.0, fullProfile()};
    EXPECT_EQ(roundTrip(full), full);
    const AudioAnalysis analysis{WaveformData{{0.1f, 0.5f, 1.0f}, 183.0, 0.4, 181.2}, full};
    EXPECT_EQ(roundTrip(analysis), analysis);
}

TEST(AnalysisRecordsTest, MissingRequiredKeysFailTheRecordAndItsContainer)
{
    QString error;
    EXPECT_FALSE(decodeText<SilenceScanResult>(R"({"audioStartSeconds": 1, "audioEndSeconds": 9})", &error));
    EXPECT_TRUE(error.contains("duration")) << error.toStdString();
    EXPECT_FALSE(decodeText<AudioTransitionProfile>(R"({"averageEnergy": 1})"));
    EXPECT_FALSE(decodeText<WaveformData>(R"({"samples": [0.1], "duration": 1, "audioStartSeconds": 0})"));
    // An incomplete transitionProfile fails the whole scan; it is not treated as an absent one.
    EXPECT_FALSE(decodeText<SilenceScanResult>(
        R"({"audioStartSeconds": 1, "audioEndSeconds": 9, "duration": 10, "transitionProfile": {"confidence": 1}})"));
    // All four waveform keys are present; it is the scan that is absent.
    EXPECT_FALSE(decodeText<AudioAnalysis>(
        R"({"waveform": {"samples": [], "duration": 1, "audioStartSeconds": 0, "audioEndSeconds": 1}})"));
}

TEST(AnalysisRecordsTest, WaveformsWithDifferentSampleCountsDiffer)
{
    // The extra sample is 0.0f and the rest matches, so only a comparison of the counts can tell
    // the two apart.
    const WaveformData shorter{{0.1f, 0.2f}, 10, 0, 10};
    const WaveformData longer{{0.1f, 0.2f, 0.0f}, 10, 0, 10};
    EXPECT_NE(shorter, longer);
    EXPECT_EQ(shorter, (WaveformData{{0.1f, 0.2f}, 10, 0, 10}));
}
