#pragma once

#include <QString>
#include <QUuid>

namespace kestovane {

// The source password of a streaming server profile: the one place that reads it, so that it can
// move into the keyring without touching its readers. For now it is the value the profile's stored
// record holds. The password is never logged or shown.
QString broadcastPassword(const QUuid& profileId, const QString& storedPassword);

} // namespace kestovane
