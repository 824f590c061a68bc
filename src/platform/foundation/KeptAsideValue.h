#pragma once

#include <QString>

namespace kestovane {

class UserDefaults;

// Keeps the stored value of `key` under "<key>.unreadable-<UTC yyyyMMdd'T'HHmmss'Z'>" (with "-2",
// "-3", ... when that key is taken), so that each damage of a value leaves its own copy and none
// is written over. A value already kept under one of these keys is not kept twice. Returns the
// key that holds the copy. Main thread only.
QString keepStoredValueAside(UserDefaults& defaults, const QString& key);

// The keys "<key>.unreadable-..." that hold kept copies, in key order.
QStringList keptAsideKeys(const UserDefaults& defaults, const QString& key);

} // namespace kestovane
