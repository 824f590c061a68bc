/*
 * Packs title and path into a map; toLocalFile() is empty for non-file URLs, hence url.path()
 * there.
 */
#include "platform/foundation/NotificationNames.h"

namespace kestovane {

QVariantMap missingMediaItemUserInfo(const QString& title, const QUrl& url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    return {
        {NotificationUserInfoKey::title, title},
        {NotificationUserInfoKey::path, path},
    };
}

} // namespace kestovane
