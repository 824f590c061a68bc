#pragma once

#include <QPointer>
#include <QString>

#include <functional>

namespace kestovane {

class AudioEngine;
class AudioPreviewer;
class AudioSettings;

// What the Audio page's routing card and its "Refresh Devices" link do. Every choice is written
// through AudioSettings, which stores it and tells the program output, the streaming mix and the
// previewer; the cue (preview) choices also reach the previewer directly, so the cue moves at once.
//
// Main thread only.
class AudioRoutingPresenter {
public:
    using ApplyMicrophoneSettings = std::function<void(bool force)>;

    AudioRoutingPresenter(AudioSettings& settings, AudioPreviewer* previewer, AudioEngine* engine,
        ApplyMicrophoneSettings applyMicrophoneSettings);

    AudioSettings& settings() const { return m_settings; }

    // Empty for the system default.
    void choosePreviewDevice(const QString& uniqueId);
    void setPreviewVolume(double percent);
    // The main output: stored and announced, nothing else; the engine and the streaming mix follow
    // the announcement.
    void chooseMainDevice(const QString& uniqueId);
    void setMainVolume(double percent);
    void setMainMuted(bool muted);

    // Writes the test tone again and plays it on the cue output; a tone still sounding goes on.
    // A failed write prints "Failed to play test tone: " and the reason.
    void playTestTone();
    // Reads the device lists again shortly (on the main thread, while the engine lives) and
    // rebuilds the microphone's capture at once, even when no setting changed.
    void refreshAudioDevices();

private:
    AudioSettings& m_settings;
    QPointer<AudioPreviewer> m_previewer;
    QPointer<AudioEngine> m_engine;
    ApplyMicrophoneSettings m_applyMicrophoneSettings;
};

} // namespace kestovane
