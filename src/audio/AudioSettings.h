#pragma once

#include "audio/AudioInputBufferSize.h"
#include "audio/ClosedRange.h"
#include "platform/foundation/KestovaneObservableModel.h"

#include <QLatin1String>
#include <QString>

#include <optional>

namespace kestovane {

class Clock;
class UserDefaults;

// Every audio preference of the application: the preview (cue) and program outputs, both
// microphone inputs with their processing chain, ducking, the talkover detector and the on-air
// monitor. One instance lives for the whole process and is handed to every audio component.
//
// Each persisted property has its own preference key. Every assignment, also of the value the
// property already has, clamps numbers to the property's range (a NaN becomes the property's
// default), writes the key at once and announces the change app-wide with this object as the
// notification's object:
// - previewDeviceUID, previewVolume: previewOutputSettingsDidChange;
// - mainDeviceUID: programOutputSettingsDidChange, then onAirMonitorSettingsDidChange;
// - mainVolume, mainMuted: programOutputSettingsDidChange;
// - onAirMonitorVolume: onAirMonitorSettingsDidChange;
// - onAirMonitorEnabled: onAirMonitorSettingsDidChange, then the microphone notification;
// - everything else: microphoneSettingsDidChange, coalesced so that all changes made in one piece
//   of main-thread work are announced once, shortly afterwards (through the Clock).
// The notifications carry no values; listeners read the store. The property's own change signal
// is emitted only when its value really changes.
//
// Confidence solo silences the local outputs that would sound over the on-air mix and turns the
// on-air monitor on. What it overrode is kept under kConfidenceSoloSnapshotKey while solo is on,
// so a solo left on when the application ended is undone at the next start.
//
// The face stays wide on purpose: each of the 45 preferences is a Qt property with its getter,
// setter and change signal, which the settings pages, the services and the tests all use.
//
// Main thread only.
class AudioSettings final : public KestovaneObservableModel {
    Q_OBJECT

