#pragma once

#include <QString>

#include <optional>

namespace kestovane {

// The stream passwords in the desktop's keyring (the Secret Service, through libsecret): one
// secret per streaming profile, schema "org.kestovane.StreamPassword", attribute "profile-id".
//
// Every call talks to the keyring over D-Bus and waits for it (a locked keyring may ask the user),
// so call these on a worker, never on the main thread. No secret is ever printed.
namespace SecretKeyring {

inline const char* const kSchemaName = "org.kestovane.StreamPassword";
inline const char* const kProfileAttribute = "profile-id";

struct Result {
    bool ok = false;
    // The secret found by lookup(); none when there is none.
    std::optional<QString> secret;
    // Why the call failed (libsecret's text).
    QString error;
};

Result store(const QString& profileId, const QString& label, const QString& secret);
Result lookup(const QString& profileId);
Result remove(const QString& profileId);
// Every secret of the schema.
Result removeAll();

} // namespace SecretKeyring

} // namespace kestovane
