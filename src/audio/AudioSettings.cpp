/*
 * Holds the audio preferences as observable properties, writes them through to UserDefaults and
 * tells the rest of the program about them by notification. A setter updates its field, stores it
 * under its key and then announces it, mostly by way of assign() or assignRanged(). Preview,
 * program and on-air monitor changes are posted at once, while microphone changes are gathered
 * into one post that runs later on the clock. Construction depends on its order: a confidence solo
 * record left in the preferences is undone first, then the properties are loaded through their own
 * setters. Confidence solo overrides five output properties and keeps a stored snapshot of them,
 * from which they are put back.
 */
#include "audio/AudioSettings.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RecordFields.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestovane {

namespace {

namespace Key {
// The strings below are the stored format. Several differ from the property they serve, so rename
// the constant freely but not its text: a changed string would leave the saved value unread and
// the property would start from its default.
constexpr QLatin1String previewDeviceUID{"previewDeviceUID"};
constexpr QLatin1String previewVolume{"previewVolumef"};
constexpr QLatin1String mainDeviceUID{"mainDeviceUID"};
constexpr QLatin1String mainVolume{"mainVolumef"};
constexpr QLatin1String mainMuted{"mainOutputMuted"};
// When this key has no string, loadFromDefaults() takes the one under the legacy key below;
// setInputDeviceUID() writes both.
constexpr QLatin1String inputDeviceUID{"inputEngineDeviceUID"};
// Where earlier versions kept the main microphone; still written so that they find it.
constexpr QLatin1String legacyInputDeviceID{"inputDeviceID"};
constexpr QLatin1String inputEnabled{"inputEngineEnabled"};
constexpr QLatin1String inputMuted{"inputEngineMuted"};
constexpr QLatin1String inputMonitorEnabled{"inputEngineMonitorEnabled"};
constexpr QLatin1String inputMonitorDeviceUID{"inputEngineMonitorDeviceUID"};
constexpr QLatin1String inputBufferSize{"inputEngineBufferSize"};
constexpr QLatin1String inputGainDB{"inputEngineGainDB"};
constexpr QLatin1String doubleShowEnabled{"doubleShowEnabled"};
constexpr QLatin1String secondInputDeviceUID{"secondInputEngineDeviceUID"};
constexpr QLatin1String secondInputEnabled{"secondInputEngineEnabled"};
constexpr QLatin1String secondInputMuted{"secondInputEngineMuted"};
constexpr QLatin1String secondInputBufferSize{"secondInputEngineBufferSize"};
constexpr QLatin1String secondInputGainDB{"secondInputEngineGainDB"};
constexpr QLatin1String micBoostDB{"micBoostDB"};
constexpr QLatin1String micOutputBoostDB{"micOutputBoostDB"};
constexpr QLatin1String micLimiterEnabled{"micLimiterEnabled"};
constexpr QLatin1String micLimiterCeilingDB{"micLimiterCeilingDB"};
constexpr QLatin1String micLimiterRelease{"micLimiterRelease"};
constexpr QLatin1String micCompressionEnabled{"micCompressionEnabled"};
constexpr QLatin1String micCompressionThresholdDB{"micCompressionThresholdDB"};
constexpr QLatin1String micCompressionRatio{"micCompressionRatio"};
constexpr QLatin1String micCompressionAttack{"micCompressionAttack"};
constexpr QLatin1String micCompressionRelease{"micCompressionRelease"};
constexpr QLatin1String micCompressionKneeDB{"micCompressionKneeDB"};
constexpr QLatin1String micCompressionMakeupDB{"micCompressionMakeupDB"};
constexpr QLatin1String micCompressionMix{"micCompressionMix"};
constexpr QLatin1String micLowEQDB{"micLowEQDB"};
constexpr QLatin1String micMidEQDB{"micMidEQDB"};
constexpr QLatin1String micHighEQDB{"micHighEQDB"};
constexpr QLatin1String micReverbMix{"micReverbMix"};
constexpr QLatin1String micReverbTime{"micReverbTime"};
constexpr QLatin1String micDuckingEnabled{"micDuckingEnabled"};
// This key and micDuckingFade take their first value from the talkover depth and attack keys when
// they are not stored themselves; see loadFromDefaults().
constexpr QLatin1String micDuckingStrength{"micDuckingStrength"};
constexpr QLatin1String micDuckingFade{"micDuckingFade"};
constexpr QLatin1String onAirMonitorEnabled{"broadcastOnAirMonitorEnabled"};
constexpr QLatin1String onAirMonitorVolume{"broadcastOnAirMonitorVolume"};
constexpr QLatin1String talkoverThresholdDB{"inputTalkoverThresholdDB"};
constexpr QLatin1String talkoverDepthDB{"inputTalkoverDepthDB"};
constexpr QLatin1String talkoverAttack{"inputTalkoverAttack"};
constexpr QLatin1String talkoverReleaseHold{"inputTalkoverReleaseHold"};
} // namespace Key

// Field names of the confidence solo record.
// The stored record of what solo overrode. Volumes are brought into their range when read, so a
// damaged record cannot put an unusable number back.
const RecordFields<AudioSettings::ConfidenceSoloSnapshot>& soloSnapshotFields()
{
    using Snapshot = AudioSettings::ConfidenceSoloSnapshot;
    // Built once, on the first call, and shared by encoding and decoding, so both agree on the
    // names. The names are part of the stored record: with a new or renamed required field, a
    // record written before the change no longer decodes.
    static const RecordFields<Snapshot> fields = RecordFields<Snapshot>()
        .required("previewVolume", &Snapshot::previewVolume)
        .required("mainMuted", &Snapshot::mainMuted)
        .required("inputMonitorEnabled", &Snapshot::inputMonitorEnabled)
        .required("onAirMonitorEnabled", &Snapshot::onAirMonitorEnabled)
        .required("onAirMonitorVolume", &Snapshot::onAirMonitorVolume)
        .rule({}, [](JsonReader&, Snapshot& snapshot) {
            // Clamping is enough here, without the NaN check that assignRanged() makes, because
            // JSON has no way to write a NaN.
            snapshot.previewVolume = AudioSettings::volumeRange.clamped(snapshot.previewVolume);
            snapshot.onAirMonitorVolume = AudioSettings::volumeRange.clamped(snapshot.onAirMonitorVolume);
        });
    return fields;
}

void printDiagnostic(const char* line)
{
    // The flush after this makes the line appear at once even when standard output is a pipe or a
    // file, where the C library normally holds output back in a larger buffer.
    std::fprintf(stdout, "AudioSettings: %s\n", line);
    std::fflush(stdout);
}

QString encodeSoloSnapshot(const AudioSettings::ConfidenceSoloSnapshot& snapshot)
{
    // Should encoding ever give nothing, an empty object is stored instead. It lacks the required
    // fields, so decodeSoloSnapshot() refuses it rather than restoring made-up values.
    const std::optional<QJsonObject> record = encodeRecord(snapshot, soloSnapshotFields());
    // The volumes are always finite, so the record always encodes.
    return QString::fromUtf8(QJsonDocument(record.value_or(QJsonObject())).toJson(QJsonDocument::Compact));
}

// The record only when all five values are there with the right kinds.
std::optional<AudioSettings::ConfidenceSoloSnapshot> decodeSoloSnapshot(const QString& text)
{
    // Takes the text back to UTF-8, the form encodeSoloSnapshot() made it from. An empty result
    // means the record is unusable as a whole; there is no partial restore.
    return decodeRecordText(text.toUtf8(), soloSnapshotFields());
}

} // namespace

