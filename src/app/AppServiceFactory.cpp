/*
 * Builds the services and returns each as a unique_ptr, so the caller owns it and the factory
 * keeps no reference to what it made. The one piece of state is the flag that picks how the music
 * library reads its song cache. The other makers ignore it and use fixed choices. Connecting the
 * services to each other is left to the caller, and calling a maker twice gives two separate
 * objects.
 */
#include "app/AppServiceFactory.h"

#include "app/AppUpdateMonitor.h"
#include "audio/AudioPreviewer.h"
#include "audio/AudioSettings.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "microphone/MicrophoneService.h"
#include "platform/foundation/AppPaths.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "playout/PlayoutEngine.h"
#include "recording/RecordingService.h"
#include "recording/VoiceTrackManager.h"
#include "recording/VoiceTrackRecorder.h"
#include "streaming/BroadcastService.h"
#include "studio/HotspotManager.h"

namespace kestovane {

AppServiceFactory::~AppServiceFactory() = default;

// The flag is read at this call, so setLibraryReadWaitsForWindow() must come before the library is
// made. KestovaneApp makes it in its constructor, which means the flag has to be set on the
// factory before handing it over.
std::unique_ptr<MusicLibraryManager> AppServiceFactory::makeMusicLibraryManager()
{
    // The song cache of a large library takes seconds to read: the window shows meanwhile.
    return std::make_unique<MusicLibraryManager>(AppPaths::musicLibraryCache(),
        m_libraryReadWaitsForWindow ? MusicLibraryManager::CacheRead::whenAsked : MusicLibraryManager::CacheRead::inBackground);
}

std::unique_ptr<ImagingManager> AppServiceFactory::makeImagingManager()
{
    return std::make_unique<ImagingManager>();
}

std::unique_ptr<AudioPreviewer> AppServiceFactory::makePreviewer()
{
    return std::make_unique<AudioPreviewer>();
}

std::unique_ptr<MicrophoneService> AppServiceFactory::makeMicrophoneService()
{
    return std::make_unique<MicrophoneService>();
}

std::unique_ptr<RecordingService> AppServiceFactory::makeRecordingService()
{
    return std::make_unique<RecordingService>();
}

std::unique_ptr<BroadcastService> AppServiceFactory::makeBroadcastService()
{
    return std::make_unique<BroadcastService>();
}

std::unique_ptr<VoiceTrackManager> AppServiceFactory::makeVoiceTrackManager()
{
    return std::make_unique<VoiceTrackManager>();
}

std::unique_ptr<VoiceTrackRecorder> AppServiceFactory::makeVoiceTrackRecorder()
{
    return std::make_unique<VoiceTrackRecorder>();
}

std::unique_ptr<AudioSettings> AppServiceFactory::makeAudioSettings()
{
    return std::make_unique<AudioSettings>();
}

std::unique_ptr<PlayoutEngine> AppServiceFactory::makePlayoutEngine()
{
    // A big log is read on a worker, so the window paints while it loads.
    return std::make_unique<PlayoutEngine>(nullptr, PlayoutEngine::StoredFilesLoading::onWorkerWhenLarge);
}

std::unique_ptr<HotspotManager> AppServiceFactory::makeHotspotManager()
{
    return std::make_unique<HotspotManager>();
}

std::unique_ptr<AppUpdateMonitor> AppServiceFactory::makeUpdateMonitor()
{
    return std::make_unique<AppUpdateMonitor>();
}

// The graph goes to the output by reference and belongs to the caller, who must destroy the output
// first, as ~KestovaneApp() does. An override may return another kind of AudioOutput;
// KestovaneApp::routeProgramDevice() then ignores device changes.
std::unique_ptr<AudioOutput> AppServiceFactory::makeProgramOutput(AudioGraph& graph)
{
    DeviceAudioOutput::Options options;
    options.streamName = QStringLiteral("Program");
    return std::make_unique<DeviceAudioOutput>(graph, QString(), options);
}

} // namespace kestovane
