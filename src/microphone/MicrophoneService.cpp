/*
 * Builds and tears down the microphone service and holds the small control-side pieces that the
 * capture configuration calls back into. The constructor makes the capture side at once, but
 * applySettings() attaches no input until configure() has supplied the settings. From then on
 * changes arrive through the settings observer, and both permission calls are further ways into
 * the same applySettings().
 */
#include "microphone/MicrophoneService.h"

#include "microphone/CaptureSinkBox.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneCaptureInput.h"
#include "microphone/ProcessedMonitorOutput.h"
#include "microphone/SettingsSnapshot.h"
#include "platform/audio/AudioDevices.h"
#include "playout/PlayoutEngine.h"

namespace kestovane {

MicrophoneService::MicrophoneService(QObject* parent)
    : MicrophoneService(Options{}, parent)
{
}

MicrophoneService::MicrophoneService(Options options, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_options(std::move(options))
    , m_captureSinkBox(std::make_unique<CaptureSinkBox>())
{
    makeCaptureSide();
}

MicrophoneService::~MicrophoneService()
{
    // The inputs stop first, while the path that their handlers feed is still alive.
    for (auto& input : m_inputs) {
        input->stop();
    }
    if (m_settingsObserver != kNoObserver) {
        NotificationCenter::defaultCenter().removeObserver(m_settingsObserver);
    }
}

void MicrophoneService::configure(PlayoutEngine* engine, AudioSettings* settings)
{
    m_engine = engine;
    m_settings = settings;
    // Applied directly once, since the observer only tells of later changes.
    applySettings(false);
    observeSettings();
}

PlayoutEngine* MicrophoneService::engine() const
{
    return m_engine;
}

AudioSettings* MicrophoneService::audioSettings() const
{
    return m_settings;
}

// There is no microphone permission on Linux: both re-read "authorized" and apply the settings.
void MicrophoneService::requestPermission()
{
    ++m_permissionRequests;
    applySettings(false);
}

void MicrophoneService::refreshPermissionState()
{
    ++m_permissionRefreshes;
    applySettings(false);
}

void MicrophoneService::setPermissionState(PermissionState state)
{
    assignIfChanged(m_permissionState, state, &MicrophoneService::permissionStateChanged);
}

void MicrophoneService::setIsRunning(bool running)
{
    assignIfChanged(m_isRunning, running, &MicrophoneService::isRunningChanged);
}

bool MicrophoneService::isAnyMicLive(const AudioSettings& settings)
{
    const bool mainLive = settings.inputEnabled() && !settings.inputMuted();
    // The second microphone needs the double show as well: enabled and unmuted outside one, it
    // still does not count as live.
    const bool secondLive = settings.doubleShowEnabled() && settings.secondInputEnabled() && !settings.secondInputMuted();
    return mainLive || secondLive;
}

void MicrophoneService::updateProcessorSettings(const SettingsSnapshot& snapshot)
{
    m_micProcessor.updateSettings(snapshot);
    m_secondMicProcessor.updateSettings(snapshot);
    // The voice take gets its ceiling from the same snapshot as the two chains, so the three
    // follow one state of the settings.
    m_voiceTrackRecordingBox->setCeiling(MicProcessorState::outputCeiling(snapshot));
}

} // namespace kestovane