    Q_PROPERTY(QString previewDeviceUID READ previewDeviceUID WRITE setPreviewDeviceUID NOTIFY previewDeviceUIDChanged)
    Q_PROPERTY(float previewVolume READ previewVolume WRITE setPreviewVolume NOTIFY previewVolumeChanged)
    Q_PROPERTY(QString mainDeviceUID READ mainDeviceUID WRITE setMainDeviceUID NOTIFY mainDeviceUIDChanged)
    Q_PROPERTY(float mainVolume READ mainVolume WRITE setMainVolume NOTIFY mainVolumeChanged)
    Q_PROPERTY(bool mainMuted READ mainMuted WRITE setMainMuted NOTIFY mainMutedChanged)
    Q_PROPERTY(QString inputDeviceUID READ inputDeviceUID WRITE setInputDeviceUID NOTIFY inputDeviceUIDChanged)
    Q_PROPERTY(bool inputEnabled READ inputEnabled WRITE setInputEnabled NOTIFY inputEnabledChanged)
    Q_PROPERTY(bool inputMuted READ inputMuted WRITE setInputMuted NOTIFY inputMutedChanged)
    Q_PROPERTY(bool inputMonitorEnabled READ inputMonitorEnabled WRITE setInputMonitorEnabled NOTIFY inputMonitorEnabledChanged)
    Q_PROPERTY(QString inputMonitorDeviceUID READ inputMonitorDeviceUID WRITE setInputMonitorDeviceUID NOTIFY inputMonitorDeviceUIDChanged)
    Q_PROPERTY(kestovane::AudioInputBufferSize inputBufferSize READ inputBufferSize WRITE setInputBufferSize NOTIFY inputBufferSizeChanged)
    Q_PROPERTY(double inputGainDB READ inputGainDB WRITE setInputGainDB NOTIFY inputGainDBChanged)
    Q_PROPERTY(bool doubleShowEnabled READ doubleShowEnabled WRITE setDoubleShowEnabled NOTIFY doubleShowEnabledChanged)
    Q_PROPERTY(QString secondInputDeviceUID READ secondInputDeviceUID WRITE setSecondInputDeviceUID NOTIFY secondInputDeviceUIDChanged)
    Q_PROPERTY(bool secondInputEnabled READ secondInputEnabled WRITE setSecondInputEnabled NOTIFY secondInputEnabledChanged)
    Q_PROPERTY(bool secondInputMuted READ secondInputMuted WRITE setSecondInputMuted NOTIFY secondInputMutedChanged)
    Q_PROPERTY(kestovane::AudioInputBufferSize secondInputBufferSize READ secondInputBufferSize WRITE setSecondInputBufferSize NOTIFY secondInputBufferSizeChanged)
    Q_PROPERTY(double secondInputGainDB READ secondInputGainDB WRITE setSecondInputGainDB NOTIFY secondInputGainDBChanged)
    Q_PROPERTY(double micBoostDB READ micBoostDB WRITE setMicBoostDB NOTIFY micBoostDBChanged)
    Q_PROPERTY(double micOutputBoostDB READ micOutputBoostDB WRITE setMicOutputBoostDB NOTIFY micOutputBoostDBChanged)
    Q_PROPERTY(bool micLimiterEnabled READ micLimiterEnabled WRITE setMicLimiterEnabled NOTIFY micLimiterEnabledChanged)
    Q_PROPERTY(double micLimiterCeilingDB READ micLimiterCeilingDB WRITE setMicLimiterCeilingDB NOTIFY micLimiterCeilingDBChanged)
    Q_PROPERTY(double micLimiterRelease READ micLimiterRelease WRITE setMicLimiterRelease NOTIFY micLimiterReleaseChanged)
    Q_PROPERTY(bool micCompressionEnabled READ micCompressionEnabled WRITE setMicCompressionEnabled NOTIFY micCompressionEnabledChanged)
    Q_PROPERTY(double micCompressionThresholdDB READ micCompressionThresholdDB WRITE setMicCompressionThresholdDB NOTIFY micCompressionThresholdDBChanged)
    Q_PROPERTY(double micCompressionRatio READ micCompressionRatio WRITE setMicCompressionRatio NOTIFY micCompressionRatioChanged)
    Q_PROPERTY(double micCompressionAttack READ micCompressionAttack WRITE setMicCompressionAttack NOTIFY micCompressionAttackChanged)
    Q_PROPERTY(double micCompressionRelease READ micCompressionRelease WRITE setMicCompressionRelease NOTIFY micCompressionReleaseChanged)
    Q_PROPERTY(double micCompressionKneeDB READ micCompressionKneeDB WRITE setMicCompressionKneeDB NOTIFY micCompressionKneeDBChanged)
    Q_PROPERTY(double micCompressionMakeupDB READ micCompressionMakeupDB WRITE setMicCompressionMakeupDB NOTIFY micCompressionMakeupDBChanged)
    Q_PROPERTY(double micCompressionMix READ micCompressionMix WRITE setMicCompressionMix NOTIFY micCompressionMixChanged)
    Q_PROPERTY(double micLowEQDB READ micLowEQDB WRITE setMicLowEQDB NOTIFY micLowEQDBChanged)
    Q_PROPERTY(double micMidEQDB READ micMidEQDB WRITE setMicMidEQDB NOTIFY micMidEQDBChanged)
    Q_PROPERTY(double micHighEQDB READ micHighEQDB WRITE setMicHighEQDB NOTIFY micHighEQDBChanged)
    Q_PROPERTY(double micReverbMix READ micReverbMix WRITE setMicReverbMix NOTIFY micReverbMixChanged)
    Q_PROPERTY(double micReverbTime READ micReverbTime WRITE setMicReverbTime NOTIFY micReverbTimeChanged)
    Q_PROPERTY(bool micDuckingEnabled READ micDuckingEnabled WRITE setMicDuckingEnabled NOTIFY micDuckingEnabledChanged)
    Q_PROPERTY(double micDuckingStrength READ micDuckingStrength WRITE setMicDuckingStrength NOTIFY micDuckingStrengthChanged)
    Q_PROPERTY(double micDuckingFade READ micDuckingFade WRITE setMicDuckingFade NOTIFY micDuckingFadeChanged)
    Q_PROPERTY(bool onAirMonitorEnabled READ onAirMonitorEnabled WRITE setOnAirMonitorEnabled NOTIFY onAirMonitorEnabledChanged)
    Q_PROPERTY(float onAirMonitorVolume READ onAirMonitorVolume WRITE setOnAirMonitorVolume NOTIFY onAirMonitorVolumeChanged)
    Q_PROPERTY(double talkoverThresholdDB READ talkoverThresholdDB WRITE setTalkoverThresholdDB NOTIFY talkoverThresholdDBChanged)
    Q_PROPERTY(double talkoverDepthDB READ talkoverDepthDB WRITE setTalkoverDepthDB NOTIFY talkoverDepthDBChanged)
    Q_PROPERTY(double talkoverAttack READ talkoverAttack WRITE setTalkoverAttack NOTIFY talkoverAttackChanged)
    Q_PROPERTY(double talkoverReleaseHold READ talkoverReleaseHold WRITE setTalkoverReleaseHold NOTIFY talkoverReleaseHoldChanged)

