#include "recording/RecordingService.h"

#include "streaming/BroadcastService.h"

namespace kestovane {

RecordingService::RecordingService(QObject* parent)
    : QObject(parent)
{
}

RecordingService::~RecordingService() = default;

void RecordingService::setBroadcastService(BroadcastService* service)
{
    if (m_broadcastService == service) {
        return;
    }
    m_broadcastService = service;
    emit broadcastServiceChanged();
}

BroadcastService* RecordingService::broadcastService() const
{
    return m_broadcastService;
}

void RecordingService::setIsRecording(bool recording)
{
    if (m_isRecording == recording) {
        return;
    }
    m_isRecording = recording;
    emit isRecordingChanged();
}

void RecordingService::setIsFinalizing(bool finalizing)
{
    if (m_isFinalizing == finalizing) {
        return;
    }
    m_isFinalizing = finalizing;
    emit isFinalizingChanged();
}

void RecordingService::setRecordingDuration(double seconds)
{
    if (m_recordingDuration == seconds) {
        return;
    }
    m_recordingDuration = seconds;
    emit recordingDurationChanged();
}

} // namespace kestovane