AudioSettings::AudioSettings(UserDefaults& defaults, Clock* clock, QObject* parent)
    : KestovaneObservableModel(parent), m_defaults(defaults), m_clock(clock)
{
    // Has to come before loading: it puts the saved outputs back under their preference keys, and
    // loadFromDefaults() then reads those keys like any others. The other way round, the
    // properties would take on the silenced values.
    const bool restoredOutputs = undoSoloLeftOnByEarlierRun();
    loadFromDefaults();
    // The loaded values are already in range, so this pass leaves the fields as they are and only
    // repeats the writes and announcements.
    reassignRangedProperties();
    if (restoredOutputs) {
        // The services that follow the outputs are wired to the store after it is created; tell
        // them again once that has happened, so none keeps the silenced outputs.
        this->clock().after(
            0,
            [this] {
                // The restored input monitor concerns the microphone settings, but they need no
                // post here: the setters run by loadFromDefaults() have already scheduled that
                // notification for later on the same clock.
                postNotification(NotificationName::previewOutputSettingsDidChange);
                postNotification(NotificationName::programOutputSettingsDidChange);
                postNotification(NotificationName::onAirMonitorSettingsDidChange);
            },
            this);
    }
}

// For ordinary use: the standard preferences, and a null clock, which clock() resolves to the
// shared one.
AudioSettings::AudioSettings(QObject* parent)
    : AudioSettings(UserDefaults::standard(), nullptr, parent)
{
}

AudioSettings::~AudioSettings() = default;

Clock& AudioSettings::clock() const
{
    // Looked up on each call, so a store created without a clock uses whatever Clock::shared()
    // gives at that moment.
    return m_clock ? *m_clock : Clock::shared();
}

// --- Assignment -----------------------------------------------------------------------------------

template<class T, class Signal>
void AudioSettings::assign(T& field, const T& value, Signal changed, QLatin1String key, Announcement announcement)
{
    // Only the change signal depends on the value being different. The key is written and the
    // announcement made on every call, so setMainMuted(true) on an output already muted emits no
    // mainMutedChanged but still stores true and posts the program notification.
    assignIfChanged(field, value, changed);
    // Written from the field and not from the argument: if a slot reacting to the change signal
    // assigns the property again, this outer call stores the newer value instead of putting the
    // older one back. The overload of writeValue() is picked by the field's type.
    writeValue(key, field);
    announce(announcement);
}

// The field, value, range and fallback must all have the same T, or the template does not deduce.
// A float volume therefore needs a float range and a float default. An infinite value is not a
// NaN, so it is clamped to the nearer end of the range.
template<class T, class Signal>
void AudioSettings::assignRanged(T& field, T value, const ClosedRange<T>& range, T fallback, Signal changed,
                                 QLatin1String key, Announcement announcement)
{
    // A NaN is neither inside nor outside a range and equals nothing, so it could be neither
    // clamped nor compared; the property takes its factory value instead.
    const T usable = std::isnan(value) ? fallback : range.clamped(value);
    // The already corrected value is what gets compared, stored and announced, so an out-of-range
    // number never reaches the field or the preferences. Asking twice for a value above the range
    // emits the change signal at most once, since both calls arrive as the same upper bound.
    assign(field, usable, changed, key, announcement);
}

// There is one overload for each kind of property. A property of a new type needs its own: an int,
// for instance, would not compile, being equally convertible to bool, float and double.
void AudioSettings::writeValue(QLatin1String key, const QString& value)
{
    m_defaults.setString(key, value);
}

void AudioSettings::writeValue(QLatin1String key, bool value)
{
    m_defaults.setBool(key, value);
}

