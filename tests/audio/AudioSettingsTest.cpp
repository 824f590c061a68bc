/*
 * Checks that AudioSettings keeps its values, the UserDefaults file and the posted notifications
 * in step. Most tests walk one table of property specs: assign or seed a value, then compare what
 * the property reads and what the store holds under its key. A fixture opens the store and the
 * settings on a temporary preferences file and can restart them to imitate a new run. Microphone
 * notifications are coalesced and go out when the test clock runs, so a test must drain those left
 * from construction before it counts new ones. The later tests cover resetting the microphone
 * chain and confidence solo, including its recovery at the next start.
 */
#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSignalSpy>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace kestovane;

// GoogleTest finds PrintTo through argument-dependent lookup, so it has to stand in the global
// namespace beside QVariant, not in the unnamed one below. The type name is printed because values
// of different types can have the same text: a double 1 and a 64-bit integer 1 would otherwise
// look equal in a failure message.
static void PrintTo(const QVariant& value, std::ostream* out)
{
    *out << value.typeName() << "(" << qPrintable(value.toString()) << ")";
}

// Prints a list as one line such as [a, b], where GoogleTest would otherwise fall back on its
// generic container printing, element by element.
static void PrintTo(const QStringList& names, std::ostream* out)
{
    *out << "[" << qPrintable(names.join(QStringLiteral(", "))) << "]";
}

