// The level suggestion of "Set Level", its measurement on the ManualClock, and the presets.

#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "microphone/MicCalibrationSuggestion.h"
#include "microphone/MicPresets.h"
#include "microphone/SpeechLevelMeasurement.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"

namespace kestovane::test {
namespace {

// Checks how speech readings become a suggested microphone setup and how suggestions and presets
// are written to the settings. A measurement polls a reader on the manual clock, keeps the
// readings that count as speech and bases its suggestion on them and on the current boost and
// output gain. Applying a suggestion or a preset then changes many settings, which listeners must
// see as a single coalesced notification. The tests flush pending changes first, so that only the
// write under test is counted.
TEST(MicCalibrationSuggestionTest, FollowsTheWorkedExamples)
{
    struct Case {
        std::vector<double> rms, peaks;
        double boost, output;
        MicCalibrationSuggestion expected;
    };
    const QString fallback = QStringLiteral("No strong speech detected; using a conservative dynamic mic setup.");
    // The first row traces as boost 6 + 0.65 * 12 = 13.8, makeup 3.5 + 0.08 * 6 = 3.98 and output
    // 3 + 0.12 * 12 = 4.44. Results are bounded: at -50 the output would come to 5 + 0.12 * 32 =
    // 8.84 but is held at 6. Without readings the boost still depends on the current one, 6 giving
    // 12 and 30 giving 24.
    const std::vector<Case> cases = {
        {std::vector<double>(10, -30), std::vector<double>(10, -12), 6, 3, {13.8, -27, 3.98, 4.44, "Suggested from measured speech around -30.0 dBFS."}},
        {std::vector<double>(10, -10), std::vector<double>(10, -2), 0, 0, {-6, -18, 3.5, 0, "Suggested from measured speech around -10.0 dBFS."}},
        {std::vector<double>(10, -50), std::vector<double>(10, -30), 10, 5, {20, -32, 5.58, 6, "Suggested from measured speech around -50.0 dBFS."}},
        // Only two readings heard speech: mean and maximum over those two.
        {{-28, -32}, {-14, -10}, 6, 3, {6 + 0.65 * (-18 + 30 - 0), -27, 3.5 + 0.08 * 6, 3 + 0.12 * 12, "Suggested from measured speech around -30.0 dBFS."}},
        {{}, {}, 6, 3, {12, -26, 3.5, 2, fallback}},
        {{}, {}, 30, 3, {24, -26, 3.5, 2, fallback}},
    };
    for (const Case& c : cases) {
        const auto got = MicCalibrationSuggestion::make(c.rms, c.peaks, c.boost, c.output);
        EXPECT_NEAR(got.boostDB, c.expected.boostDB, 1e-9) << c.expected.note.toStdString();
        EXPECT_NEAR(got.thresholdDB, c.expected.thresholdDB, 1e-9);
        EXPECT_NEAR(got.makeupDB, c.expected.makeupDB, 1e-9);
        EXPECT_NEAR(got.outputBoostDB, c.expected.outputBoostDB, 1e-9);
        EXPECT_EQ(got.note, c.expected.note);
    }
    // The summary rounds to one decimal and writes the plus sign out, so 3.98 reads +4.0 and 4.44
    // reads +4.4.
    EXPECT_EQ((MicCalibrationSuggestion{13.8, -27, 3.98, 4.44, {}}.summary()),
        QStringLiteral("Boost +13.8 dB \u00b7 threshold -27.0 dB \u00b7 makeup +4.0 dB \u00b7 output +4.4 dB"));
}

class MicSettingsTest : public KestovaneTest {
protected:
    // Counts the notifications this settings object sends for whatever act changes. Advancing the
    // clock by zero delivers the coalesced one before the count is returned. Changes still pending
    // from before the call would be merged in, so callers flush them first.
    int notificationsAfter(const std::function<void()>& act)
    {
        int count = 0;
        QObject owner;
        NotificationCenter::defaultCenter().observe(QString(NotificationName::microphoneSettingsDidChange), &owner,
            [&](const Notification&) { ++count; }, &settings);
        act();
        clock.advance(0);
        return count;
    }

