#pragma once

#include <QObject>
#include <QPointer>

namespace kestovane {

class AudioSettings;
class PlayoutEngine;

// The microphone input with its processing chain and meters.
//
// This form keeps what the first-show wiring gives it and the permission state; capture and
// processing arrive with the microphone work. A native Linux program needs no microphone
// permission, so asking or re-reading always records "authorized".
//
// Main thread only.
class MicrophoneService : public QObject {
    Q_OBJECT
public:
    enum class PermissionState { undetermined, authorized, denied };

    explicit MicrophoneService(QObject* parent = nullptr);
    ~MicrophoneService() override;

    // Keeps the engine and the settings (weakly).
    void configure(PlayoutEngine* engine, AudioSettings* settings);
    PlayoutEngine* engine() const;
    AudioSettings* audioSettings() const;

    void requestPermission();
    void refreshPermissionState();
    PermissionState permissionState() const { return m_permissionState; }
    int permissionRequestCount() const { return m_permissionRequests; }
    int permissionRefreshCount() const { return m_permissionRefreshes; }

    // Meter readings; silence until capture exists.
    double rmsDBFS() const { return m_rmsDBFS; }
    double peakDBFS() const { return m_peakDBFS; }
    double rmsMeterLevel() const { return 0; }
    double peakMeterLevel() const { return 0; }
    double compressorGainReductionDB() const { return 0; }
    double limiterGainReductionDB() const { return 0; }
    bool isSignalActive() const { return false; }
    bool isClipDetected() const { return false; }
    // Tests stand in for captured audio.
    void setLevels(double rmsDBFS, double peakDBFS)
    {
        m_rmsDBFS = rmsDBFS;
        m_peakDBFS = peakDBFS;
    }

private:
    QPointer<PlayoutEngine> m_engine;
    QPointer<AudioSettings> m_settings;
    PermissionState m_permissionState = PermissionState::undetermined;
    int m_permissionRequests = 0;
    int m_permissionRefreshes = 0;
    double m_rmsDBFS = -80;
    double m_peakDBFS = -80;
};

} // namespace kestovane
