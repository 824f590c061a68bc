#include "microphone/MicrophoneService.h"

#include "audio/AudioSettings.h"
#include "playout/PlayoutEngine.h"

namespace kestovane {

MicrophoneService::MicrophoneService(QObject* parent)
    : QObject(parent)
{
}

MicrophoneService::~MicrophoneService() = default;

void MicrophoneService::configure(PlayoutEngine* engine, AudioSettings* settings)
{
    m_engine = engine;
    m_settings = settings;
}

void MicrophoneService::requestPermission()
{
    ++m_permissionRequests;
    m_permissionState = PermissionState::authorized;
}

void MicrophoneService::refreshPermissionState()
{
    ++m_permissionRefreshes;
    m_permissionState = PermissionState::authorized;
}

PlayoutEngine* MicrophoneService::engine() const
{
    return m_engine;
}

AudioSettings* MicrophoneService::audioSettings() const
{
    return m_settings;
}

} // namespace kestovane
