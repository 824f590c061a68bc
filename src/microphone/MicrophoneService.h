#pragma once

#include "microphone/MicProcessorState.h"
#include "microphone/MicrophoneCaptureSink.h"
#include "microphone/MicrophoneCapturePath.h"
#include "microphone/VoiceTrackRecordingBox.h"
#include "platform/audio/AudioDeviceInfo.h"
#include "platform/foundation/KestovaneObservableModel.h"
#include "platform/foundation/NotificationCenter.h"

#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class AudioDevices;
class AudioSettings;
class CaptureSinkBox;
class MicrophoneCaptureInput;
class ProcessedMonitorOutput;
class PlayoutEngine;
struct SettingsSnapshot;

// The studio microphones: the main one and, for double shows, a second one.
//
// Control side (this class, main thread): applySettings() turns the audio settings into running
// or stopped capture, one sound-server record stream per microphone on the chosen source, and
// follows every settings change, device change and lost device. Capture side
// (MicrophoneCapturePath): each block goes through its microphone's gain and chain to the meters,
// the consumers and the streaming mix, tagged with its microphone. One processing chain per
// microphone. A native Linux program needs no microphone permission, so the permission always
// reads "authorized".
//
// Talkover keeps each microphone's last talkover flag and ducks the program while either of the
// live microphones talks, so one presenter stopping never brings the music up under the other.
//
// Every readout is a property whose change signal fires only when its value changes.
//
// Main thread only, except processor(), whose chains run on the capture worker.
class MicrophoneService : public KestovaneObservableModel {
    Q_OBJECT