    Q_PROPERTY(bool confidenceSoloOn READ confidenceSoloOn NOTIFY confidenceSoloSnapshotChanged)
    Q_PROPERTY(bool microphoneSettingsNotificationPending READ microphoneSettingsNotificationPending NOTIFY microphoneSettingsNotificationPendingChanged)

public:
    // The values confidence solo overrides, as they were when it was turned on.
    struct ConfidenceSoloSnapshot {
        float previewVolume = 100;
        bool mainMuted = false;
        bool inputMonitorEnabled = false;
        bool onAirMonitorEnabled = false;
        float onAirMonitorVolume = 70;

        bool operator==(const ConfidenceSoloSnapshot&) const = default;
    };

    // The factory value of each number and switch: its value before the preferences are read,
    // when its key holds nothing usable, and after resetMicrophoneDefaults. Texts default to
    // empty (no device chosen), buffer sizes to frames256.
    struct Defaults {
        static constexpr float previewVolume = 100;
        static constexpr float mainVolume = 100;
        static constexpr bool mainMuted = false;
        static constexpr bool inputEnabled = false;
        static constexpr bool inputMuted = true;
        static constexpr bool inputMonitorEnabled = false;
        static constexpr double inputGainDB = 0;
        static constexpr bool doubleShowEnabled = false;
        static constexpr bool secondInputEnabled = false;
        static constexpr bool secondInputMuted = true;
        static constexpr double secondInputGainDB = 0;
        static constexpr double micBoostDB = 0;
        static constexpr double micOutputBoostDB = 0;
        static constexpr bool micLimiterEnabled = true;
        static constexpr double micLimiterCeilingDB = -1;
        static constexpr double micLimiterRelease = 0.08;
        static constexpr bool micCompressionEnabled = true;
        static constexpr double micCompressionThresholdDB = -18;
        static constexpr double micCompressionRatio = 3.2;
        static constexpr double micCompressionAttack = 0.01;
        static constexpr double micCompressionRelease = 0.12;
        static constexpr double micCompressionKneeDB = 6;
        static constexpr double micCompressionMakeupDB = 3.5;
        static constexpr double micCompressionMix = 100;
        static constexpr double micLowEQDB = 1.5;
        static constexpr double micMidEQDB = 0.8;
        static constexpr double micHighEQDB = 2.2;
        static constexpr double micReverbMix = 0;
        static constexpr double micReverbTime = 0.18;
        static constexpr bool micDuckingEnabled = true;
        static constexpr double micDuckingStrength = 12;
        static constexpr double micDuckingFade = 0.08;
        static constexpr bool onAirMonitorEnabled = false;
        static constexpr float onAirMonitorVolume = 70;
        static constexpr double talkoverThresholdDB = -34;
        static constexpr double talkoverDepthDB = -12;
        static constexpr double talkoverAttack = 0.08;
        static constexpr double talkoverReleaseHold = 0.65;
    };

