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

void BroadcastService::setStatusText(const QString& text)
{
    if (m_statusText == text) {
        return;
    }
    m_statusText = text;
    emit statusTextChanged();
}

void BroadcastService::startStreaming(const BroadcastStreamConfig& config)
{
    if (m_isStreaming || m_isConnecting) {
        return;
    }
    m_activeConfig = config;
}

void BroadcastService::stopStreaming()
{
    setIsStreaming(false);
    setIsConnecting(false);
    setStatusText(kNotConnectedStatus);
}

void BroadcastService::setIsStreaming(bool streaming)
{
    if (m_isStreaming == streaming) {
        return;
    }
    m_isStreaming = streaming;
    if (!streaming) {
        endOnAirListening();
    }
    emit isStreamingChanged();
}

// Without a stream there is nothing on air to hear: the monitor stops and a confidence solo ends,
// which gives the local program output back at once.
void BroadcastService::endOnAirListening()
{
    setOnAirMonitorPlaying(false);
    if (m_settings && m_settings->confidenceSoloOn()) {
        m_settings->setConfidenceSolo(false);
    }
}

void BroadcastService::setOnAirMonitorPlaying(bool playing)
{
    playing = playing && m_isStreaming;
    if (m_isOnAirMonitorPlaying == playing) {
        return;
    }
    m_isOnAirMonitorPlaying = playing;
    if (m_engine) {
        m_engine->setOnAirMonitorPlaying(playing);
    }
    emit isOnAirMonitorPlayingChanged();
}

void BroadcastService::setIsConnecting(bool connecting)
{
    if (m_isConnecting == connecting) {
        return;
    }
    m_isConnecting = connecting;
    emit isConnectingChanged();
}

} // namespace kestovane
