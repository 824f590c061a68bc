/*
 * Stores, finds and deletes stream passwords through libsecret's blocking calls, matching items by
 * schema and profile id. Each call turns its outcome into a Result. Failures all pass through one
 * helper, which copies libsecret's message and frees the error.
 */
#include "streaming/SecretKeyring.h"

// GLib's headers name struct members "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace kestovane::SecretKeyring {

namespace {

const SecretSchema* schema()
{
    // The entry with a null name ends the attribute list. With no schema flags set, libsecret
    // matches the schema name as well as the attributes.
    static const SecretSchema streamPassword = {
        kSchemaName,
        SECRET_SCHEMA_NONE,
        {
            {kProfileAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &streamPassword;
}

// Takes ownership of the error, so callers must not touch it afterwards; null is accepted and
// gives a general text.
Result failed(GError* error)
{
    Result result;
    result.error = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown keyring error");
    if (error) {
        g_error_free(error);
    }
    return result;
}

} // namespace

Result store(const QString& profileId, const QString& label, const QString& secret)
{
    GError* error = nullptr;
    const QByteArray id = profileId.toUtf8();
    const QByteArray labelText = label.toUtf8();
    QByteArray secretText = secret.toUtf8();
    // Storing again for the same profile id replaces the earlier password, even when the label
    // differs.
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, labelText.constData(),
        secretText.constData(), nullptr, &error, kProfileAttribute, id.constData(), nullptr);
    // Overwrites the UTF-8 copy made here, on success and failure alike; the caller's own string
    // is left as it was.
    secretText.fill('\0');
    if (!stored) {
        return failed(error);
    }
    return {true, std::nullopt, {}};
}

Result lookup(const QString& profileId)
{
    GError* error = nullptr;
    const QByteArray id = profileId.toUtf8();
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, kProfileAttribute, id.constData(), nullptr);
    // A null password means either failure or no match, so the error decides. No match returns ok
    // with no secret.
    if (error) {
        return failed(error);
    }
    Result result{true, std::nullopt, {}};
    if (found) {
        result.secret = QString::fromUtf8(found);
        secret_password_free(found);
    }
    return result;
}

Result remove(const QString& profileId)
{
    GError* error = nullptr;
    const QByteArray id = profileId.toUtf8();
    secret_password_clear_sync(schema(), nullptr, &error, kProfileAttribute, id.constData(), nullptr);
    // The call's own return value is also false when nothing matched, so only the error counts:
    // removing an absent profile succeeds.
    if (error) {
        return failed(error);
    }
    return {true, std::nullopt, {}};
}

Result removeAll()
{
    GError* error = nullptr;
    // An empty attribute table leaves the schema name as the only condition, whatever the profile
    // id.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    secret_password_clearv_sync(schema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        return failed(error);
    }
    return {true, std::nullopt, {}};
}

} // namespace kestovane::SecretKeyring