    // Holds the confidence solo snapshot, as a JSON object text, while confidence solo is on.
    static constexpr QLatin1String kConfidenceSoloSnapshotKey{"audioConfidenceSoloSnapshot"};

    static constexpr ClosedRange<float> volumeRange{0, 100};
    static constexpr ClosedRange<double> gainDBRange{-18, 18};
    static constexpr ClosedRange<double> micBoostRange{-12, 36};
    static constexpr ClosedRange<double> micOutputBoostRange{0, 18};
    static constexpr ClosedRange<double> limiterCeilingRange{-6, -0.3};
    static constexpr ClosedRange<double> limiterReleaseRange{0.02, 0.5};
    static constexpr ClosedRange<double> compressionThresholdRange{-36, -6};
    static constexpr ClosedRange<double> compressionRatioRange{1, 8};
    static constexpr ClosedRange<double> compressionAttackRange{0.001, 0.08};
    static constexpr ClosedRange<double> compressionReleaseRange{0.03, 0.5};
    static constexpr ClosedRange<double> compressionKneeRange{0, 18};
    static constexpr ClosedRange<double> compressionMakeupRange{0, 12};
    static constexpr ClosedRange<double> compressionMixRange{0, 100};
    static constexpr ClosedRange<double> eqRange{-12, 12};
    static constexpr ClosedRange<double> reverbMixRange{0, 35};
    static constexpr ClosedRange<double> reverbTimeRange{0.08, 1.2};
    static constexpr ClosedRange<double> duckingStrengthRange{0, 24};
    static constexpr ClosedRange<double> duckingFadeRange{0.01, 0.4};
    static constexpr ClosedRange<double> talkoverThresholdRange{-60, -6};
    static constexpr ClosedRange<double> talkoverDepthRange{-30, -3};
    static constexpr ClosedRange<double> attackRange{0.01, 1.0};
    static constexpr ClosedRange<double> releaseRange{0.05, 3.0};

    // Reads every property from `defaults` (by default the application's store), writes each one
    // back in its stored form and makes every announcement once; the microphone notification
    // follows after the work that created the store. A confidence solo left on by an earlier run
    // is undone first, and the output notifications are posted again once that work is done, so
    // services wired to the store after its creation hear of the restored outputs. A null clock
    // means Clock::shared() at each use.
    explicit AudioSettings(UserDefaults& defaults, Clock* clock = nullptr, QObject* parent = nullptr);
    explicit AudioSettings(QObject* parent = nullptr);
    ~AudioSettings() override;

    // --- Preview output ---
    QString previewDeviceUID() const { return m_previewDeviceUID; }
    void setPreviewDeviceUID(const QString& uid);
    float previewVolume() const { return m_previewVolume; }
    void setPreviewVolume(float volume);

    // --- Program output ---
    QString mainDeviceUID() const { return m_mainDeviceUID; }
    void setMainDeviceUID(const QString& uid);
    float mainVolume() const { return m_mainVolume; }
    void setMainVolume(float volume);
    bool mainMuted() const { return m_mainMuted; }
    void setMainMuted(bool muted);

    // --- Main microphone ---
    QString inputDeviceUID() const { return m_inputDeviceUID; }
    void setInputDeviceUID(const QString& uid);
    bool inputEnabled() const { return m_inputEnabled; }
    void setInputEnabled(bool enabled);
    bool inputMuted() const { return m_inputMuted; }
    void setInputMuted(bool muted);
    bool inputMonitorEnabled() const { return m_inputMonitorEnabled; }
    void setInputMonitorEnabled(bool enabled);
    QString inputMonitorDeviceUID() const { return m_inputMonitorDeviceUID; }
    void setInputMonitorDeviceUID(const QString& uid);
    AudioInputBufferSize inputBufferSize() const { return m_inputBufferSize; }
    void setInputBufferSize(AudioInputBufferSize size);
    double inputGainDB() const { return m_inputGainDB; }
    void setInputGainDB(double gain);

