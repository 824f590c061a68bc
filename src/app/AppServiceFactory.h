#pragma once

#include <QString>

#include <memory>

namespace kestovane {

class AppUpdateMonitor;
class AudioGraph;
class AudioOutput;
class AudioPreviewer;
class AudioSettings;
class BroadcastService;
class HotspotManager;
class ImagingManager;
class MicrophoneService;
class MusicLibraryManager;
class PlayoutEngine;
class RecordingService;
class VoiceTrackManager;
class VoiceTrackRecorder;

// Makes the application's long-lived services. KestovaneApp asks for each exactly once, in its
// fixed order; tests replace single makers (an offline output in place of a device, say).
class AppServiceFactory {
public:
    virtual ~AppServiceFactory();

    virtual std::unique_ptr<MusicLibraryManager> makeMusicLibraryManager();
    // The studio's window asks for the song cache's read once it has drawn its first frame.
    void setLibraryReadWaitsForWindow(bool waits) { m_libraryReadWaitsForWindow = waits; }
    bool libraryReadWaitsForWindow() const { return m_libraryReadWaitsForWindow; }
    virtual std::unique_ptr<ImagingManager> makeImagingManager();
    virtual std::unique_ptr<AudioPreviewer> makePreviewer();
    virtual std::unique_ptr<MicrophoneService> makeMicrophoneService();
    virtual std::unique_ptr<RecordingService> makeRecordingService();
    virtual std::unique_ptr<BroadcastService> makeBroadcastService();
    virtual std::unique_ptr<VoiceTrackManager> makeVoiceTrackManager();
    virtual std::unique_ptr<VoiceTrackRecorder> makeVoiceTrackRecorder();
    virtual std::unique_ptr<AudioSettings> makeAudioSettings();
    virtual std::unique_ptr<PlayoutEngine> makePlayoutEngine();
    virtual std::unique_ptr<HotspotManager> makeHotspotManager();
    virtual std::unique_ptr<AppUpdateMonitor> makeUpdateMonitor();
    // What plays the engine's graph: the sound server's device, stream "Program".
    virtual std::unique_ptr<AudioOutput> makeProgramOutput(AudioGraph& graph);

private:
    bool m_libraryReadWaitsForWindow = false;
};

} // namespace kestovane
