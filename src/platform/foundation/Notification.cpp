/*
 * Keeps the sender as a weak pointer and as an address for comparison.
 */
#include "platform/foundation/Notification.h"

namespace kestovane {

Notification::Notification(QString name, QObject* object, QVariantMap userInfo)
    : m_name(std::move(name))
    , m_object(object)
    , m_identity(object)
    , m_userInfo(std::move(userInfo))
{
}

} // namespace kestovane