    // --- Second microphone ---
    bool doubleShowEnabled() const { return m_doubleShowEnabled; }
    void setDoubleShowEnabled(bool enabled);
    QString secondInputDeviceUID() const { return m_secondInputDeviceUID; }
    void setSecondInputDeviceUID(const QString& uid);
    bool secondInputEnabled() const { return m_secondInputEnabled; }
    void setSecondInputEnabled(bool enabled);
    bool secondInputMuted() const { return m_secondInputMuted; }
    void setSecondInputMuted(bool muted);
    AudioInputBufferSize secondInputBufferSize() const { return m_secondInputBufferSize; }
    void setSecondInputBufferSize(AudioInputBufferSize size);
    double secondInputGainDB() const { return m_secondInputGainDB; }
    void setSecondInputGainDB(double gain);

    // --- Microphone processing ---
    double micBoostDB() const { return m_micBoostDB; }
    void setMicBoostDB(double boost);
    double micOutputBoostDB() const { return m_micOutputBoostDB; }
    void setMicOutputBoostDB(double boost);
    bool micLimiterEnabled() const { return m_micLimiterEnabled; }
    void setMicLimiterEnabled(bool enabled);
    double micLimiterCeilingDB() const { return m_micLimiterCeilingDB; }
    void setMicLimiterCeilingDB(double ceiling);
    double micLimiterRelease() const { return m_micLimiterRelease; }
    void setMicLimiterRelease(double seconds);
    bool micCompressionEnabled() const { return m_micCompressionEnabled; }
    void setMicCompressionEnabled(bool enabled);
    double micCompressionThresholdDB() const { return m_micCompressionThresholdDB; }
    void setMicCompressionThresholdDB(double threshold);
    double micCompressionRatio() const { return m_micCompressionRatio; }
    void setMicCompressionRatio(double ratio);
    double micCompressionAttack() const { return m_micCompressionAttack; }
    void setMicCompressionAttack(double seconds);
    double micCompressionRelease() const { return m_micCompressionRelease; }
    void setMicCompressionRelease(double seconds);
    double micCompressionKneeDB() const { return m_micCompressionKneeDB; }
    void setMicCompressionKneeDB(double knee);
    double micCompressionMakeupDB() const { return m_micCompressionMakeupDB; }
    void setMicCompressionMakeupDB(double makeup);
    double micCompressionMix() const { return m_micCompressionMix; }
    void setMicCompressionMix(double mix);
    double micLowEQDB() const { return m_micLowEQDB; }
    void setMicLowEQDB(double gain);
    double micMidEQDB() const { return m_micMidEQDB; }
    void setMicMidEQDB(double gain);
    double micHighEQDB() const { return m_micHighEQDB; }
    void setMicHighEQDB(double gain);
    double micReverbMix() const { return m_micReverbMix; }
    void setMicReverbMix(double mix);
    double micReverbTime() const { return m_micReverbTime; }
    void setMicReverbTime(double seconds);

    // --- Ducking under the microphone and voice tracks ---
    bool micDuckingEnabled() const { return m_micDuckingEnabled; }
    void setMicDuckingEnabled(bool enabled);
    // Decibels of attenuation, positive.
    double micDuckingStrength() const { return m_micDuckingStrength; }
    void setMicDuckingStrength(double strength);
    double micDuckingFade() const { return m_micDuckingFade; }
    void setMicDuckingFade(double seconds);

    // --- On-air monitor ---
    bool onAirMonitorEnabled() const { return m_onAirMonitorEnabled; }
    void setOnAirMonitorEnabled(bool enabled);
    float onAirMonitorVolume() const { return m_onAirMonitorVolume; }
    void setOnAirMonitorVolume(float volume);

    // --- Talkover detector ---
    double talkoverThresholdDB() const { return m_talkoverThresholdDB; }
    void setTalkoverThresholdDB(double threshold);
    double talkoverDepthDB() const { return m_talkoverDepthDB; }
    void setTalkoverDepthDB(double depth);
    double talkoverAttack() const { return m_talkoverAttack; }
    void setTalkoverAttack(double seconds);
    double talkoverReleaseHold() const { return m_talkoverReleaseHold; }
    void setTalkoverReleaseHold(double seconds);

