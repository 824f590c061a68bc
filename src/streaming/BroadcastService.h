#pragma once

#include "streaming/BroadcastStreamConfig.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace kestovane {

class AudioSettings;
class MicrophoneService;
class PlayoutEngine;

// Live streaming of the program to a server.
//
// This form keeps what the first-show wiring gives it and the observable state that views follow
// (streaming, connecting, the status text). Starting only records the configuration as the active
// one; encoding and connections arrive with the streaming work. Starting and stopping are virtual
// so that the real connection work, and fakes in tests, can take them over.
//
// Main thread only.
class BroadcastService : public QObject {
    Q_OBJECT
public:
    static inline const QString kNotConnectedStatus = QStringLiteral("Not connected");

    explicit BroadcastService(QObject* parent = nullptr);
    ~BroadcastService() override;

    // Keeps the three (weakly).
    void configure(PlayoutEngine* engine, MicrophoneService* microphone, AudioSettings* settings);
    PlayoutEngine* engine() const;
    MicrophoneService* microphoneService() const;
    AudioSettings* audioSettings() const;
    int configureCount() const { return m_configureCount; }

    // True while the source connection is established and the stream is live.
    bool isStreaming() const { return m_isStreaming; }
    // True while the on-air monitor plays the live stream back in place of the local program. It
    // never plays without a stream; this form has no monitor yet, so it stays false.
    bool isOnAirMonitorPlaying() const { return m_isOnAirMonitorPlaying; }
    // True while a connection or login to the server is in progress.
    bool isConnecting() const { return m_isConnecting; }
    const QString& statusText() const { return m_statusText; }
    // Other components put messages of their own here; an unchanged text notifies nobody.
    void setStatusText(const QString& text);
    // The configuration of the last start, while one is active.
    const std::optional<BroadcastStreamConfig>& activeConfig() const { return m_activeConfig; }

    // Does nothing while streaming or connecting.
    virtual void startStreaming(const BroadcastStreamConfig& config);
    // Also what reset and wipe call to end a stream.
    virtual void stopStreaming();

signals:
    void isStreamingChanged();
    void isConnectingChanged();
    void isOnAirMonitorPlayingChanged();
    void statusTextChanged();

protected:
    void setIsStreaming(bool streaming);
    void setIsConnecting(bool connecting);
    // Tells the engine, which silences the local program only while the monitor plays.
    void setOnAirMonitorPlaying(bool playing);
    void endOnAirListening();
    void setActiveConfig(std::optional<BroadcastStreamConfig> config) { m_activeConfig = std::move(config); }

private:
    QPointer<PlayoutEngine> m_engine;
    QPointer<MicrophoneService> m_microphone;
    QPointer<AudioSettings> m_settings;
    int m_configureCount = 0;
    bool m_isStreaming = false;
    bool m_isConnecting = false;
    bool m_isOnAirMonitorPlaying = false;
    QString m_statusText = kNotConnectedStatus;
    std::optional<BroadcastStreamConfig> m_activeConfig;
};

} // namespace kestovane
