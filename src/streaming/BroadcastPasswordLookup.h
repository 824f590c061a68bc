#pragma once

#include <QString>
#include <QUuid>

namespace kestovane {

// The source password of a streaming server profile: the one place that reads it. The application's
// StreamPasswordStore answers (the keyring's secret, or one set in this run); without one, or when
// it has none for the profile, the stored record's value. The password is never logged or shown.
QString broadcastPassword(const QUuid& profileId, const QString& storedPassword);

} // namespace kestovane