    // --- Operations ---

    // Restores the microphone chain (both inputs apart from their devices, processing, ducking and
    // talkover) to its factory values; one microphone notification follows.
    void resetMicrophoneDefaults();

    // On: remembers the preview volume, program mute, microphone foldback and on-air monitor
    // state, then silences the preview, mutes the program output, turns the foldback off and the
    // on-air monitor on (at least at the program volume, and at least 70, when it was at 0.5 or
    // below). Off: puts the remembered values back. Turning on while on, or off while off, does
    // nothing.
    void setConfidenceSolo(bool on);
    bool confidenceSoloOn() const { return m_confidenceSoloSnapshot.has_value(); }
    // The main mute as the operator set it: while confidence solo holds its snapshot, the
    // snapshot's (the solo's own mute is the monitor's to apply once it is heard).
    bool mainMutedBeforeHearOnAir() const
    {
        return m_confidenceSoloSnapshot ? m_confidenceSoloSnapshot->mainMuted : mainMuted();
    }

    // True from a microphone change until its coalesced notification is posted.
    bool microphoneSettingsNotificationPending() const { return m_microphoneSettingsNotificationPending; }

    // One change signal per property, emitted only when its value changes.
signals:
    void previewDeviceUIDChanged();
    void previewVolumeChanged();
    void mainDeviceUIDChanged();
    void mainVolumeChanged();
    void mainMutedChanged();
    void inputDeviceUIDChanged();
    void inputEnabledChanged();
    void inputMutedChanged();
    void inputMonitorEnabledChanged();
    void inputMonitorDeviceUIDChanged();
    void inputBufferSizeChanged();
    void inputGainDBChanged();
    void doubleShowEnabledChanged();
    void secondInputDeviceUIDChanged();
    void secondInputEnabledChanged();
    void secondInputMutedChanged();
    void secondInputBufferSizeChanged();
    void secondInputGainDBChanged();
    void micBoostDBChanged();
    void micOutputBoostDBChanged();
    void micLimiterEnabledChanged();
    void micLimiterCeilingDBChanged();
    void micLimiterReleaseChanged();
    void micCompressionEnabledChanged();
    void micCompressionThresholdDBChanged();
    void micCompressionRatioChanged();
    void micCompressionAttackChanged();
    void micCompressionReleaseChanged();
    void micCompressionKneeDBChanged();
    void micCompressionMakeupDBChanged();
    void micCompressionMixChanged();
    void micLowEQDBChanged();
    void micMidEQDBChanged();
    void micHighEQDBChanged();
    void micReverbMixChanged();
    void micReverbTimeChanged();
    void micDuckingEnabledChanged();
    void micDuckingStrengthChanged();
    void micDuckingFadeChanged();
    void onAirMonitorEnabledChanged();
    void onAirMonitorVolumeChanged();
    void talkoverThresholdDBChanged();
    void talkoverDepthDBChanged();
    void talkoverAttackChanged();
    void talkoverReleaseHoldChanged();

    void confidenceSoloSnapshotChanged();
    void microphoneSettingsNotificationPendingChanged();

private:
    // What an assignment announces, in the order given by the name.
    enum class Announcement { preview, program, programThenMonitor, monitor, monitorThenMicrophone, microphone };

    Clock& clock() const;

    template<class T, class Signal>
    void assign(T& field, const T& value, Signal changed, QLatin1String key, Announcement announcement);
    template<class T, class Signal>
    void assignRanged(T& field, T value, const ClosedRange<T>& range, T fallback, Signal changed, QLatin1String key,
                      Announcement announcement);
    void writeValue(QLatin1String key, const QString& value);
    void writeValue(QLatin1String key, bool value);
    void writeValue(QLatin1String key, float value);
    void writeValue(QLatin1String key, double value);
    void writeValue(QLatin1String key, AudioInputBufferSize value);
    void announce(Announcement announcement);
    void postNotification(QLatin1String name);
    // Posts microphoneSettingsDidChange once after the current main-thread work, however often it
    // is called before then.
    void scheduleMicrophoneSettingsNotification();
    void postMicrophoneSettingsNotification();