    Q_PROPERTY(double smoothedRMSDB READ smoothedRMSDB NOTIFY smoothedRMSDBChanged)
    Q_PROPERTY(double smoothedPeakDB READ smoothedPeakDB NOTIFY smoothedPeakDBChanged)
    Q_PROPERTY(kestovane::MicrophoneService::PermissionState permissionState READ permissionState NOTIFY permissionStateChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString activeInputDeviceName READ activeInputDeviceName NOTIFY activeInputDeviceNameChanged)
    Q_PROPERTY(QString activeSecondInputDeviceName READ activeSecondInputDeviceName NOTIFY activeSecondInputDeviceNameChanged)
    Q_PROPERTY(QString activeMonitorDeviceName READ activeMonitorDeviceName NOTIFY activeMonitorDeviceNameChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(double rmsDBFS READ rmsDBFS NOTIFY rmsDBFSChanged)
    Q_PROPERTY(double peakDBFS READ peakDBFS NOTIFY peakDBFSChanged)
    Q_PROPERTY(double rmsMeterLevel READ rmsMeterLevel NOTIFY rmsMeterLevelChanged)
    Q_PROPERTY(double peakMeterLevel READ peakMeterLevel NOTIFY peakMeterLevelChanged)
    Q_PROPERTY(bool isSignalActive READ isSignalActive NOTIFY isSignalActiveChanged)
    Q_PROPERTY(bool isClipDetected READ isClipDetected NOTIFY isClipDetectedChanged)
    Q_PROPERTY(double secondRMSDBFS READ secondRMSDBFS NOTIFY secondRMSDBFSChanged)
    Q_PROPERTY(double secondPeakDBFS READ secondPeakDBFS NOTIFY secondPeakDBFSChanged)
    Q_PROPERTY(double secondRMSMeterLevel READ secondRMSMeterLevel NOTIFY secondRMSMeterLevelChanged)
    Q_PROPERTY(double secondPeakMeterLevel READ secondPeakMeterLevel NOTIFY secondPeakMeterLevelChanged)
    Q_PROPERTY(bool isSecondSignalActive READ isSecondSignalActive NOTIFY isSecondSignalActiveChanged)
    Q_PROPERTY(bool isSecondClipDetected READ isSecondClipDetected NOTIFY isSecondClipDetectedChanged)
    Q_PROPERTY(bool isTalkoverActive READ isTalkoverActive NOTIFY isTalkoverActiveChanged)
    Q_PROPERTY(bool isProgramDucked READ isProgramDucked NOTIFY isProgramDuckedChanged)
    Q_PROPERTY(double compressorGainReductionDB READ compressorGainReductionDB NOTIFY compressorGainReductionDBChanged)
    Q_PROPERTY(double limiterGainReductionDB READ limiterGainReductionDB NOTIFY limiterGainReductionDBChanged)
    Q_PROPERTY(double inputCallbackMS READ inputCallbackMS NOTIFY inputCallbackMSChanged)
    Q_PROPERTY(double inputBufferBudgetMS READ inputBufferBudgetMS NOTIFY inputBufferBudgetMSChanged)
    Q_PROPERTY(int inputOverloadCount READ inputOverloadCount NOTIFY inputOverloadCountChanged)
    Q_PROPERTY(QString inputFormatLabel READ inputFormatLabel NOTIFY inputFormatLabelChanged)

public:
    enum class PermissionState { unknown, denied, authorized };
    Q_ENUM(PermissionState)

    // The floor of every dBFS readout.
    static constexpr double kFloorDB = -80;
    // A publication whose peak reaches this counts as clipping.
    static constexpr double kClipDB = -0.5;
    // Share of the distance to the floor that the held peak keeps at each publication.
    static constexpr double kPeakFallBack = 0.84;

    // Errors of the capture configuration, in the domain "Kestovane.AudioInput".
    static constexpr int kMainAttachFailed = -2001;
    static constexpr int kSessionStartFailed = -2002;
    static constexpr int kSecondAttachFailed = -2021;
    // The device key of a microphone attached without a resolved device.
    static inline const QString kDefaultDeviceKey = QStringLiteral("__default__");

    struct Options {
        // libpulse's form ("unix:/path/native"); empty for the server the environment names.
        QString serverAddress;
        // Makes each microphone's input; a sound-server record stream when empty.
        std::function<std::unique_ptr<MicrophoneCaptureInput>(CaptureMicrophone)> makeInput;
        // Whether the service watches the server's device lists (off for inputs a test drives).
        bool watchDevices = true;
        // Times the capture handler (seconds, monotonic); the steady clock when empty.
        std::function<double()> handlerClock;
        // Whether the monitor plays on a device (off: a test renders its graph).
        bool monitorOnDevice = true;
    };

    // The longest a finishing voice take may take before it is abandoned.
    static constexpr double kVoiceTrackFinishSeconds = 5.0;

    explicit MicrophoneService(QObject* parent = nullptr);
    explicit MicrophoneService(Options options, QObject* parent = nullptr);
    ~MicrophoneService() override;

    // --- Setting up: the engine it ducks, the settings it follows ---
    // Keeps the engine and the settings weakly, applies the settings once and follows their
    // microphone notifications from then on (a second call replaces the first observer).
    void configure(PlayoutEngine* engine, AudioSettings* settings);
    PlayoutEngine* engine() const;
    AudioSettings* audioSettings() const;
    // Brings capture in line with the settings; `force` reopens the inputs even when their devices
    // did not change. Never fails to the caller: failures become the status line.
    void applySettings(bool force = false);

    // --- Permission ---
    void requestPermission();
    void refreshPermissionState();

    // --- Voice takes ---
    // Opens a take at `path` (an existing file there is replaced) and records the processed
    // microphones into it, on air or not. Starts capture when it does not run. The error when it
    // cannot: −2012 when capture still does not run, −2013 when a take is open, or the file's.
    std::optional<AudioInputError> startVoiceTrackRecording(const QString& path);
    // Closes the take; `done` gets the file (or −2014 at once without a take, −2016 after
    // kVoiceTrackFinishSeconds on the Clock), on the main thread.
    void finishVoiceTrackRecording(VoiceTrackRecordingBox::FinishHandler done);
    // The take's writer; it announces each closed file (VoiceTrackRecordingBox::fileReleased).
    VoiceTrackRecordingBox& voiceTrackRecordingBox() { return *m_voiceTrackRecordingBox; }

    // --- Where the processed microphones go: the monitor, the chains, the consumers ---
    ProcessedMonitorOutput& monitorOutput() { return *m_monitorOutput; }
    // One processing chain per microphone, both following the same settings.
    MicProcessorState& processor(bool isSecond) { return isSecond ? m_secondMicProcessor : m_micProcessor; }
    // The consumers of the processed microphone audio (the streaming mix adds itself here). Any
    // thread.
    CaptureSinkBox& captureSinkBox() const { return *m_captureSinkBox; }

    // --- Readouts: every one a property that announces only a change ---
    double smoothedRMSDB() const { return m_smoothedRMSDB; }
    double smoothedPeakDB() const { return m_smoothedPeakDB; }
    PermissionState permissionState() const { return m_permissionState; }
    bool isRunning() const { return m_isRunning; }
    QString activeInputDeviceName() const { return m_activeInputDeviceName; }
    QString activeSecondInputDeviceName() const { return m_activeSecondInputDeviceName; }
    QString activeMonitorDeviceName() const { return m_activeMonitorDeviceName; }
    QString statusText() const { return m_statusText; }
    double rmsDBFS() const { return m_rmsDBFS; }
    double peakDBFS() const { return m_peakDBFS; }
    double rmsMeterLevel() const { return m_rmsMeterLevel; }
    double peakMeterLevel() const { return m_peakMeterLevel; }
    bool isSignalActive() const { return m_isSignalActive; }
    bool isClipDetected() const { return m_isClipDetected; }
    double secondRMSDBFS() const { return m_secondRMSDBFS; }
    double secondPeakDBFS() const { return m_secondPeakDBFS; }
    double secondRMSMeterLevel() const { return m_secondRMSMeterLevel; }
    double secondPeakMeterLevel() const { return m_secondPeakMeterLevel; }
    bool isSecondSignalActive() const { return m_isSecondSignalActive; }
    bool isSecondClipDetected() const { return m_isSecondClipDetected; }
    // Shows talk on either microphone (from the publications) or the ducking decision (from the
    // talkover changes), whichever came last.
    bool isTalkoverActive() const { return m_isTalkoverActive; }
    // True while the multiplier this service handed to the engine is below 1.
    bool isProgramDucked() const { return m_isProgramDucked; }
    double compressorGainReductionDB() const { return m_compressorGainReductionDB; }
    double limiterGainReductionDB() const { return m_limiterGainReductionDB; }
    double inputCallbackMS() const { return m_inputCallbackMS; }
    double inputBufferBudgetMS() const { return m_inputBufferBudgetMS; }
    int inputOverloadCount() const { return m_inputOverloadCount; }
    QString inputFormatLabel() const { return m_inputFormatLabel; }
    // What to tell of a wanted microphone whose device went: the status line while nothing records
    // in its place ("Microphone disconnected", or why its recording ended), "Microphone
    // disconnected, using <input>" (or "Second microphone ...") while another input does; empty
    // while its device is there.
    QString deviceLossText(CaptureMicrophone microphone) const;

    // --- What tests drive and watch: the capture worker, the inputs, the devices and counts ---
    MicrophoneCapturePath& capturePath() { return *m_capturePath; }
    MicrophoneCaptureInput& captureInput(CaptureMicrophone microphone) { return *m_inputs[micIndex(microphone)]; }
    // The server's devices as the service sees them; null when it does not watch them.
    AudioDevices* deviceDirectory() const { return m_devices.get(); }
    // The device keys last attached ("__default__" without a resolved device; empty when none).
    QString lastInputDeviceKey() const { return m_lastDeviceKeys[0]; }
    QString lastSecondInputDeviceKey() const { return m_lastDeviceKeys[1]; }
    int permissionRequestCount() const { return m_permissionRequests; }
    int permissionRefreshCount() const { return m_permissionRefreshes; }

signals:
    void smoothedRMSDBChanged();
    void smoothedPeakDBChanged();
    void permissionStateChanged();
    void isRunningChanged();
    void activeInputDeviceNameChanged();
    void activeSecondInputDeviceNameChanged();
    void activeMonitorDeviceNameChanged();
    void statusTextChanged();
    void rmsDBFSChanged();
    void peakDBFSChanged();
    void rmsMeterLevelChanged();
    void peakMeterLevelChanged();
    void isSignalActiveChanged();
    void isClipDetectedChanged();
    void secondRMSDBFSChanged();
    void secondPeakDBFSChanged();
    void secondRMSMeterLevelChanged();
    void secondPeakMeterLevelChanged();
    void isSecondSignalActiveChanged();
    void isSecondClipDetectedChanged();
    void isTalkoverActiveChanged();
    void isProgramDuckedChanged();
    void compressorGainReductionDBChanged();
    void limiterGainReductionDBChanged();
    void inputCallbackMSChanged();
    void inputBufferBudgetMSChanged();
    void inputOverloadCountChanged();
    void inputFormatLabelChanged();

protected:
    // What the capture side reports: whether a capture session runs, and the permission it read.
    void setIsRunning(bool running);
    void setPermissionState(PermissionState state);

    // --- The steps between a capture report and the readouts (a test subclass drives them) ---
    // True when the main microphone is enabled and unmuted, or the second one is wanted for a
    // double show and unmuted.
    static bool isAnyMicLive(const AudioSettings& settings);
    void updateProcessorSettings(const SettingsSnapshot& snapshot);
    // The program multiplier for a ducking strength in dB while talkover is active: 10^(−S/20),
    // never below 0.1.
    static float duckingMultiplier(double strengthDB);
    // The ramp duration of the ducking, both ways.
    static double duckingFade(double fadeSeconds);
    // A microphone's talkover flag changed: it is kept, and the program ducks while either live
    // microphone talks and ducking is on.
    void updateTalkover(bool speechPresent, bool isSecond);
    // Re-applies the ducking after a settings change, with the talk in progress (usually
    // isAnyMicTalking()); forceRelease un-ducks at once.
    void applyTalkover(bool speechPresent, bool forceRelease);
    // Whether a live microphone's last talkover flag is on. A microphone that is not live (not
    // wanted or muted) has its flag forgotten, so it cannot duck the program when it comes back.
    bool isAnyMicTalking();
    void updateStatusText();
    // One meter publication of a microphone's last processed buffer.
    void publishMeters(bool signalActive, bool talkoverActive, bool isSecond, double rmsDB, double peakDB);
    // The meter position of a dBFS value: 0 at −60 dBFS and below, 1 at 0 dBFS.
    static double meterLevel(double dbfs);

private:
    static std::size_t micIndex(CaptureMicrophone microphone) { return microphone == CaptureMicrophone::second ? 1 : 0; }
    // --- Capture configuration (MicrophoneServiceCapture.cpp) ---
    struct AttachFailure {
        int code;
        QString message;
    };
    void makeCaptureSide();
    void observeSettings();
    std::optional<AudioDeviceInfo> findCaptureDevice(const QString& uid) const;
    // Whether the server's device lists have been read.
    bool devicesKnown() const;
    // The microphone records another input than the one chosen (its device went); for the
    // system-default choice, another input than the device it recorded before that device went.
    bool isOnFallbackInput(CaptureMicrophone microphone) const;
    // After a successful attach of a microphone chosen as the system default: the device it
    // stands for, unless the one it stood for is gone (then `device` only takes its place).
    void holdDefaultDevice(CaptureMicrophone microphone, const AudioDeviceInfo& device);
    // "Microphone disconnected, using <input>" while the microphone is on a fallback input.
    QString fallbackText(CaptureMicrophone microphone) const;
    // A device of the server's input lists with exactly this id.
    std::optional<AudioDeviceInfo> listedDevice(const QString& uid) const;
    std::optional<QString> resolveMonitorOutputUID(const QString& uid) const;
    QString sourceName(const QString& sourceId) const;
    std::optional<AttachFailure> attachInputs(bool force);
    std::optional<AttachFailure> attachInput(CaptureMicrophone microphone, const QString& uid, bool force);
    std::optional<AttachFailure> startSessions();
    void stopCapture();
    void detachInput(CaptureMicrophone microphone);
    void resetReadouts();
    void resetSecondReadouts();
    void updateDeviceNames();
    void handleSourceChanged(CaptureMicrophone microphone);
    void handleInputStopped(CaptureMicrophone microphone, const QString& reason);
    void handleDevicesChanged();
    void receivePublication(std::uint64_t generation, const MicrophoneCapturePath::Publication& publication);

    // Hands the ducking decision to the engine with its ramp.
    void duckProgram(bool talkoverActive);
    void handToEngine(float multiplier, double rampSeconds);
    void followTalkInDucking(bool talking);
    QString statusRule() const;
    void publishSecondMicrophone(double rms, double peak, bool signalActive);
    void publishSharedMeters(double rms, double peak);

    const Options m_options;
    QPointer<PlayoutEngine> m_engine;
    QPointer<AudioSettings> m_settings;
    std::unique_ptr<CaptureSinkBox> m_captureSinkBox;
    MicProcessorState m_micProcessor;
    MicProcessorState m_secondMicProcessor;
    ObserverId m_settingsObserver = 0;
    std::unique_ptr<AudioDevices> m_devices;
    std::unique_ptr<ProcessedMonitorOutput> m_monitorOutput;
    std::unique_ptr<VoiceTrackRecordingBox> m_voiceTrackRecordingBox;
    // Tells publications of the current capture run from those posted before it stopped.
    std::atomic<std::uint64_t> m_captureGeneration{1};
    std::unique_ptr<MicrophoneCapturePath> m_capturePath;
    // After the path, so they stop (and their handlers end) before it goes.
    std::array<std::unique_ptr<MicrophoneCaptureInput>, 2> m_inputs;
    std::array<QString, 2> m_lastDeviceKeys;
    // Per microphone: its device went (or its recording ended on its own) and nothing records in
    // its place; the status line says so.
    std::array<bool, 2> m_deviceLost{};
    // Per microphone chosen as the system default: the device it recorded, kept while that device
    // is gone so a move to another input is told as a fallback.
    std::array<QString, 2> m_defaultDeviceHeld;
    // Per microphone: the chosen device as last seen, so it keeps its name once unplugged.
    std::array<AudioDeviceInfo, 2> m_chosenDeviceSeen;
    QString m_lastMonitorUID;
    bool m_mainTalkover = false;
    bool m_secondTalkover = false;
    int m_permissionRequests = 0;
    int m_permissionRefreshes = 0;

    double m_smoothedRMSDB = kFloorDB;
    double m_smoothedPeakDB = kFloorDB;
    PermissionState m_permissionState = PermissionState::authorized;
    bool m_isRunning = false;
    QString m_activeInputDeviceName = QStringLiteral("System Default");
    QString m_activeSecondInputDeviceName = QStringLiteral("Second mic");
    QString m_activeMonitorDeviceName = QStringLiteral("None");
    QString m_statusText = QStringLiteral("Input disabled");
    double m_rmsDBFS = kFloorDB;
    double m_peakDBFS = kFloorDB;
    double m_rmsMeterLevel = 0;
    double m_peakMeterLevel = 0;
    bool m_isSignalActive = false;
    bool m_isClipDetected = false;
    double m_secondRMSDBFS = kFloorDB;
    double m_secondPeakDBFS = kFloorDB;
    double m_secondRMSMeterLevel = 0;
    double m_secondPeakMeterLevel = 0;
    bool m_isSecondSignalActive = false;
    bool m_isSecondClipDetected = false;
    bool m_isTalkoverActive = false;
    bool m_isProgramDucked = false;
    double m_compressorGainReductionDB = 0;
    double m_limiterGainReductionDB = 0;
    double m_inputCallbackMS = 0;
    double m_inputBufferBudgetMS = 0;
    int m_inputOverloadCount = 0;
    QString m_inputFormatLabel = QStringLiteral("Unknown");
};

} // namespace kestovane
