#include "recording/VoiceTrackRecorder.h"

#include "microphone/MicrophoneService.h"
#include "recording/VoiceTrackManager.h"

namespace kestovane {

VoiceTrackRecorder::VoiceTrackRecorder(QObject* parent)
    : QObject(parent)
{
}

VoiceTrackRecorder::~VoiceTrackRecorder() = default;

void VoiceTrackRecorder::setMicrophoneService(MicrophoneService* service)
{
    if (m_microphoneService == service) {
        return;
    }
    m_microphoneService = service;
    emit microphoneServiceChanged();
}

void VoiceTrackRecorder::setManager(VoiceTrackManager* manager)
{
    if (m_manager == manager) {
        return;
    }
    m_manager = manager;
    emit managerChanged();
}

MicrophoneService* VoiceTrackRecorder::microphoneService() const
{
    return m_microphoneService;
}

VoiceTrackManager* VoiceTrackRecorder::manager() const
{
    return m_manager;
}

} // namespace kestovane