void AudioSettings::writeValue(QLatin1String key, float value)
{
    // Widening a float to a double is exact, and readVolume() narrows it again, so a volume comes
    // back as the very same float and a reload does not look like a change.
    m_defaults.setDouble(key, static_cast<double>(value));
}

void AudioSettings::writeValue(QLatin1String key, double value)
{
    m_defaults.setDouble(key, value);
}

void AudioSettings::writeValue(QLatin1String key, AudioInputBufferSize value)
{
    // Stores the raw number of the enumerator, which readBufferSize() turns back. Changing the raw
    // values would change the meaning of preferences already stored.
    m_defaults.setInteger(key, rawValue(value));
}

void AudioSettings::announce(Announcement announcement)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when an Announcement is added without a case.
    switch (announcement) {
    case Announcement::preview:
        postNotification(NotificationName::previewOutputSettingsDidChange);
        break;
    case Announcement::program:
        postNotification(NotificationName::programOutputSettingsDidChange);
        break;
    case Announcement::programThenMonitor:
        // Program listeners are told before monitor listeners; the name of the case promises this
        // order.
        postNotification(NotificationName::programOutputSettingsDidChange);
        postNotification(NotificationName::onAirMonitorSettingsDidChange);
        break;
    case Announcement::monitor:
        postNotification(NotificationName::onAirMonitorSettingsDidChange);
        break;
    case Announcement::monitorThenMicrophone:
        // The monitor post happens within the setter call, while the microphone one only gets
        // scheduled and may be merged with others.
        postNotification(NotificationName::onAirMonitorSettingsDidChange);
        scheduleMicrophoneSettingsNotification();
        break;
    case Announcement::microphone:
        scheduleMicrophoneSettingsNotification();
        break;
    }
}

void AudioSettings::postNotification(QLatin1String name)
{
    // The store passes itself as the sender, so an observer can tell which settings object changed
    // and read the new values from it. They are already in place, because announcing is the last
    // step of an assignment.
    NotificationCenter::defaultCenter().post(QString(name), this);
}

void AudioSettings::scheduleMicrophoneSettingsNotification()
{
    // One post covers every microphone change made before it runs. resetMicrophoneDefaults() calls
    // 36 setters in a row, yet the first one schedules the notification and the other 35 return
    // here, so listeners rebuild their settings once and not 36 times.
    if (m_microphoneSettingsNotificationPending) {
        return;
    }
    // Set before the clock is asked, so that a slot on this signal that changes another microphone
    // setting finds the flag up and does not schedule a second post.
    assignIfChanged(m_microphoneSettingsNotificationPending, true, &AudioSettings::microphoneSettingsNotificationPendingChanged);
    clock().after(0, [this] { postMicrophoneSettingsNotification(); }, this);
}

void AudioSettings::postMicrophoneSettingsNotification()
{
    // Cleared before posting, not after: an observer that changes a microphone setting while being
    // notified then schedules a new post. With the flag still up, that change would go
    // unannounced.
    assignIfChanged(m_microphoneSettingsNotificationPending, false, &AudioSettings::microphoneSettingsNotificationPendingChanged);
    postNotification(NotificationName::microphoneSettingsDidChange);
}

// --- Setters ----------------------------------------------------------------------------------------

void AudioSettings::setPreviewDeviceUID(const QString& uid)
{
    // Any string is accepted, without a check that such a device exists. An empty one names no
    // device, for which the previewer uses the server's default output.
    assign(m_previewDeviceUID, uid, &AudioSettings::previewDeviceUIDChanged, Key::previewDeviceUID, Announcement::preview);
}

void AudioSettings::setPreviewVolume(float volume)
{
    // Volumes are floats that share volumeRange; the decibel, time and mix properties are doubles,
    // each with the range given in its setter.
    assignRanged(m_previewVolume, volume, volumeRange, Defaults::previewVolume, &AudioSettings::previewVolumeChanged,
                 Key::previewVolume, Announcement::preview);
}

void AudioSettings::setMainDeviceUID(const QString& uid)
{
    // The main device is the one property announced to the on-air monitor's listeners as well as
    // the program's; main volume and mute concern the program alone.
    assign(m_mainDeviceUID, uid, &AudioSettings::mainDeviceUIDChanged, Key::mainDeviceUID, Announcement::programThenMonitor);
}

void AudioSettings::setMainVolume(float volume)
{
    assignRanged(m_mainVolume, volume, volumeRange, Defaults::mainVolume, &AudioSettings::mainVolumeChanged, Key::mainVolume,
                 Announcement::program);
}

void AudioSettings::setMainMuted(bool muted)
{
    assign(m_mainMuted, muted, &AudioSettings::mainMutedChanged, Key::mainMuted, Announcement::program);
}

void AudioSettings::setInputDeviceUID(const QString& uid)
{
    // Spells out the steps of assign() because two keys are written. Both are stored before the
    // single announcement, so no listener finds the current and the legacy key disagreeing.
    assignIfChanged(m_inputDeviceUID, uid, &AudioSettings::inputDeviceUIDChanged);
    writeValue(Key::inputDeviceUID, m_inputDeviceUID);
    writeValue(Key::legacyInputDeviceID, m_inputDeviceUID);
    announce(Announcement::microphone);
}

void AudioSettings::setInputEnabled(bool enabled)
{
    assign(m_inputEnabled, enabled, &AudioSettings::inputEnabledChanged, Key::inputEnabled, Announcement::microphone);
}

void AudioSettings::setInputMuted(bool muted)
{
    assign(m_inputMuted, muted, &AudioSettings::inputMutedChanged, Key::inputMuted, Announcement::microphone);
}