namespace {

// In the table below, the first three names appear as posts made during an assignment, while the
// microphone name is expected through the separate microphone flag, after the clock has run.
const QString kPreview = NotificationName::previewOutputSettingsDidChange;
const QString kProgram = NotificationName::programOutputSettingsDidChange;
const QString kMonitor = NotificationName::onAirMonitorSettingsDidChange;
const QString kMicrophone = NotificationName::microphoneSettingsDidChange;

// Selects how a value is stored and compared. Volumes are separate from other numbers because they
// pass through float, which changes the double that ends up in the store.
enum class Kind { text, flag, number, volume, bufferSize };

// Both ends are legal values: the assignment test sets each end exactly and expects it back
// unchanged. The members are also picked through a pointer to member, so one loop can test either
// end.
struct Range {
    double lower;
    double upper;
};

// One persisted property as the store promises it: its key, factory value, range, a valid value
// other than the factory one, and what an assignment posts at once and whether it joins the
// coalesced microphone notification.
struct PropertySpec {
    // The Qt property name, which need not match the key: previewVolume is stored under
    // previewVolumef, for example.
    const char* name;
    const char* key;
    Kind kind;
    // Factory and sample values are written in the form propertyValue returns, so volumes are
    // doubles here although the property is a float.
    QVariant factory;
    // Empty for texts, switches and buffer sizes; the clamping tests skip those rows.
    std::optional<Range> range;
    QVariant sample;
    // Compared as a list, so the order counts: mainDeviceUID must post the program name before the
    // monitor name.
    QStringList immediate;
    // Does not exclude immediate posts: onAirMonitorEnabled posts the monitor name at once and
    // joins the microphone burst as well.
    bool microphone;
};

// The conversion result is dereferenced without a check, so the count must be one it accepts; the
// tests pass 128, 256 and 512. Wrapping the enum itself keeps the variant in the property's own
// type rather than as an integer.
QVariant frames(int count)
{
    return QVariant::fromValue(*audioInputBufferSizeFromRawValue(count));
}

const std::vector<PropertySpec>& allProperties()
{
    // Built once on first use and never changed, so references and iterators into it stay valid
    // across calls. Volume samples must be exactly representable as float: 42.5 survives the trip
    // through float and back, whereas 42.3 would come back slightly off and fail the comparison.
    static const std::vector<PropertySpec> specs{
        {"previewDeviceUID", "previewDeviceUID", Kind::text, "", {}, "alsa_output.cue", {kPreview}, false},
        {"previewVolume", "previewVolumef", Kind::volume, 100.0, Range{0, 100}, 42.5, {kPreview}, false},
        {"mainDeviceUID", "mainDeviceUID", Kind::text, "", {}, "alsa_output.main", {kProgram, kMonitor}, false},
        {"mainVolume", "mainVolumef", Kind::volume, 100.0, Range{0, 100}, 80.0, {kProgram}, false},
        {"mainMuted", "mainOutputMuted", Kind::flag, false, {}, true, {kProgram}, false},
        {"inputDeviceUID", "inputEngineDeviceUID", Kind::text, "", {}, "alsa_input.mic", {}, true},
        {"inputEnabled", "inputEngineEnabled", Kind::flag, false, {}, true, {}, true},
        {"inputMuted", "inputEngineMuted", Kind::flag, true, {}, false, {}, true},
        {"inputMonitorEnabled", "inputEngineMonitorEnabled", Kind::flag, false, {}, true, {}, true},
        {"inputMonitorDeviceUID", "inputEngineMonitorDeviceUID", Kind::text, "", {}, "alsa_output.phones", {}, true},
        {"inputBufferSize", "inputEngineBufferSize", Kind::bufferSize, frames(256), {}, frames(128), {}, true},
        {"inputGainDB", "inputEngineGainDB", Kind::number, 0.0, Range{-18, 18}, 4.5, {}, true},
        {"doubleShowEnabled", "doubleShowEnabled", Kind::flag, false, {}, true, {}, true},
        {"secondInputDeviceUID", "secondInputEngineDeviceUID", Kind::text, "", {}, "alsa_input.guest", {}, true},
        {"secondInputEnabled", "secondInputEngineEnabled", Kind::flag, false, {}, true, {}, true},
        {"secondInputMuted", "secondInputEngineMuted", Kind::flag, true, {}, false, {}, true},
        {"secondInputBufferSize", "secondInputEngineBufferSize", Kind::bufferSize, frames(256), {}, frames(512), {}, true},
        {"secondInputGainDB", "secondInputEngineGainDB", Kind::number, 0.0, Range{-18, 18}, -3.0, {}, true},
        {"micBoostDB", "micBoostDB", Kind::number, 0.0, Range{-12, 36}, 10.0, {}, true},
        {"micOutputBoostDB", "micOutputBoostDB", Kind::number, 0.0, Range{0, 18}, 6.0, {}, true},
        {"micLimiterEnabled", "micLimiterEnabled", Kind::flag, true, {}, false, {}, true},
        {"micLimiterCeilingDB", "micLimiterCeilingDB", Kind::number, -1.0, Range{-6, -0.3}, -2.0, {}, true},
        {"micLimiterRelease", "micLimiterRelease", Kind::number, 0.08, Range{0.02, 0.5}, 0.2, {}, true},
        {"micCompressionEnabled", "micCompressionEnabled", Kind::flag, true, {}, false, {}, true},
        {"micCompressionThresholdDB", "micCompressionThresholdDB", Kind::number, -18.0, Range{-36, -6}, -24.0, {}, true},
        {"micCompressionRatio", "micCompressionRatio", Kind::number, 3.2, Range{1, 8}, 4.0, {}, true},
        {"micCompressionAttack", "micCompressionAttack", Kind::number, 0.01, Range{0.001, 0.08}, 0.02, {}, true},
        {"micCompressionRelease", "micCompressionRelease", Kind::number, 0.12, Range{0.03, 0.5}, 0.25, {}, true},
        {"micCompressionKneeDB", "micCompressionKneeDB", Kind::number, 6.0, Range{0, 18}, 9.0, {}, true},
        {"micCompressionMakeupDB", "micCompressionMakeupDB", Kind::number, 3.5, Range{0, 12}, 5.0, {}, true},
        {"micCompressionMix", "micCompressionMix", Kind::number, 100.0, Range{0, 100}, 60.0, {}, true},
        {"micLowEQDB", "micLowEQDB", Kind::number, 1.5, Range{-12, 12}, -2.0, {}, true},
        {"micMidEQDB", "micMidEQDB", Kind::number, 0.8, Range{-12, 12}, 3.0, {}, true},
        {"micHighEQDB", "micHighEQDB", Kind::number, 2.2, Range{-12, 12}, -4.0, {}, true},
        {"micReverbMix", "micReverbMix", Kind::number, 0.0, Range{0, 35}, 12.0, {}, true},
        {"micReverbTime", "micReverbTime", Kind::number, 0.18, Range{0.08, 1.2}, 0.6, {}, true},
        {"micDuckingEnabled", "micDuckingEnabled", Kind::flag, true, {}, false, {}, true},
        {"micDuckingStrength", "micDuckingStrength", Kind::number, 12.0, Range{0, 24}, 18.0, {}, true},
        {"micDuckingFade", "micDuckingFade", Kind::number, 0.08, Range{0.01, 0.4}, 0.2, {}, true},
        {"onAirMonitorEnabled", "broadcastOnAirMonitorEnabled", Kind::flag, false, {}, true, {kMonitor}, true},
        {"onAirMonitorVolume", "broadcastOnAirMonitorVolume", Kind::volume, 70.0, Range{0, 100}, 55.0, {kMonitor}, false},
        {"talkoverThresholdDB", "inputTalkoverThresholdDB", Kind::number, -34.0, Range{-60, -6}, -40.0, {}, true},
        {"talkoverDepthDB", "inputTalkoverDepthDB", Kind::number, -12.0, Range{-30, -3}, -20.0, {}, true},
        {"talkoverAttack", "inputTalkoverAttack", Kind::number, 0.08, Range{0.01, 1.0}, 0.3, {}, true},
        {"talkoverReleaseHold", "inputTalkoverReleaseHold", Kind::number, 0.65, Range{0.05, 3.0}, 1.5, {}, true},
    };
    return specs;
}

// The value as the store keeps it under its key: doubles for all numbers (float volumes widened),
// integers for buffer sizes.
QVariant storedForm(Kind kind, const QVariant& value)
{
    switch (kind) {
    case Kind::text:
        return value.toString();
    case Kind::flag:
        return value.toBool();
    case Kind::number:
        return value.toDouble();
    case Kind::volume:
        // Narrowing to float first reproduces the rounding that the property applies, so 0.1 is
        // expected as about 0.1000000015 and not as 0.1.
        return double(float(value.toDouble()));
    case Kind::bufferSize:
        // The explicit 64-bit cast matters because the factory test compares type ids as well as
        // values.
        return qint64(rawValue(value.value<AudioInputBufferSize>()));
    }
    return {};
}

QVariant propertyValue(const AudioSettings& settings, const PropertySpec& spec)
{
    // An undeclared property name yields an invalid variant, which then fails the comparison in
    // the calling test. Volumes are widened to double to match the table.
    const QVariant value = settings.property(spec.name);
    return spec.kind == Kind::volume ? QVariant(double(value.toFloat())) : value;
}

QVariant assignable(const PropertySpec& spec, const QVariant& value)
{
    // The counterpart of propertyValue: table values go in as the float a volume property holds.
    // Infinity and NaN survive the narrowing, and 100.001 still lies above 100 as a float, so the
    // out-of-range cases keep their meaning.
    return spec.kind == Kind::volume ? QVariant(float(value.toDouble())) : value;
}

// Records, in order, the names of the four audio notifications posted with one sender (or any).
class NotificationLog {
public:
    // What was posted before construction is missed, so where a log is created decides what a test
    // counts. The callbacks capture this; the QObject member makes the class non-copyable, so that
    // pointer cannot end up referring to a moved log.
    explicit NotificationLog(const QObject* sender = nullptr)
    {
        for (const QString& name : {kPreview, kProgram, kMonitor, kMicrophone}) {
            NotificationCenter::defaultCenter().observe(
                name, &m_owner,
                [this](const Notification& note) {
                    m_names << note.name();
                    m_senders << note.object();
                    // Once one notification carries user info this stays false, so a single check
                    // at the end covers everything recorded.
                    m_userInfoEmpty = m_userInfoEmpty && note.userInfo().isEmpty();
                },
                sender);
        }
    }

