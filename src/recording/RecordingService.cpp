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

} // namespace kestovane
