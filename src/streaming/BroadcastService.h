#pragma once

#include <QObject>
#include <QPointer>

namespace kestovane {

class AudioSettings;
class MicrophoneService;
class PlayoutEngine;

// Live streaming of the program to a server.
//
// This form records what the first-show wiring gives it; encoding and connections arrive with the
// streaming work.
//
// Main thread only.
class BroadcastService : public QObject {
    Q_OBJECT
public:
    explicit BroadcastService(QObject* parent = nullptr);
    ~BroadcastService() override;

    // Keeps the three (weakly).
    void configure(PlayoutEngine* engine, MicrophoneService* microphone, AudioSettings* settings);
    PlayoutEngine* engine() const;
    MicrophoneService* microphoneService() const;
    AudioSettings* audioSettings() const;
    int configureCount() const { return m_configureCount; }
    // Ends a stream (reset, wipe). Nothing streams yet.
    virtual void stopStreaming() {}

private:
    QPointer<PlayoutEngine> m_engine;
    QPointer<MicrophoneService> m_microphone;
    QPointer<AudioSettings> m_settings;
    int m_configureCount = 0;
};

} // namespace kestovane