    // Hands out the names and empties the list, so each call covers the time since the previous
    // one. Senders are not cleared and keep accumulating across calls.
    QStringList take() { return std::exchange(m_names, {}); }
    const QList<QObject*>& senders() const { return m_senders; }
    bool userInfoAlwaysEmpty() const { return m_userInfoEmpty; }

private:
    QObject m_owner;
    QStringList m_names;
    // Plain pointers that the tests compare by address and do not dereference.
    QList<QObject*> m_senders;
    bool m_userInfoEmpty = true;
};

class AudioSettingsTest : public test::KestovaneTest {
protected:
    QString path = home.file(QStringLiteral("config/preferences.json"));
    // The settings are built on a reference to this store. Declaring the store first makes it the
    // last of the two to be destroyed.
    std::unique_ptr<UserDefaults> store;
    std::unique_ptr<AudioSettings> settings;

    // Values present in the preferences file before the application starts.
    void seed(const QVariantMap& values)
    {
        // Works on its own short-lived store, which is gone before start() opens another on the
        // same path. Call it before start(). The helper returns void because the ASSERT macros
        // leave a function with a plain return; a failure ends the helper and not the calling
        // test.
        UserDefaults file(path);
        for (auto it = values.begin(); it != values.end(); ++it) {
            ASSERT_TRUE(file.set(it.key(), it.value())) << qPrintable(it.key());
        }
        ASSERT_TRUE(file.flush());
    }

    void start()
    {
        // Replacing the store while older settings still exist would leave them with a dangling
        // reference, so restart() and discard() drop both objects, settings first, before another
        // start.
        store = std::make_unique<UserDefaults>(path);
        settings = std::make_unique<AudioSettings>(*store);
    }

    // Ends the run the way a crash after the last save would: nothing is turned off on the way out.
    void restart()
    {
        // The flush puts the current state into the file, solo record included, so the next start
        // sees exactly what a killed process would have left.
        ASSERT_TRUE(store->flush());
        settings.reset();
        store.reset();
        start();
    }

    // Ends the run and forgets the preferences file, for the next row of a table.
    void discard()
    {
        // Both objects go before the file is removed, so no store is open on the path when the
        // next row seeds it.
        settings.reset();
        store.reset();
        QFile::remove(path);
    }