void AudioSettings::setInputMonitorEnabled(bool enabled)
{
    // Announced as a microphone setting, unlike the on-air monitor further down, which is a
    // separate property with a notification of its own.
    assign(m_inputMonitorEnabled, enabled, &AudioSettings::inputMonitorEnabledChanged, Key::inputMonitorEnabled,
           Announcement::microphone);
}

void AudioSettings::setInputMonitorDeviceUID(const QString& uid)
{
    assign(m_inputMonitorDeviceUID, uid, &AudioSettings::inputMonitorDeviceUIDChanged, Key::inputMonitorDeviceUID,
           Announcement::microphone);
}

void AudioSettings::setInputBufferSize(AudioInputBufferSize size)
{
    assign(m_inputBufferSize, size, &AudioSettings::inputBufferSizeChanged, Key::inputBufferSize, Announcement::microphone);
}

void AudioSettings::setInputGainDB(double gain)
{
    // Both microphones share gainDBRange, but each has its own default and its own key.
    assignRanged(m_inputGainDB, gain, gainDBRange, Defaults::inputGainDB, &AudioSettings::inputGainDBChanged,
                 Key::inputGainDB, Announcement::microphone);
}

void AudioSettings::setDoubleShowEnabled(bool enabled)
{
    assign(m_doubleShowEnabled, enabled, &AudioSettings::doubleShowEnabledChanged, Key::doubleShowEnabled,
           Announcement::microphone);
}

void AudioSettings::setSecondInputDeviceUID(const QString& uid)
{
    assign(m_secondInputDeviceUID, uid, &AudioSettings::secondInputDeviceUIDChanged, Key::secondInputDeviceUID,
           Announcement::microphone);
}

void AudioSettings::setSecondInputEnabled(bool enabled)
{
    assign(m_secondInputEnabled, enabled, &AudioSettings::secondInputEnabledChanged, Key::secondInputEnabled,
           Announcement::microphone);
}

void AudioSettings::setSecondInputMuted(bool muted)
{
    assign(m_secondInputMuted, muted, &AudioSettings::secondInputMutedChanged, Key::secondInputMuted,
           Announcement::microphone);
}

void AudioSettings::setSecondInputBufferSize(AudioInputBufferSize size)
{
    assign(m_secondInputBufferSize, size, &AudioSettings::secondInputBufferSizeChanged, Key::secondInputBufferSize,
           Announcement::microphone);
}

void AudioSettings::setSecondInputGainDB(double gain)
{
    assignRanged(m_secondInputGainDB, gain, gainDBRange, Defaults::secondInputGainDB,
                 &AudioSettings::secondInputGainDBChanged, Key::secondInputGainDB, Announcement::microphone);
}

void AudioSettings::setMicBoostDB(double boost)
{
    assignRanged(m_micBoostDB, boost, micBoostRange, Defaults::micBoostDB, &AudioSettings::micBoostDBChanged,
                 Key::micBoostDB, Announcement::microphone);
}

void AudioSettings::setMicOutputBoostDB(double boost)
{
    // The boost and the output boost have separate ranges, so a value accepted by one may be
    // clamped by the other.
    assignRanged(m_micOutputBoostDB, boost, micOutputBoostRange, Defaults::micOutputBoostDB,
                 &AudioSettings::micOutputBoostDBChanged, Key::micOutputBoostDB, Announcement::microphone);
}

void AudioSettings::setMicLimiterEnabled(bool enabled)
{
    assign(m_micLimiterEnabled, enabled, &AudioSettings::micLimiterEnabledChanged, Key::micLimiterEnabled,
           Announcement::microphone);
}

void AudioSettings::setMicLimiterCeilingDB(double ceiling)
{
    assignRanged(m_micLimiterCeilingDB, ceiling, limiterCeilingRange, Defaults::micLimiterCeilingDB,
                 &AudioSettings::micLimiterCeilingDBChanged, Key::micLimiterCeilingDB, Announcement::microphone);
}

void AudioSettings::setMicLimiterRelease(double seconds)
{
    assignRanged(m_micLimiterRelease, seconds, limiterReleaseRange, Defaults::micLimiterRelease,
                 &AudioSettings::micLimiterReleaseChanged, Key::micLimiterRelease, Announcement::microphone);
}

void AudioSettings::setMicCompressionEnabled(bool enabled)
{
    assign(m_micCompressionEnabled, enabled, &AudioSettings::micCompressionEnabledChanged, Key::micCompressionEnabled,
           Announcement::microphone);
}

void AudioSettings::setMicCompressionThresholdDB(double threshold)
{
    assignRanged(m_micCompressionThresholdDB, threshold, compressionThresholdRange, Defaults::micCompressionThresholdDB,
                 &AudioSettings::micCompressionThresholdDBChanged, Key::micCompressionThresholdDB, Announcement::microphone);
}

void AudioSettings::setMicCompressionRatio(double ratio)
{
    assignRanged(m_micCompressionRatio, ratio, compressionRatioRange, Defaults::micCompressionRatio,
                 &AudioSettings::micCompressionRatioChanged, Key::micCompressionRatio, Announcement::microphone);
}

void AudioSettings::setMicCompressionAttack(double seconds)
{
    assignRanged(m_micCompressionAttack, seconds, compressionAttackRange, Defaults::micCompressionAttack,
                 &AudioSettings::micCompressionAttackChanged, Key::micCompressionAttack, Announcement::microphone);
}

void AudioSettings::setMicCompressionRelease(double seconds)
{
    assignRanged(m_micCompressionRelease, seconds, compressionReleaseRange, Defaults::micCompressionRelease,
                 &AudioSettings::micCompressionReleaseChanged, Key::micCompressionRelease, Announcement::microphone);
}