    void loadFromDefaults();
    void reassignRangedProperties();
    QString readText(QLatin1String key) const;
    bool readTrueByDefault(QLatin1String key) const;
    double readDouble(QLatin1String key, double fallback) const;
    float readVolume(QLatin1String key, float fallback) const;
    AudioInputBufferSize readBufferSize(QLatin1String key) const;

    ConfidenceSoloSnapshot currentSoloSnapshot() const;
    void applySoloSnapshot(const ConfidenceSoloSnapshot& snapshot);
    void setSoloSnapshot(std::optional<ConfidenceSoloSnapshot> snapshot);
    bool undoSoloLeftOnByEarlierRun();

    UserDefaults& m_defaults;
    Clock* m_clock = nullptr;

    std::optional<ConfidenceSoloSnapshot> m_confidenceSoloSnapshot;
    bool m_microphoneSettingsNotificationPending = false;

    QString m_previewDeviceUID;
    float m_previewVolume = Defaults::previewVolume;
    QString m_mainDeviceUID;
    float m_mainVolume = Defaults::mainVolume;
    bool m_mainMuted = Defaults::mainMuted;
    QString m_inputDeviceUID;
    bool m_inputEnabled = Defaults::inputEnabled;
    bool m_inputMuted = Defaults::inputMuted;
    bool m_inputMonitorEnabled = Defaults::inputMonitorEnabled;
    QString m_inputMonitorDeviceUID;
    AudioInputBufferSize m_inputBufferSize = AudioInputBufferSize::frames256;
    double m_inputGainDB = Defaults::inputGainDB;
    bool m_doubleShowEnabled = Defaults::doubleShowEnabled;
    QString m_secondInputDeviceUID;
    bool m_secondInputEnabled = Defaults::secondInputEnabled;
    bool m_secondInputMuted = Defaults::secondInputMuted;
    AudioInputBufferSize m_secondInputBufferSize = AudioInputBufferSize::frames256;
    double m_secondInputGainDB = Defaults::secondInputGainDB;
    double m_micBoostDB = Defaults::micBoostDB;
    double m_micOutputBoostDB = Defaults::micOutputBoostDB;
    bool m_micLimiterEnabled = Defaults::micLimiterEnabled;
    double m_micLimiterCeilingDB = Defaults::micLimiterCeilingDB;
    double m_micLimiterRelease = Defaults::micLimiterRelease;
    bool m_micCompressionEnabled = Defaults::micCompressionEnabled;
    double m_micCompressionThresholdDB = Defaults::micCompressionThresholdDB;
    double m_micCompressionRatio = Defaults::micCompressionRatio;
    double m_micCompressionAttack = Defaults::micCompressionAttack;
    double m_micCompressionRelease = Defaults::micCompressionRelease;
    double m_micCompressionKneeDB = Defaults::micCompressionKneeDB;
    double m_micCompressionMakeupDB = Defaults::micCompressionMakeupDB;
    double m_micCompressionMix = Defaults::micCompressionMix;
    double m_micLowEQDB = Defaults::micLowEQDB;
    double m_micMidEQDB = Defaults::micMidEQDB;
    double m_micHighEQDB = Defaults::micHighEQDB;
    double m_micReverbMix = Defaults::micReverbMix;
    double m_micReverbTime = Defaults::micReverbTime;
    bool m_micDuckingEnabled = Defaults::micDuckingEnabled;
    double m_micDuckingStrength = Defaults::micDuckingStrength;
    double m_micDuckingFade = Defaults::micDuckingFade;
    bool m_onAirMonitorEnabled = Defaults::onAirMonitorEnabled;
    float m_onAirMonitorVolume = Defaults::onAirMonitorVolume;
    double m_talkoverThresholdDB = Defaults::talkoverThresholdDB;
    double m_talkoverDepthDB = Defaults::talkoverDepthDB;
    double m_talkoverAttack = Defaults::talkoverAttack;
    double m_talkoverReleaseHold = Defaults::talkoverReleaseHold;
};

} // namespace kestovane
