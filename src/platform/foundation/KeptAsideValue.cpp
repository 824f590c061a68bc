/*
 * Copies a setting's stored value to a second key built from the original key and the current UTC
 * time, leaving the original in place. Earlier copies are found by scanning the stored keys for
 * the shared prefix, and a new one is written only when none of them equals the value.
 */
#include "platform/foundation/KeptAsideValue.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

#include <QStringList>

#include <algorithm>

namespace kestovane {

namespace {

QString keptAsidePrefix(const QString& key)
{
    return key + QStringLiteral(".unreadable-");
}

} // namespace

QStringList keptAsideKeys(const UserDefaults& defaults, const QString& key)
{
    const QString prefix = keptAsidePrefix(key);
    QStringList keys;
    for (const QString& stored : defaults.storedKeys()) {
        if (stored.startsWith(prefix)) {
            keys.append(stored);
        }
    }
    // The stamp has a fixed width, so text order is time order, except that within one second
    // "-10" sorts before "-2".
    std::sort(keys.begin(), keys.end());
    return keys;
}

QString keepStoredValueAside(UserDefaults& defaults, const QString& key)
{
    const QVariant value = defaults.object(key);
    for (const QString& kept : keptAsideKeys(defaults, key)) {
        if (defaults.object(kept) == value) {
            return kept;
        }
    }
    const QString stamp = Clock::shared().now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = keptAsidePrefix(key) + stamp;
    QString candidate = base;
    for (int number = 2; defaults.hasStoredValue(candidate); ++number) {
        candidate = base + u'-' + QString::number(number);
    }
    defaults.set(candidate, value);
    return candidate;
}

} // namespace kestovane