void AudioSettings::setMicCompressionKneeDB(double knee)
{
    assignRanged(m_micCompressionKneeDB, knee, compressionKneeRange, Defaults::micCompressionKneeDB,
                 &AudioSettings::micCompressionKneeDBChanged, Key::micCompressionKneeDB, Announcement::microphone);
}

void AudioSettings::setMicCompressionMakeupDB(double makeup)
{
    assignRanged(m_micCompressionMakeupDB, makeup, compressionMakeupRange, Defaults::micCompressionMakeupDB,
                 &AudioSettings::micCompressionMakeupDBChanged, Key::micCompressionMakeupDB, Announcement::microphone);
}

void AudioSettings::setMicCompressionMix(double mix)
{
    assignRanged(m_micCompressionMix, mix, compressionMixRange, Defaults::micCompressionMix,
                 &AudioSettings::micCompressionMixChanged, Key::micCompressionMix, Announcement::microphone);
}

void AudioSettings::setMicLowEQDB(double gain)
{
    assignRanged(m_micLowEQDB, gain, eqRange, Defaults::micLowEQDB, &AudioSettings::micLowEQDBChanged, Key::micLowEQDB,
                 Announcement::microphone);
}

void AudioSettings::setMicMidEQDB(double gain)
{
    assignRanged(m_micMidEQDB, gain, eqRange, Defaults::micMidEQDB, &AudioSettings::micMidEQDBChanged, Key::micMidEQDB,
                 Announcement::microphone);
}

void AudioSettings::setMicHighEQDB(double gain)
{
    assignRanged(m_micHighEQDB, gain, eqRange, Defaults::micHighEQDB, &AudioSettings::micHighEQDBChanged, Key::micHighEQDB,
                 Announcement::microphone);
}

void AudioSettings::setMicReverbMix(double mix)
{
    assignRanged(m_micReverbMix, mix, reverbMixRange, Defaults::micReverbMix, &AudioSettings::micReverbMixChanged,
                 Key::micReverbMix, Announcement::microphone);
}

void AudioSettings::setMicReverbTime(double seconds)
{
    assignRanged(m_micReverbTime, seconds, reverbTimeRange, Defaults::micReverbTime, &AudioSettings::micReverbTimeChanged,
                 Key::micReverbTime, Announcement::microphone);
}

void AudioSettings::setMicDuckingEnabled(bool enabled)
{
    assign(m_micDuckingEnabled, enabled, &AudioSettings::micDuckingEnabledChanged, Key::micDuckingEnabled,
           Announcement::microphone);
}

void AudioSettings::setMicDuckingStrength(double strength)
{
    // A property of its own once loaded: changing the talkover depth later does not move it,
    // although its first value may have been derived from that depth.
    assignRanged(m_micDuckingStrength, strength, duckingStrengthRange, Defaults::micDuckingStrength,
                 &AudioSettings::micDuckingStrengthChanged, Key::micDuckingStrength, Announcement::microphone);
}

void AudioSettings::setMicDuckingFade(double seconds)
{
    assignRanged(m_micDuckingFade, seconds, duckingFadeRange, Defaults::micDuckingFade, &AudioSettings::micDuckingFadeChanged,
                 Key::micDuckingFade, Announcement::microphone);
}

void AudioSettings::setOnAirMonitorEnabled(bool enabled)
{
    // Switching the monitor on or off also matters to the microphone's listeners, so this setter
    // announces to both; the monitor's volume below goes to the monitor's listeners only.
    assign(m_onAirMonitorEnabled, enabled, &AudioSettings::onAirMonitorEnabledChanged, Key::onAirMonitorEnabled,
           Announcement::monitorThenMicrophone);
}

void AudioSettings::setOnAirMonitorVolume(float volume)
{
    assignRanged(m_onAirMonitorVolume, volume, volumeRange, Defaults::onAirMonitorVolume,
                 &AudioSettings::onAirMonitorVolumeChanged, Key::onAirMonitorVolume, Announcement::monitor);
}

void AudioSettings::setTalkoverThresholdDB(double threshold)
{
    assignRanged(m_talkoverThresholdDB, threshold, talkoverThresholdRange, Defaults::talkoverThresholdDB,
                 &AudioSettings::talkoverThresholdDBChanged, Key::talkoverThresholdDB, Announcement::microphone);
}

void AudioSettings::setTalkoverDepthDB(double depth)
{
    // The depth is kept with whatever sign talkoverDepthRange allows, whereas the ducking strength
    // derived from it in loadFromDefaults() is its absolute value.
    assignRanged(m_talkoverDepthDB, depth, talkoverDepthRange, Defaults::talkoverDepthDB,
                 &AudioSettings::talkoverDepthDBChanged, Key::talkoverDepthDB, Announcement::microphone);
}

void AudioSettings::setTalkoverAttack(double seconds)
{
    assignRanged(m_talkoverAttack, seconds, attackRange, Defaults::talkoverAttack, &AudioSettings::talkoverAttackChanged,
                 Key::talkoverAttack, Announcement::microphone);
}

void AudioSettings::setTalkoverReleaseHold(double seconds)
{
    assignRanged(m_talkoverReleaseHold, seconds, releaseRange, Defaults::talkoverReleaseHold,
                 &AudioSettings::talkoverReleaseHoldChanged, Key::talkoverReleaseHold, Announcement::microphone);
}

// --- Reading the preferences ----------------------------------------------------------------------

QString AudioSettings::readText(QLatin1String key) const
{
    // A missing key reads as an empty string, the same value as a device that was deliberately
    // left unnamed.
    return m_defaults.stringForKey(key).value_or(QString());
}

