#include "studio/HotspotManager.h"

namespace kestovane {

HotspotManager::HotspotManager(QObject* parent)
    : QObject(parent)
{
}

HotspotManager::~HotspotManager() = default;

} // namespace kestovane
