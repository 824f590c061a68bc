/*
 * Picks a profile's password afresh on each call and caches nothing.
 */
#include "streaming/BroadcastPasswordLookup.h"

#include "streaming/StreamPasswordStore.h"

namespace kestovane {

QString broadcastPassword(const QUuid& profileId, const QString& storedPassword)
{
    if (const StreamPasswordStore* store = StreamPasswordStore::shared()) {
        // Tests presence, not content: an empty password from the store still wins over
        // storedPassword.
        if (const std::optional<QString> password = store->password(profileId)) {
            return *password;
        }
    }
    return storedPassword;
}

} // namespace kestovane
