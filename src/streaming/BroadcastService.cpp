#include "streaming/BroadcastService.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "playout/PlayoutEngine.h"

namespace kestovane {

BroadcastService::BroadcastService(QObject* parent)
    : QObject(parent)
{
}

BroadcastService::~BroadcastService() = default;

void BroadcastService::configure(PlayoutEngine* engine, MicrophoneService* microphone, AudioSettings* settings)
{
    m_engine = engine;
    m_microphone = microphone;
    m_settings = settings;
    ++m_configureCount;
}

PlayoutEngine* BroadcastService::engine() const
{
    return m_engine;
}

MicrophoneService* BroadcastService::microphoneService() const
{
    return m_microphone;
}

AudioSettings* BroadcastService::audioSettings() const
{
    return m_settings;
}

} // namespace kestovane
