#include "streaming/BroadcastPasswordLookup.h"

namespace kestovane {

QString broadcastPassword(const QUuid& /*profileId*/, const QString& storedPassword)
{
    return storedPassword;
}

} // namespace kestovane
