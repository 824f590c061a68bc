#include "microphone/MicrophoneService.h"

#include "microphone/CaptureSinkBox.h"

#include "audio/AudioSettings.h"
#include "microphone/SettingsSnapshot.h"
#include "playout/PlayoutEngine.h"

namespace kestovane {

MicrophoneService::MicrophoneService(QObject* parent)
    : KestovaneObservableModel(parent)
    , m_captureSinkBox(std::make_unique<CaptureSinkBox>())
{
}

MicrophoneService::~MicrophoneService() = default;

void MicrophoneService::configure(PlayoutEngine* engine, AudioSettings* settings)
{
    m_engine = engine;
    m_settings = settings;
}

PlayoutEngine* MicrophoneService::engine() const
{
    return m_engine;
}

AudioSettings* MicrophoneService::audioSettings() const
{
    return m_settings;
}

void MicrophoneService::requestPermission()
{
    ++m_permissionRequests;
    setPermissionState(PermissionState::authorized);
}

void MicrophoneService::refreshPermissionState()
{
    ++m_permissionRefreshes;
    setPermissionState(PermissionState::authorized);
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
    const bool secondLive = settings.doubleShowEnabled() && settings.secondInputEnabled() && !settings.secondInputMuted();
    return mainLive || secondLive;
}

void MicrophoneService::updateProcessorSettings(const SettingsSnapshot& snapshot)
{
    m_micProcessor.updateSettings(snapshot);
    m_secondMicProcessor.updateSettings(snapshot);
}

} // namespace kestovane