bool AudioSettings::readTrueByDefault(QLatin1String key) const
{
    // For flags that start switched on; those that start off are read with boolForKey() instead.
    // The true here does not follow the Defaults constants used by resetMicrophoneDefaults(), so
    // changing the factory value of such a flag means changing both places.
    return m_defaults.exactBool(key).value_or(true);
}

double AudioSettings::readDouble(QLatin1String key, double fallback) const
{
    // The number comes back as stored, with no range check. The setter it is handed to does the
    // clamping.
    return m_defaults.exactNumber(key).value_or(fallback);
}

float AudioSettings::readVolume(QLatin1String key, float fallback) const
{
    if (const std::optional<double> stored = m_defaults.exactNumber(key)) {
        return static_cast<float>(*stored);
    }
    return fallback;
}

AudioInputBufferSize AudioSettings::readBufferSize(QLatin1String key) const
{
    // A number that matches no buffer size, as well as a missing one, gives 256 frames, the size
    // resetMicrophoneDefaults() also sets.
    return audioInputBufferSizeFromRawValue(m_defaults.integerForKey(key)).value_or(AudioInputBufferSize::frames256);
}

void AudioSettings::loadFromDefaults()
{
    // The talkover keys stand in for the ducking keys on the first start without them; they are read
    // before the talkover properties write their own keys back.
    const std::optional<double> talkoverDepth = m_defaults.exactNumber(Key::talkoverDepthDB);
    // Kept as an optional so that a stored talkover attack can be told from a missing one; only a
    // stored one may stand in for the ducking fade.
    const std::optional<double> talkoverAttack = m_defaults.exactNumber(Key::talkoverAttack);
    // The ducking strength's own key wins, then the size of the talkover depth, then the factory
    // value. With no strength stored and a talkover depth of -12, the strength becomes 12, which
    // setMicDuckingStrength() then fits into its range.
    const double duckingStrength = m_defaults.exactNumber(Key::micDuckingStrength)
                                       .value_or(talkoverDepth ? std::abs(*talkoverDepth) : Defaults::micDuckingStrength);
    // The same order of choice, but the attack is taken over as it is, since it is a time and
    // carries no sign to remove.
    const double duckingFade = m_defaults.exactNumber(Key::micDuckingFade).value_or(talkoverAttack.value_or(Defaults::micDuckingFade));
    // The legacy key is used only when the current one has no string at all.
    const QString inputDevice = m_defaults.stringForKey(Key::inputDeviceUID)
                                    .value_or(m_defaults.stringForKey(Key::legacyInputDeviceID).value_or(QString()));

    // Loading goes through the setters, so values are clamped, written back and announced as in
    // any assignment. Defaults get stored too: after one start each property has its key, and a
    // later change to a Defaults constant no longer reaches that user.
    setPreviewDeviceUID(readText(Key::previewDeviceUID));
    setPreviewVolume(readVolume(Key::previewVolume, Defaults::previewVolume));
    setMainDeviceUID(readText(Key::mainDeviceUID));
    setMainVolume(readVolume(Key::mainVolume, Defaults::mainVolume));
    setMainMuted(m_defaults.boolForKey(Key::mainMuted));
    // Writes both device keys, so an identifier found only under the legacy key is carried over to
    // the current one here.
    setInputDeviceUID(inputDevice);
    setInputEnabled(m_defaults.boolForKey(Key::inputEnabled));
    // With nothing stored, both microphones start muted, so neither goes live before someone
    // unmutes it.
    setInputMuted(readTrueByDefault(Key::inputMuted));
    setInputMonitorEnabled(m_defaults.boolForKey(Key::inputMonitorEnabled));
    setInputMonitorDeviceUID(readText(Key::inputMonitorDeviceUID));
    setInputBufferSize(readBufferSize(Key::inputBufferSize));
    setInputGainDB(readDouble(Key::inputGainDB, Defaults::inputGainDB));
    setDoubleShowEnabled(m_defaults.boolForKey(Key::doubleShowEnabled));
    setSecondInputDeviceUID(readText(Key::secondInputDeviceUID));
    setSecondInputEnabled(m_defaults.boolForKey(Key::secondInputEnabled));
    setSecondInputMuted(readTrueByDefault(Key::secondInputMuted));
    setSecondInputBufferSize(readBufferSize(Key::secondInputBufferSize));
    setSecondInputGainDB(readDouble(Key::secondInputGainDB, Defaults::secondInputGainDB));
    setMicBoostDB(readDouble(Key::micBoostDB, Defaults::micBoostDB));
    setMicOutputBoostDB(readDouble(Key::micOutputBoostDB, Defaults::micOutputBoostDB));
    setMicLimiterEnabled(readTrueByDefault(Key::micLimiterEnabled));
    setMicLimiterCeilingDB(readDouble(Key::micLimiterCeilingDB, Defaults::micLimiterCeilingDB));
    setMicLimiterRelease(readDouble(Key::micLimiterRelease, Defaults::micLimiterRelease));
    setMicCompressionEnabled(readTrueByDefault(Key::micCompressionEnabled));
    setMicCompressionThresholdDB(readDouble(Key::micCompressionThresholdDB, Defaults::micCompressionThresholdDB));
    setMicCompressionRatio(readDouble(Key::micCompressionRatio, Defaults::micCompressionRatio));
    setMicCompressionAttack(readDouble(Key::micCompressionAttack, Defaults::micCompressionAttack));
    setMicCompressionRelease(readDouble(Key::micCompressionRelease, Defaults::micCompressionRelease));
    setMicCompressionKneeDB(readDouble(Key::micCompressionKneeDB, Defaults::micCompressionKneeDB));
    setMicCompressionMakeupDB(readDouble(Key::micCompressionMakeupDB, Defaults::micCompressionMakeupDB));
    setMicCompressionMix(readDouble(Key::micCompressionMix, Defaults::micCompressionMix));
    setMicLowEQDB(readDouble(Key::micLowEQDB, Defaults::micLowEQDB));
    setMicMidEQDB(readDouble(Key::micMidEQDB, Defaults::micMidEQDB));
    setMicHighEQDB(readDouble(Key::micHighEQDB, Defaults::micHighEQDB));
    setMicReverbMix(readDouble(Key::micReverbMix, Defaults::micReverbMix));
    setMicReverbTime(readDouble(Key::micReverbTime, Defaults::micReverbTime));
    setMicDuckingEnabled(readTrueByDefault(Key::micDuckingEnabled));
    // This stores the strength under its own key, so the talkover fallback above applies on the
    // first start only; the next start finds the key and ignores the depth.
    setMicDuckingStrength(duckingStrength);
    setMicDuckingFade(duckingFade);
    setOnAirMonitorEnabled(m_defaults.boolForKey(Key::onAirMonitorEnabled));
    setOnAirMonitorVolume(readVolume(Key::onAirMonitorVolume, Defaults::onAirMonitorVolume));
    setTalkoverThresholdDB(readDouble(Key::talkoverThresholdDB, Defaults::talkoverThresholdDB));
    setTalkoverDepthDB(readDouble(Key::talkoverDepthDB, Defaults::talkoverDepthDB));
    setTalkoverAttack(readDouble(Key::talkoverAttack, Defaults::talkoverAttack));
    setTalkoverReleaseHold(readDouble(Key::talkoverReleaseHold, Defaults::talkoverReleaseHold));
}

