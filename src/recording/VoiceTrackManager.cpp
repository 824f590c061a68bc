#include "recording/VoiceTrackManager.h"

namespace kestovane {

VoiceTrackManager::VoiceTrackManager(QObject* parent)
    : QObject(parent)
{
}

VoiceTrackManager::~VoiceTrackManager() = default;

} // namespace kestovane