    // Lets the coalesced microphone notification of the work so far go out.
    void finishMainThreadWork() { clock.runDue(); }
};

TEST_F(AudioSettingsTest, AnEmptyStoreGivesFactoryValuesAndWritesEveryKey)
{
    start();
    for (const PropertySpec& spec : allProperties()) {
        SCOPED_TRACE(spec.name);
        EXPECT_EQ(propertyValue(*settings, spec), spec.factory);
        const QVariant stored = store->object(QLatin1String(spec.key));
        const QVariant expected = storedForm(spec.kind, spec.factory);
        // Types are compared separately because QVariant treats numbers of different types as
        // equal when their values match: an integer 256 would pass for a double 256.
        EXPECT_EQ(stored.typeId(), expected.typeId());
        EXPECT_EQ(stored, expected);
    }
    // This key has no row in the table. It is a second key for the microphone that the settings
    // keep equal to inputEngineDeviceUID, as the next test shows with a real device name.
    EXPECT_EQ(store->object(QStringLiteral("inputDeviceID")), QVariant(QString()));
    EXPECT_FALSE(settings->confidenceSoloOn());
    EXPECT_FALSE(store->hasStoredValue(AudioSettings::kConfidenceSoloSnapshotKey));
}

TEST_F(AudioSettingsTest, EveryPropertyIsWrittenUnderItsKeyAndReadBackAfterARestart)
{
    start();
    for (const PropertySpec& spec : allProperties()) {
        SCOPED_TRACE(spec.name);
        // setProperty returns false for a name the class does not declare, so a misspelt table row
        // stops the test here.
        ASSERT_TRUE(settings->setProperty(spec.name, assignable(spec, spec.sample)));
        EXPECT_EQ(propertyValue(*settings, spec), spec.sample);
        EXPECT_EQ(store->object(QLatin1String(spec.key)), storedForm(spec.kind, spec.sample));
    }
    EXPECT_EQ(store->object(QStringLiteral("inputDeviceID")), QVariant(QStringLiteral("alsa_input.mic")));

    restart();
    for (const PropertySpec& spec : allProperties()) {
        EXPECT_EQ(propertyValue(*settings, spec), spec.sample) << spec.name;
    }
}

TEST_F(AudioSettingsTest, StoredValuesOutsideTheRangeAreClampedAndWrittenBack)
{
    QVariantMap belowRange;
    QVariantMap aboveRange;
    for (const PropertySpec& spec : allProperties()) {
        if (spec.range) {
            // Going one full span past each end scales the error to the range: a gain of -18 to 18
            // is seeded with -54 and then with 54.
            const double span = spec.range->upper - spec.range->lower;
            belowRange.insert(QLatin1String(spec.key), spec.range->lower - span);
            aboveRange.insert(QLatin1String(spec.key), spec.range->upper + span);
        }
    }
    // Guards the table itself. A new ranged property changes the count, and two rows sharing a key
    // would collapse into one map entry and lower it.
    ASSERT_EQ(belowRange.size(), 27);

    // Both passes are needed because some factory values sit at an end of their range. The preview
    // volume defaults to 100, its upper end, so only the lower pass, which expects 0, tells
    // clamping from a fall back to the factory value.
    for (const auto& [stored, pickEnd] : {std::pair{belowRange, &Range::lower}, std::pair{aboveRange, &Range::upper}}) {
        seed(stored);
        start();
        for (const PropertySpec& spec : allProperties()) {
            if (!spec.range) {
                continue;
            }
            SCOPED_TRACE(spec.name);
            const double end = (*spec.range).*pickEnd;
            EXPECT_EQ(propertyValue(*settings, spec), storedForm(spec.kind, end));
            EXPECT_EQ(store->object(QLatin1String(spec.key)), storedForm(spec.kind, end));
        }
        discard();
    }
}

TEST_F(AudioSettingsTest, AssignmentsOutsideTheRangeOrNotANumberNeverReachTheStore)
{
    start();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (const PropertySpec& spec : allProperties()) {
        if (!spec.range) {
            continue;
        }
        SCOPED_TRACE(spec.name);
        const QLatin1String key(spec.key);
        // The rows run in order on one live object. NaN comes right after the sample, which
        // differs from the factory value, so reading the factory value then proves a reset and not
        // an ignored assignment. Infinities are clamped like any other number that is too large or
        // too small.
        const struct {
            double assigned;
            QVariant expected;
        } cases[] = {
            {spec.range->lower, spec.range->lower},
            {spec.range->upper, spec.range->upper},
            {spec.range->upper + 0.001, spec.range->upper},
            {spec.range->lower - 1000, spec.range->lower},
            {infinity, spec.range->upper},
            {-infinity, spec.range->lower},
            {spec.sample.toDouble(), spec.sample},
            {nan, spec.factory},
        };
        for (const auto& row : cases) {
            settings->setProperty(spec.name, assignable(spec, row.assigned));
            EXPECT_EQ(propertyValue(*settings, spec), storedForm(spec.kind, row.expected)) << "assigned " << row.assigned;
            EXPECT_EQ(store->object(key), storedForm(spec.kind, row.expected)) << "assigned " << row.assigned;
        }
    }
}

TEST_F(AudioSettingsTest, StoredValuesOfTheWrongKindFollowTheStoreConversions)
{
    struct Row {
        const char* key;
        QVariant stored;
        const char* property;
        QVariant expected;
    };
    // Expected values are chosen to differ from what a looser reading would give: the text "6" for
    // the boost must yield 0 and not 6, and true for the main volume must yield 100 and not 1. The
    // 128.7 row shows truncation, since rounding to 129 would end at 256.
    const Row rows[] = {
        // Volumes and doubles take a number of either kind, nothing else.
        {"previewVolumef", "loud", "previewVolume", 100.0},
        {"mainVolumef", qint64(40), "mainVolume", 40.0},
        {"mainVolumef", true, "mainVolume", 100.0},
        {"broadcastOnAirMonitorVolume", QVariantList{50.0}, "onAirMonitorVolume", 70.0},
        {"micBoostDB", "6", "micBoostDB", 0.0},
        {"inputEngineGainDB", qint64(-6), "inputGainDB", -6.0},
        {"micCompressionRatio", QVariantMap{{"value", 2.0}}, "micCompressionRatio", 3.2},
        // Switches that default to on take only a stored Boolean.
        {"inputEngineMuted", "no", "inputMuted", true},
        {"micLimiterEnabled", qint64(0), "micLimiterEnabled", true},
        {"micDuckingEnabled", false, "micDuckingEnabled", false},
        // Switches that default to off read anything as a Boolean.
        {"mainOutputMuted", "YES", "mainMuted", true},
        {"inputEngineEnabled", qint64(2), "inputEnabled", true},
        {"doubleShowEnabled", "0.9", "doubleShowEnabled", false},
        {"broadcastOnAirMonitorEnabled", 1.0, "onAirMonitorEnabled", true},
        // Texts read numbers as their decimal text, and nothing from lists.
        {"previewDeviceUID", qint64(42), "previewDeviceUID", "42"},
        {"mainDeviceUID", QVariantList{"alsa_output.main"}, "mainDeviceUID", ""},
        // Buffer sizes read any value as an integer; only 128 and 512 differ from 256.
        {"inputEngineBufferSize", "512", "inputBufferSize", frames(512)},
        {"inputEngineBufferSize", 128.7, "inputBufferSize", frames(128)},
        {"inputEngineBufferSize", qint64(1024), "inputBufferSize", frames(256)},
        {"secondInputEngineBufferSize", qint64(64), "secondInputBufferSize", frames(256)},
        {"secondInputEngineBufferSize", "many", "secondInputBufferSize", frames(256)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.key << " = " << qPrintable(row.stored.toString()));
        // Row.property must name an entry of the table, because the search result is dereferenced
        // without a check. qstrcmp compares the characters, not the pointers.
        const PropertySpec& spec = *std::find_if(allProperties().begin(), allProperties().end(),
                                                 [&](const PropertySpec& s) { return qstrcmp(s.name, row.property) == 0; });
        seed({{QLatin1String(row.key), row.stored}});
        start();
        EXPECT_EQ(propertyValue(*settings, spec), row.expected);
        // The value in use also replaces the odd one in the store, in the property's own type: the
        // text "512" becomes the integer 512.
        EXPECT_EQ(store->object(QLatin1String(row.key)), storedForm(spec.kind, row.expected));
        discard();
    }
}

TEST_F(AudioSettingsTest, OlderKeysStandInOnlyWhereTheOwnKeyIsMissing)
{
    struct Row {
        const char* what;
        QVariantMap stored;
        const char* property;
        QVariant expected;
        // Lists just the keys worth checking for this row; others that start() writes are not
        // looked at.
        QVariantMap writtenBack;
    };
    // The ducking strength is the talkover depth with its sign turned, then clamped: -18 gives 18,
    // while -30 gives 30 and is cut to 24. An attack of 0.9 fits its own range up to 1.0 but is
    // cut to 0.4 as a fade. The source keys keep their values, so clamping the derived value must
    // not touch them. For the microphone the own key wins and also overwrites the older one.
    const Row rows[] = {
        {"older microphone key", {{"inputDeviceID", "alsa_input.usb"}}, "inputDeviceUID", "alsa_input.usb",
         {{"inputEngineDeviceUID", "alsa_input.usb"}, {"inputDeviceID", "alsa_input.usb"}}},
        {"own microphone key wins", {{"inputEngineDeviceUID", "alsa_input.a"}, {"inputDeviceID", "alsa_input.b"}},
         "inputDeviceUID", "alsa_input.a", {{"inputEngineDeviceUID", "alsa_input.a"}, {"inputDeviceID", "alsa_input.a"}}},
        {"talkover depth as strength", {{"inputTalkoverDepthDB", -18.0}}, "micDuckingStrength", 18.0,
         {{"micDuckingStrength", 18.0}}},
        {"talkover depth clamped", {{"inputTalkoverDepthDB", -30.0}}, "micDuckingStrength", 24.0,
         {{"micDuckingStrength", 24.0}, {"inputTalkoverDepthDB", -30.0}}},
        {"talkover depth not a number", {{"inputTalkoverDepthDB", "deep"}}, "micDuckingStrength", 12.0,
         {{"micDuckingStrength", 12.0}}},
        {"own strength wins", {{"micDuckingStrength", 6.0}, {"inputTalkoverDepthDB", -18.0}}, "micDuckingStrength", 6.0,
         {{"micDuckingStrength", 6.0}}},
        {"talkover attack as fade", {{"inputTalkoverAttack", 0.3}}, "micDuckingFade", 0.3, {{"micDuckingFade", 0.3}}},
        {"talkover attack clamped", {{"inputTalkoverAttack", 0.9}}, "micDuckingFade", 0.4,
         {{"micDuckingFade", 0.4}, {"inputTalkoverAttack", 0.9}}},
        {"volume key without the f", {{"previewVolume", 30.0}}, "previewVolume", 100.0, {{"previewVolumef", 100.0}}},
        {"preview volume above the range", {{"previewVolumef", 250.0}}, "previewVolume", 100.0, {{"previewVolumef", 100.0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        seed(row.stored);
        start();
        const QVariant actual = settings->property(row.property);
        // Rows name a property without its spec, so the float of a volume is widened here instead
        // of through propertyValue.
        EXPECT_EQ(actual.typeId() == QMetaType::Float ? QVariant(double(actual.toFloat())) : actual, row.expected);
        for (auto it = row.writtenBack.begin(); it != row.writtenBack.end(); ++it) {
            EXPECT_EQ(store->object(it.key()), it.value()) << qPrintable(it.key());
        }
        discard();
    }

    // Once the own key has been written, the older one no longer matters.
    seed({{"inputDeviceID", "alsa_input.old"}});
    // This start copies the older key's value to inputEngineDeviceUID. The older key is then
    // changed directly in the store, past the settings, so the two keys disagree when the run
    // restarts.
    start();
    store->setString(QStringLiteral("inputDeviceID"), QStringLiteral("alsa_input.other"));
    restart();
    EXPECT_EQ(settings->inputDeviceUID(), QStringLiteral("alsa_input.old"));
}

TEST_F(AudioSettingsTest, EveryAssignmentWritesAndAnnouncesButSignalsOnlyRealChanges)
{
    start();
    // Construction leaves a microphone notification pending. Letting it out before the log exists
    // keeps it out of the first row's count.
    finishMainThreadWork();
    NotificationLog log(settings.get());
    for (const PropertySpec& spec : allProperties()) {
        SCOPED_TRACE(spec.name);
        // The change signal is looked up by property name, so each row can be spied on without
        // naming its signal; the property therefore needs a NOTIFY signal.
        const QMetaProperty property = settings->metaObject()->property(settings->metaObject()->indexOfProperty(spec.name));
        QSignalSpy changed(settings.get(), property.notifySignal());
        const QLatin1String key(spec.key);

        settings->setProperty(spec.name, assignable(spec, spec.sample));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(log.take(), spec.immediate);
        // Holds for each row because the previous one ended by running the clock, which cleared
        // the pending state.
        EXPECT_EQ(settings->microphoneSettingsNotificationPending(), spec.microphone);
        finishMainThreadWork();
        EXPECT_EQ(log.take(), spec.microphone ? QStringList{kMicrophone} : QStringList{});

        // The same value again: no change signal, but the key is written and the change announced.
        store->removeObject(key);
        // The key was removed just before, so a value found under it now must come from this
        // second assignment and not from the first.
        settings->setProperty(spec.name, assignable(spec, spec.sample));
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(store->object(key), storedForm(spec.kind, spec.sample));
        finishMainThreadWork();
        // Nothing was taken since the second assignment, so both phases appear in one list,
        // immediate posts first and the coalesced one last.
        EXPECT_EQ(log.take(), spec.immediate + (spec.microphone ? QStringList{kMicrophone} : QStringList{}));
    }
    EXPECT_TRUE(log.userInfoAlwaysEmpty());
    EXPECT_TRUE(std::all_of(log.senders().begin(), log.senders().end(), [&](QObject* s) { return s == settings.get(); }));
}

TEST_F(AudioSettingsTest, AVolumeClampedToItsCurrentValueSignalsNothingAndPostsOnce)
{
    start();
    NotificationLog log(settings.get());
    QSignalSpy changed(settings.get(), &AudioSettings::mainVolumeChanged);

    // 150 is clamped to 100, which is already the factory value. The setter still writes and
    // posts, but there is no change to signal. The microphone notification from construction stays
    // out of the log because the clock is not run.
    settings->setMainVolume(150);

    EXPECT_EQ(settings->mainVolume(), 100.0f);
    EXPECT_EQ(store->object(QStringLiteral("mainVolumef")), QVariant(100.0));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(log.take(), QStringList{kProgram});
}

TEST_F(AudioSettingsTest, ABurstOfMicrophoneChangesPostsOneNotificationAfterTheWork)
{
    // Listens to any sender because the settings object does not exist yet, and it must be in
    // place before start() to catch posts made during construction.
    NotificationLog anySender;
    start();
    EXPECT_TRUE(settings->microphoneSettingsNotificationPending());
    EXPECT_EQ(anySender.take().count(kMicrophone), 0);
    finishMainThreadWork();
    EXPECT_EQ(anySender.take().count(kMicrophone), 1) << "construction announces the microphone chain once";
    EXPECT_EQ(anySender.senders().last(), settings.get());

    NotificationLog log(settings.get());
    QSignalSpy pending(settings.get(), &AudioSettings::microphoneSettingsNotificationPendingChanged);
    settings->setInputEnabled(true);
    settings->setInputGainDB(6);
    settings->setMicBoostDB(3);
    settings->setMicLimiterCeilingDB(-2);
    settings->setMicCompressionRatio(5);
    settings->setMicLowEQDB(-1);
    settings->setMicReverbMix(10);
    settings->setMicDuckingStrength(20);
    settings->setTalkoverAttack(0.2);
    settings->setSecondInputBufferSize(AudioInputBufferSize::frames512);
    EXPECT_EQ(log.take(), QStringList{});
    // Ten assignments flip the pending state once, from false to true. The second signal, counted
    // below, comes when the burst is delivered and the state returns to false.
    EXPECT_EQ(pending.count(), 1);

    finishMainThreadWork();
    EXPECT_EQ(log.take(), QStringList{kMicrophone});
    EXPECT_FALSE(settings->microphoneSettingsNotificationPending());
    EXPECT_EQ(pending.count(), 2);

    settings->setMicHighEQDB(4);
    finishMainThreadWork();
    EXPECT_EQ(log.take(), QStringList{kMicrophone}) << "the next change starts a new burst";
}

TEST_F(AudioSettingsTest, AStoreGoneBeforeTheBurstEndsPostsNothing)
{
    NotificationLog log;
    start();
    // It is the AudioSettings object that goes away here, with its construction notification still
    // pending; the UserDefaults store lives on. Running the clock afterwards must not post on
    // behalf of the destroyed object.
    settings.reset();
    finishMainThreadWork();
    EXPECT_EQ(log.take().count(kMicrophone), 0);
}

TEST_F(AudioSettingsTest, ResettingTheMicrophoneRestoresTheChainOnlyAndPostsOnce)
{
    start();
    // Everything is moved off its factory value first, so both a missed reset and an unwanted one
    // show up below.
    for (const PropertySpec& spec : allProperties()) {
        settings->setProperty(spec.name, assignable(spec, spec.sample));
    }
    finishMainThreadWork();
    NotificationLog log(settings.get());

    settings->resetMicrophoneDefaults();

    // Outputs, on-air monitor settings and the two input device choices survive the reset. The
    // input monitor's device is not among them and goes back to its factory value, as do the
    // talkover and double-show settings.
    const QStringList keptProperties{"previewDeviceUID", "previewVolume", "mainDeviceUID", "mainVolume", "mainMuted",
                                     "inputDeviceUID", "secondInputDeviceUID", "onAirMonitorEnabled", "onAirMonitorVolume"};
    for (const PropertySpec& spec : allProperties()) {
        const bool kept = keptProperties.contains(QLatin1String(spec.name));
        const QVariant expected = kept ? spec.sample : spec.factory;
        EXPECT_EQ(propertyValue(*settings, spec), expected) << spec.name;
        EXPECT_EQ(store->object(QLatin1String(spec.key)), storedForm(spec.kind, expected)) << spec.name;
    }
    EXPECT_EQ(log.take(), QStringList{});
    finishMainThreadWork();
    EXPECT_EQ(log.take(), QStringList{kMicrophone});
}

TEST_F(AudioSettingsTest, ConfidenceSoloSilencesTheLocalOutputsAndPutsThemBack)
{
    start();
    // These values differ from the factory ones, so restoring defaults instead of the earlier
    // state would fail. The monitor volume of 40 is loud enough that solo leaves it alone.
    settings->setPreviewVolume(65);
    settings->setMainVolume(80);
    settings->setInputMonitorEnabled(true);
    settings->setOnAirMonitorVolume(40);
    finishMainThreadWork();
    NotificationLog log(settings.get());
    QSignalSpy soloChanged(settings.get(), &AudioSettings::confidenceSoloSnapshotChanged);

    settings->setConfidenceSolo(true);

    EXPECT_TRUE(settings->confidenceSoloOn());
    EXPECT_EQ(soloChanged.count(), 1);
    EXPECT_EQ(settings->previewVolume(), 0.0f);
    EXPECT_TRUE(settings->mainMuted());
    EXPECT_FALSE(settings->inputMonitorEnabled());
    EXPECT_TRUE(settings->onAirMonitorEnabled());
    EXPECT_EQ(settings->onAirMonitorVolume(), 40.0f);
    EXPECT_EQ(store->object(QStringLiteral("previewVolumef")), QVariant(0.0));
    EXPECT_EQ(store->object(QStringLiteral("mainOutputMuted")), QVariant(true));
    EXPECT_EQ(store->object(QStringLiteral("broadcastOnAirMonitorEnabled")), QVariant(true));
    // The record holds the state from before solo as JSON text. If the key is missing, value_or
    // gives an empty object and the comparison fails cleanly. The main volume is not recorded,
    // since solo mutes the main output without changing its volume.
    const QJsonObject record =
        QJsonDocument::fromJson(store->exactString(AudioSettings::kConfidenceSoloSnapshotKey).value_or(QString()).toUtf8()).object();
    EXPECT_EQ(record, (QJsonObject{{"previewVolume", 65.0},
                                   {"mainMuted", false},
                                   {"inputMonitorEnabled", true},
                                   {"onAirMonitorEnabled", false},
                                   {"onAirMonitorVolume", 40.0}}));
    // The monitor name appears once: solo switches the monitor on but does not assign its volume,
    // which is already audible.
    EXPECT_EQ(log.take(), (QStringList{kPreview, kProgram, kMonitor}));
    finishMainThreadWork();
    EXPECT_EQ(log.take(), QStringList{kMicrophone});

    settings->setConfidenceSolo(true);
    EXPECT_EQ(soloChanged.count(), 1);
    EXPECT_EQ(log.take(), QStringList{}) << "turning solo on twice changes nothing";

    settings->setConfidenceSolo(false);

    EXPECT_FALSE(settings->confidenceSoloOn());
    EXPECT_EQ(soloChanged.count(), 2);
    EXPECT_EQ(settings->previewVolume(), 65.0f);
    EXPECT_FALSE(settings->mainMuted());
    EXPECT_TRUE(settings->inputMonitorEnabled());
    EXPECT_FALSE(settings->onAirMonitorEnabled());
    EXPECT_EQ(settings->onAirMonitorVolume(), 40.0f);
    EXPECT_EQ(store->object(QStringLiteral("previewVolumef")), QVariant(65.0));
    EXPECT_EQ(store->object(QStringLiteral("broadcastOnAirMonitorEnabled")), QVariant(false));
    EXPECT_FALSE(store->hasStoredValue(AudioSettings::kConfidenceSoloSnapshotKey));
    // Turning solo off posts the monitor name twice, because the switch and the volume are each
    // assigned back, and an assignment announces itself even when the value, here 40, has not
    // changed.
    EXPECT_EQ(log.take(), (QStringList{kPreview, kProgram, kMonitor, kMonitor}));

    settings->setConfidenceSolo(false);
    EXPECT_EQ(soloChanged.count(), 2);
    EXPECT_EQ(log.take(), QStringList{}) << "turning solo off while off changes nothing";
}

TEST_F(AudioSettingsTest, ConfidenceSoloRaisesOnlyAQuietMonitor)
{
    struct Row {
        float monitorVolume;
        float mainVolume;
        float expected;
    };
    // A monitor at 0.5 or below is raised to the main volume, but to no less than 70: with the
    // main volume at 40 it becomes 70, at 90 it becomes 90. The 0.5 and 0.6 rows pin the boundary,
    // as 0.6 stays untouched.
    const Row rows[] = {{0, 40, 70}, {0, 90, 90}, {0.5f, 20, 70}, {0.6f, 90, 0.6f}, {35, 90, 35}};
    start();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "monitor " << row.monitorVolume << ", main " << row.mainVolume);
        settings->setOnAirMonitorVolume(row.monitorVolume);
        settings->setMainVolume(row.mainVolume);
        settings->setConfidenceSolo(true);
        EXPECT_EQ(settings->onAirMonitorVolume(), row.expected);
        // Solo has to be off before the next row, because turning it on while it is already on
        // does nothing. The exact comparison after it works for 0.6 too, since a float widened to
        // double narrows back to the same float.
        settings->setConfidenceSolo(false);
        EXPECT_EQ(settings->onAirMonitorVolume(), row.monitorVolume);
    }
}

TEST_F(AudioSettingsTest, ASoloLeftOnByACrashIsUndoneAtTheNextStart)
{
    start();
    settings->setPreviewVolume(65);
    settings->setOnAirMonitorVolume(0);
    settings->setConfidenceSolo(true);
    // Proves that solo had taken effect, so the checks after the restart really test an undo.
    ASSERT_TRUE(settings->mainMuted());

    restart();

    EXPECT_FALSE(settings->confidenceSoloOn());
    EXPECT_EQ(settings->previewVolume(), 65.0f);
    EXPECT_FALSE(settings->mainMuted());
    EXPECT_FALSE(settings->inputMonitorEnabled());
    EXPECT_FALSE(settings->onAirMonitorEnabled());
    // The main volume is still at its factory value of 100, so solo had raised the monitor from 0
    // to 100; the old 0 has to come back exactly.
    EXPECT_EQ(settings->onAirMonitorVolume(), 0.0f);
    EXPECT_EQ(store->object(QStringLiteral("previewVolumef")), QVariant(65.0));
    EXPECT_EQ(store->object(QStringLiteral("mainOutputMuted")), QVariant(false));
    EXPECT_FALSE(store->hasStoredValue(AudioSettings::kConfidenceSoloSnapshotKey));

    // Services wired after the store was created still hear of the restored outputs.
    NotificationLog wiredLater(settings.get());
    // The log is attached after construction has finished, so the three output posts can reach it
    // only if the restore holds them back until the clock runs.
    finishMainThreadWork();
    QStringList heard = wiredLater.take();
    // Both lists are sorted because the order of these posts is not part of the check, but each
    // name must still appear exactly once.
    heard.sort();
    QStringList expected{kPreview, kProgram, kMonitor, kMicrophone};
    expected.sort();
    EXPECT_EQ(heard, expected);

    // Nothing is restored twice.
    settings->setPreviewVolume(30);
    // The preview volume is now 30, unlike the recorded 65, so a second restore would be visible.
    // After a start with nothing to undo, the microphone notification is the only one left.
    restart();
    EXPECT_EQ(settings->previewVolume(), 30.0f);
    NotificationLog nextStart(settings.get());
    finishMainThreadWork();
    EXPECT_EQ(nextStart.take(), QStringList{kMicrophone});
}

TEST_F(AudioSettingsTest, AnUnreadableSoloRecordIsDroppedAndTheStoredOutputsKept)
{
    // Three kinds of damage: JSON that is cut off, valid JSON that lacks the other recorded
    // fields, and an integer where text is expected. The second matters most, since the record
    // must be refused as a whole and not applied in part.
    for (const QVariant& damaged : {QVariant("{\"previewVolume\": 65"), QVariant("{\"previewVolume\": 65}"), QVariant(qint64(7))}) {
        SCOPED_TRACE(qPrintable(damaged.toString()));
        // The outputs are seeded as solo would leave them. A partial restore would therefore show
        // as a preview volume of 65 instead of 0.
        seed({{"audioConfidenceSoloSnapshot", damaged}, {"previewVolumef", 0.0}, {"mainOutputMuted", true}});
        start();
        EXPECT_FALSE(settings->confidenceSoloOn());
        EXPECT_EQ(settings->previewVolume(), 0.0f);
        EXPECT_TRUE(settings->mainMuted());
        EXPECT_FALSE(store->hasStoredValue(AudioSettings::kConfidenceSoloSnapshotKey));
        discard();
    }
}

} // namespace