// Every ranged property once more, in declaration order: each writes its key and announces again,
// as any assignment does.
void AudioSettings::reassignRangedProperties()
{
    // Of these calls only three post at once: the preview, main and on-air monitor volumes. The
    // rest join the microphone notification that loading has already scheduled. A new ranged
    // property belongs in this list as well as in loadFromDefaults().
    setPreviewVolume(previewVolume());
    setMainVolume(mainVolume());
    setInputGainDB(inputGainDB());
    setSecondInputGainDB(secondInputGainDB());
    setMicBoostDB(micBoostDB());
    setMicOutputBoostDB(micOutputBoostDB());
    setMicLimiterCeilingDB(micLimiterCeilingDB());
    setMicLimiterRelease(micLimiterRelease());
    setMicCompressionThresholdDB(micCompressionThresholdDB());
    setMicCompressionRatio(micCompressionRatio());
    setMicCompressionAttack(micCompressionAttack());
    setMicCompressionRelease(micCompressionRelease());
    setMicCompressionKneeDB(micCompressionKneeDB());
    setMicCompressionMakeupDB(micCompressionMakeupDB());
    setMicCompressionMix(micCompressionMix());
    setMicLowEQDB(micLowEQDB());
    setMicMidEQDB(micMidEQDB());
    setMicHighEQDB(micHighEQDB());
    setMicReverbMix(micReverbMix());
    setMicReverbTime(micReverbTime());
    setMicDuckingStrength(micDuckingStrength());
    setMicDuckingFade(micDuckingFade());
    setOnAirMonitorVolume(onAirMonitorVolume());
    setTalkoverThresholdDB(talkoverThresholdDB());
    setTalkoverDepthDB(talkoverDepthDB());
    setTalkoverAttack(talkoverAttack());
    setTalkoverReleaseHold(talkoverReleaseHold());
}

// --- Operations -------------------------------------------------------------------------------------

void AudioSettings::resetMicrophoneDefaults()
{
    // Puts the microphone chain back to its factory values through the setters, so each value is
    // stored and announced as usual. The two input devices stay as chosen, and the program,
    // preview and on-air monitor outputs are not touched.
    setInputEnabled(Defaults::inputEnabled);
    setInputMuted(Defaults::inputMuted);
    setInputMonitorEnabled(Defaults::inputMonitorEnabled);
    // Unlike the input devices, the choice of monitor device is cleared.
    setInputMonitorDeviceUID(QString());
    setInputBufferSize(AudioInputBufferSize::frames256);
    setInputGainDB(Defaults::inputGainDB);
    setDoubleShowEnabled(Defaults::doubleShowEnabled);
    setSecondInputEnabled(Defaults::secondInputEnabled);
    setSecondInputMuted(Defaults::secondInputMuted);
    setSecondInputBufferSize(AudioInputBufferSize::frames256);
    setSecondInputGainDB(Defaults::secondInputGainDB);
    setMicBoostDB(Defaults::micBoostDB);
    setMicOutputBoostDB(Defaults::micOutputBoostDB);
    setMicLimiterEnabled(Defaults::micLimiterEnabled);
    setMicLimiterCeilingDB(Defaults::micLimiterCeilingDB);
    setMicLimiterRelease(Defaults::micLimiterRelease);
    setMicCompressionEnabled(Defaults::micCompressionEnabled);
    setMicCompressionThresholdDB(Defaults::micCompressionThresholdDB);
    setMicCompressionRatio(Defaults::micCompressionRatio);
    setMicCompressionAttack(Defaults::micCompressionAttack);
    setMicCompressionRelease(Defaults::micCompressionRelease);
    setMicCompressionKneeDB(Defaults::micCompressionKneeDB);
    setMicCompressionMakeupDB(Defaults::micCompressionMakeupDB);
    setMicCompressionMix(Defaults::micCompressionMix);
    setMicLowEQDB(Defaults::micLowEQDB);
    setMicMidEQDB(Defaults::micMidEQDB);
    setMicHighEQDB(Defaults::micHighEQDB);
    setMicReverbMix(Defaults::micReverbMix);
    setMicReverbTime(Defaults::micReverbTime);
    setMicDuckingEnabled(Defaults::micDuckingEnabled);
    setMicDuckingStrength(Defaults::micDuckingStrength);
    setMicDuckingFade(Defaults::micDuckingFade);
    // Talkover is reset apart from ducking; the fallback from one to the other exists only while
    // loading.
    setTalkoverThresholdDB(Defaults::talkoverThresholdDB);
    setTalkoverDepthDB(Defaults::talkoverDepthDB);
    setTalkoverAttack(Defaults::talkoverAttack);
    setTalkoverReleaseHold(Defaults::talkoverReleaseHold);
}