    // Declared before the settings, which are constructed from it.
    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};
    AudioSettings settings{defaults};
};

TEST_F(MicSettingsTest, TheMeasurementTakesTenReadingsHalfASecondApartAndKeepsOnlySpeech)
{
    settings.setMicBoostDB(6);
    settings.setMicOutputBoostDB(3);
    int reads = 0;
    // Only -28 and -32 are kept. The reading at -75 sits exactly on the limit, which is exclusive,
    // and the -3 peak doesn't count because its RMS is -90.
    const std::vector<std::pair<double, double>> readings{{-80, -80}, {-75, -60}, {-28, -14}, {-80, -80}, {-90, -3}, {-32, -10},
        {-80, -80}, {-80, -80}, {-80, -80}, {-80, -80}};
    // The list holds exactly ten readings, so an eleventh call would index past its end.
    SpeechLevelMeasurement measurement(settings, [&] { return readings[std::size_t(reads++)]; });
    std::optional<MicCalibrationSuggestion> result;
    QObject::connect(&measurement, &SpeechLevelMeasurement::finished, [&](const MicCalibrationSuggestion& s) { result = s; });
    measurement.start();
    // Nothing is read at the start; the first reading is due after 0.5 s.
    clock.advance(0.49);
    EXPECT_EQ(reads, 0);
    // The clock now stands at 4.49 s, past the readings due from 0.5 to 4.0 s, which makes eight.
    // The next step reaches 5.0 s, when the tenth is taken and the result is sent.
    clock.advance(4.0);
    EXPECT_EQ(reads, 8);
    EXPECT_FALSE(result);
    clock.advance(0.51);
    ASSERT_TRUE(result);
    EXPECT_EQ(reads, 10);
    EXPECT_FALSE(measurement.isRunning());
    // The 6 and 3 are the boost and output gain set at the top, which the measurement takes from
    // the settings.
    const auto expected = MicCalibrationSuggestion::make({-28, -32}, {-14, -10}, 6, 3);
    EXPECT_DOUBLE_EQ(result->boostDB, expected.boostDB) << "-75 exactly and the loud peak without speech are not kept";
    EXPECT_EQ(result->note, QStringLiteral("Suggested from measured speech around -30.0 dBFS."));
}

TEST_F(MicSettingsTest, ApplyingASuggestionWritesThirteenSettingsWithOneNotification)
{
    // Starts from values the suggestion has to overwrite, so the checks can't pass on settings
    // that already matched.
    settings.setMicCompressionEnabled(false);
    settings.setMicLimiterEnabled(false);
    settings.setMicCompressionRatio(6);
    clock.advance(0);
    const MicCalibrationSuggestion suggestion{13.8, -27, 3.98, 4.44, QStringLiteral("note")};
    EXPECT_EQ(notificationsAfter([&] { suggestion.applyTo(settings); }), 1);
    EXPECT_DOUBLE_EQ(settings.micBoostDB(), 13.8);
    EXPECT_TRUE(settings.micCompressionEnabled());
    EXPECT_DOUBLE_EQ(settings.micCompressionThresholdDB(), -27);
    // Boost, threshold, makeup and output gain come from the suggestion; the other nine values,
    // such as this ratio, are fixed and replace what was set.
    EXPECT_DOUBLE_EQ(settings.micCompressionRatio(), 3.2);
    EXPECT_DOUBLE_EQ(settings.micCompressionAttack(), 0.008);
    EXPECT_DOUBLE_EQ(settings.micCompressionRelease(), 0.16);
    EXPECT_DOUBLE_EQ(settings.micCompressionKneeDB(), 8);
    EXPECT_DOUBLE_EQ(settings.micCompressionMakeupDB(), 3.98);
    EXPECT_DOUBLE_EQ(settings.micCompressionMix(), 92);
    EXPECT_DOUBLE_EQ(settings.micOutputBoostDB(), 4.44);
    EXPECT_TRUE(settings.micLimiterEnabled());
    EXPECT_DOUBLE_EQ(settings.micLimiterCeilingDB(), -1.5);
    EXPECT_DOUBLE_EQ(settings.micLimiterRelease(), 0.12);
}

TEST_F(MicSettingsTest, EachPresetWritesItsTwentyOneValuesWithOneNotification)
{
    // The presets' table, column by column: boost, output, limiter on, ceiling, limiter release,
    // compression on, threshold, ratio, attack, release, knee, makeup, mix, low, mid, high,
    // room mix, room size, ducking on, strength, fade.
    const std::map<MicPreset, std::vector<double>> table{
        {MicPreset::tightVO, {6.0, 3.0, 1, -1.5, 0.12, 1, -20.0, 3.5, 0.006, 0.1, 5.0, 4.0, 100, 1.6, 1.4, 1.8, 1.0, 0.1, 1, 12.0, 0.05}},
        {MicPreset::warmFM, {7.0, 3.0, 1, -1.5, 0.12, 1, -21.0, 3.0, 0.01, 0.14, 7.0, 4.0, 92, 2.0, 1.0, 0.8, 2.0, 0.16, 1, 12.5, 0.07}},
        {MicPreset::brightCHR, {6.0, 4.0, 1, -1.5, 0.12, 1, -17.0, 4.0, 0.004, 0.08, 4.0, 4.5, 100, 0.6, 0.8, 2.8, 1.5, 0.09, 1, 13.5, 0.05}},
        {MicPreset::shureMV7, {20.0, 2.5, 1, -1.5, 0.12, 1, -26.0, 3.2, 0.008, 0.16, 8.0, 3.5, 92, 0.8, 1.0, 1.2, 0, 0.08, 1, 11.0, 0.07}},
        {MicPreset::naturalTalk, {4.0, 1.5, 1, -1.5, 0.12, 1, -22.0, 2.4, 0.012, 0.18, 8.0, 3.5, 78, 1.0, 0.4, 0.6, 0.5, 0.08, 1, 10.5, 0.08}},
    };
    // Names are paired with the table's columns by index, so both must keep the same order.
    // Switches appear in the table as 1, which is what a true property converts to.
    const std::vector<const char*> keys{"micBoostDB", "micOutputBoostDB", "micLimiterEnabled", "micLimiterCeilingDB", "micLimiterRelease",
        "micCompressionEnabled", "micCompressionThresholdDB", "micCompressionRatio", "micCompressionAttack", "micCompressionRelease",
        "micCompressionKneeDB", "micCompressionMakeupDB", "micCompressionMix", "micLowEQDB", "micMidEQDB", "micHighEQDB", "micReverbMix",
        "micReverbTime", "micDuckingEnabled", "micDuckingStrength", "micDuckingFade"};
    settings.setInputEnabled(true);
    settings.setInputMuted(false);
    for (const auto& [preset, values] : table) {
        // The second press finds the preset's other values already in place and must still give
        // exactly one notification.
        for (int press = 0; press < 2; ++press) {
            // Switching these two off gives each press a real change to make; the flush after them
            // keeps their own notification out of the count.
            settings.setMicLimiterEnabled(false);
            settings.setMicDuckingEnabled(false);
            clock.advance(0);
            EXPECT_EQ(notificationsAfter([&] { applyMicPreset(settings, preset); }), 1) << micPresetTitle(preset).toStdString();
            for (std::size_t i = 0; i < keys.size(); ++i) {
                EXPECT_DOUBLE_EQ(settings.property(keys[i]).toDouble(), values[i]) << micPresetTitle(preset).toStdString() << " " << keys[i];
                // Reads the stored value under the same name as the property, so a preset that
                // changed only the object in memory would fail here.
                EXPECT_DOUBLE_EQ(defaults.doubleForKey(QString::fromLatin1(keys[i])), values[i]) << "stored as written: " << keys[i];
            }
        }
    }
    EXPECT_TRUE(settings.inputEnabled() && !settings.inputMuted()) << "a voicing leaves the input alone";
}

} // namespace
} // namespace kestovane::test
