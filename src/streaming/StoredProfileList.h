#pragma once

#include "streaming/BroadcastServerConfig.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestovane {

class UserDefaults;

// The streaming server profiles as the preferences keep them, read and cleaned: once at start-up
// (by the password store, before it moves the stored passwords into the keyring) and each time the
// broadcasting settings are shown.
//
// - The list under "broadcastConfigsJSON" is read profile by profile
//   (BroadcastServerConfig::decodeListTolerantly).
// - An entry the preferences hold under a damaged spelling of that key, and an entry under either
//   key whose value the preferences could not read at all (its type tag damaged), is a damaged list
//   too: the profiles that can be read of it join the list (those whose id the list does not hold
//   yet), and the entry leaves the preferences.
// - Every text that was not read whole is kept aside, without its passwords, under
//   "broadcastConfigsJSON.unreadable.<yyyyMMdd-HHmmss>" ("-2", "-3", ... when that key is taken),
//   with one diagnostic line that names no value, and the readable profiles are stored again, so no
//   password stays in the live preferences beside its kept copy. When none could be read the key is
//   removed.
//
// Main thread only.
struct StoredProfileList {
    static inline const QString kConfigsKey = QStringLiteral("broadcastConfigsJSON");
    static inline const QString kUnreadableKeyPrefix = QStringLiteral("broadcastConfigsJSON.unreadable.");

    struct Reading {
        QList<BroadcastServerConfig> profiles;
        // The keys of the copies kept aside by this reading.
        QStringList keptUnder;
    };

    // `knownPasswords` are taken out of the kept copies wherever they stand (see PasswordScrub).
    static Reading readAndClean(UserDefaults& defaults, const QDateTime& now, const QStringList& knownPasswords);

    // A key within three letters' change of "broadcastConfigsJSON" that is neither that key nor one
    // of its kept copies.
    static bool isDamagedListKey(const QString& key);
};

} // namespace kestovane