void AudioSettings::setConfidenceSolo(bool on)
{
    // Without this check a second switch-on would take its snapshot from outputs that are already
    // silenced, and the real values would be lost. It also means that the else branch runs only
    // while solo is on, when there is a snapshot to dereference.
    if (on == confidenceSoloOn()) {
        return;
    }
    if (on) {
        // The snapshot is stored before the outputs are silenced, so whatever reaches the
        // preferences file can be undone.
        setSoloSnapshot(currentSoloSnapshot());
        setPreviewVolume(0);
        setMainMuted(true);
        setInputMonitorEnabled(false);
        // Solo is pointless with an inaudible monitor, so a volume of 0.5 or less is raised to the
        // main volume, but to no less than 70: a main volume of 40 gives 70, one of 85 gives 85. A
        // monitor volume of 0.6 is left alone.
        if (onAirMonitorVolume() <= 0.5f) {
            setOnAirMonitorVolume(std::max(mainVolume(), 70.0f));
        }
        // Comes after the volume, so listeners told that the monitor is on already find an audible
        // level.
        setOnAirMonitorEnabled(true);
    } else {
        // The values go back before the record is dropped. If the application ends between the two
        // steps, the record is still stored and the next start repeats the restore, which does no
        // harm.
        applySoloSnapshot(*m_confidenceSoloSnapshot);
        setSoloSnapshot(std::nullopt);
    }
}

AudioSettings::ConfidenceSoloSnapshot AudioSettings::currentSoloSnapshot() const
{
    // The values are matched to the struct's fields by position. Three of them are bools, so
    // swapping two of those, or reordering the struct, would still compile and restore the wrong
    // outputs.
    return {previewVolume(), mainMuted(), inputMonitorEnabled(), onAirMonitorEnabled(), onAirMonitorVolume()};
}

void AudioSettings::applySoloSnapshot(const ConfidenceSoloSnapshot& snapshot)
{
    // Runs through the setters, so the restored values are stored and announced too. Anything done
    // to these five properties while solo was on is overwritten.
    setPreviewVolume(snapshot.previewVolume);
    setMainMuted(snapshot.mainMuted);
    setInputMonitorEnabled(snapshot.inputMonitorEnabled);
    setOnAirMonitorEnabled(snapshot.onAirMonitorEnabled);
    setOnAirMonitorVolume(snapshot.onAirMonitorVolume);
}

void AudioSettings::setSoloSnapshot(std::optional<ConfidenceSoloSnapshot> snapshot)
{
    // The preferences are changed before the field and its signal, so a slot that reacts to solo
    // turning on or off finds the stored record already in step.
    if (snapshot) {
        m_defaults.setString(kConfidenceSoloSnapshotKey, encodeSoloSnapshot(*snapshot));
    } else {
        // The key is removed rather than emptied, because its mere presence tells the next start
        // that solo was left on.
        m_defaults.removeObject(kConfidenceSoloSnapshotKey);
    }
    assignIfChanged(m_confidenceSoloSnapshot, snapshot, &AudioSettings::confidenceSoloSnapshotChanged);
}

// A snapshot still stored means the application ended while confidence solo was on: its values go
// back under their keys before the properties are read, as turning solo off would have put them.
bool AudioSettings::undoSoloLeftOnByEarlierRun()
{
    if (!m_defaults.hasStoredValue(kConfidenceSoloSnapshotKey)) {
        return false;
    }
    const std::optional<QString> text = m_defaults.exactString(kConfidenceSoloSnapshotKey);
    // A stored value that is not a string and a string that does not decode end the same way, with
    // no snapshot, and are reported alike below.
    const std::optional<ConfidenceSoloSnapshot> snapshot = text ? decodeSoloSnapshot(*text) : std::nullopt;
    // Removed before the result is examined, so an unreadable record is reported once and not on
    // every start.
    m_defaults.removeObject(kConfidenceSoloSnapshotKey);
    if (!snapshot) {
        printDiagnostic("The confidence solo record left by the last run is unreadable; the outputs stay as stored.");
        return false;
    }
    // The keys are written directly because the properties are not loaded yet; calling the setters
    // here would announce them while the rest still hold their initial values. The volumes were
    // clamped on decoding. These five writes must cover the same properties as
    // applySoloSnapshot().
    writeValue(Key::previewVolume, snapshot->previewVolume);
    writeValue(Key::mainMuted, snapshot->mainMuted);
    writeValue(Key::inputMonitorEnabled, snapshot->inputMonitorEnabled);
    writeValue(Key::onAirMonitorEnabled, snapshot->onAirMonitorEnabled);
    writeValue(Key::onAirMonitorVolume, snapshot->onAirMonitorVolume);
    printDiagnostic("Confidence solo was still on when the last run ended; the outputs it silenced are restored.");
    // Tells the constructor to post the output notifications again later; the two early returns
    // leave the stored outputs as they were and need no such repeat.
    return true;
}

} // namespace kestovane
