#pragma once

#include <QString>

namespace kestovane {

// An error of the streaming service: the "Kestovane.Broadcast" domain, a negative code and the
// message the operator reads.
struct BroadcastError {
    static inline const QString kDomain = QStringLiteral("Kestovane.Broadcast");

    int code = 0;
    QString message;

    bool operator==(const BroadcastError&) const = default;
};

} // namespace kestovane
