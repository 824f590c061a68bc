/*
 * Keeps the stream passwords in memory by profile id and moves them from the stored profile list
 * into the keyring. start() cleans the stored list, then a job on m_queue stores or looks up each
 * password, and finishLoad() takes the results back on the main thread, blanks the moved passwords
 * in the preferences and runs the callbacks held by whenLoaded(). Later changes alter m_passwords
 * at once and queue the keyring call behind them. Jobs work on copies and reach the store only
 * through a QPointer checked on the main thread.
 */
#include "streaming/StreamPasswordStore.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "streaming/PasswordScrub.h"
#include "streaming/SecretKeyring.h"
#include "streaming/StoredProfileList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace kestovane {

namespace {

// Not owned here; the destructor clears it if it still points to the store that is going.
StreamPasswordStore* g_shared = nullptr;

// The one spelling of an id, upper case without braces, used for m_passwords, the keyring and
// comparisons. These compare case-sensitively, so an id in any other form would not be found.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString label(const QString& id)
{
    return QStringLiteral("Kestovane stream password (%1)").arg(id);
}

} // namespace

StreamPasswordStore::StreamPasswordStore(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("Kestovane.Secrets")))
{
}

StreamPasswordStore::~StreamPasswordStore()
{
    if (g_shared == this) {
        g_shared = nullptr;
    }
    m_queue.reset(); // the last keyring calls run; their results find the store gone
}

StreamPasswordStore* StreamPasswordStore::shared()
{
    return g_shared;
}

void StreamPasswordStore::setShared(StreamPasswordStore* store)
{
    g_shared = store;
}

std::vector<StreamPasswordStore::StoredPassword> StreamPasswordStore::storedProfiles() const
{
    // Text that is not a JSON array gives an empty result, and a profile without a password gives
    // "". Entries with an unreadable id are left out, since they would all share the null id.
    std::vector<StoredPassword> profiles;
    const QJsonArray array = QJsonDocument::fromJson(m_defaults.stringForKey(kConfigsKey).value_or(QString()).toUtf8()).array();
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        const QUuid id = QUuid::fromString(object.value(QStringLiteral("id")).toString());
        if (!id.isNull()) {
            profiles.push_back({idText(id), object.value(QStringLiteral("password")).toString()});
        }
    }
    return profiles;
}

QString StreamPasswordStore::withoutPasswords(const QString& text, const QStringList& knownPasswords)
{
    return PasswordScrub::clean(text, knownPasswords);
}

QStringList StreamPasswordStore::knownPasswords() const
{
    // Both sources are needed: the keyring's passwords are in memory only, and before the load
    // ends the others may be in the stored list only.
    QStringList known(m_passwords.cbegin(), m_passwords.cend());
    for (const StoredPassword& profile : storedProfiles()) {
        known.append(profile.password);
    }
    known.removeAll(QString());
    known.removeDuplicates();
    return known;
}

void StreamPasswordStore::clearKeptAsidePasswords()
{
    const QStringList known = knownPasswords();
    for (const QString& key : m_defaults.storedKeys()) {
        // The live list's own key does not match, so passwords still waiting there to be moved are
        // left alone.
        if (!key.startsWith(kConfigsKey + QStringLiteral(".unreadable"))) {
            continue;
        }
        const std::optional<QString> text = m_defaults.exactString(key);
        if (text) {
            const QString cleared = withoutPasswords(*text, known);
            // Written only when something was taken out, so an already cleaned copy causes no new
            // write.
            if (cleared != *text) {
                m_defaults.setString(key, cleared);
            }
        }
    }
}

// The profiles' kept copies in the preferences, and the preferences file's own kept copies, which
// hold the profile list as it was (with the passwords the keyring has since taken).
void StreamPasswordStore::cleanKeptCopies()
{
    clearKeptAsidePasswords();
    QPointer<StreamPasswordStore> self(this);
    // The cleaner asks for the known passwords at each call, so it also covers ones learned later.
    // Once the store is gone it still cleans, but with no known passwords to search for.
    m_defaults.setKeptCopyCleaner([self](const QByteArray& bytes) {
        return PasswordScrub::clean(bytes, self ? self->knownPasswords() : QStringList());
    });
}

void StreamPasswordStore::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    // The stored list is read and cleaned before its passwords are read: a damaged list or entry
    // goes aside without them, and what could be read of it is stored again, ready to move.
    m_keptProfilesAside = !StoredProfileList::readAndClean(m_defaults, Clock::shared().now(), knownPasswords()).keptUnder.isEmpty();
    cleanKeptCopies();
    // Read after the cleaning, so profiles recovered from damaged entries are included, and copied
    // into the job so that it does not touch the preferences from the queue.
    const std::vector<StoredPassword> stored = storedProfiles();
    QPointer<StreamPasswordStore> self(this);
    m_queue->async([self, stored] {
        QHash<QString, QString> secrets;
        QStringList migrated;
        std::optional<QString> keyringError;
        for (const StoredPassword& profile : stored) {
            // A password still in the profile is written to the keyring; only a profile without
            // one is looked up there.
            if (!profile.password.isEmpty()) {
                const SecretKeyring::Result result = SecretKeyring::store(profile.id, label(profile.id), profile.password);
                if (!result.ok) {
                    keyringError = result.error;
                    // The first failure ends the whole pass. With three stored passwords and a
                    // failure on the second, only the first is in migrated, so the second and
                    // third stay in the preferences and are not lost.
                    break;
                }
                migrated << profile.id;
                continue;
            }
            const SecretKeyring::Result result = SecretKeyring::lookup(profile.id);
            if (!result.ok) {
                keyringError = result.error;
                break;
            }
            // A successful lookup without a secret means none is stored; the id stays out of the
            // map and password() returns none.
            if (result.secret) {
                secrets.insert(profile.id, *result.secret);
            }
        }
        runOnMainThread([self, secrets, migrated, stored, keyringError] {
            if (self) {
                self->finishLoad(secrets, migrated, stored, keyringError);
            }
        });
    });
}

void StreamPasswordStore::finishLoad(const QHash<QString, QString>& secrets, const QStringList& migrated,
    const std::vector<StoredPassword>& stored, const std::optional<QString>& keyringError)
{
    // Keyring values go in first so that the stored ones below can overwrite them.
    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it) {
        m_passwords.insert(it.key(), it.value());
    }
    // A password still in the stored profile is the one in force, in the keyring or not.
    for (const StoredPassword& profile : stored) {
        if (!profile.password.isEmpty()) {
            m_passwords.insert(profile.id, profile.password);
        }
    }
    if (keyringError) {
        noteNoKeyring(*keyringError);
    }
    // Only ids the keyring has confirmed are passed on; after an error the rest keep their stored
    // text.
    clearStoredPasswords(migrated, stored);
    // Run a second time because the passwords just read from the keyring are known only now and
    // may stand in older kept copies.
    cleanKeptCopies();
    // Set before the callbacks run, so a whenLoaded() call made inside one is served at once and
    // not added to a list nobody will run again.
    m_loaded = true;
    emit changed();
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& [context, fn] : waiting) {
        if (context) {
            fn();
        }
    }
}

// The stored profiles whose password the keyring confirmed get "" in its place (the toolbar reads
// all sixteen keys), unless the password was changed meanwhile.
void StreamPasswordStore::clearStoredPasswords(const QStringList& ids, const std::vector<StoredPassword>& moved)
{
    if (ids.isEmpty()) {
        return;
    }
    QJsonArray array = QJsonDocument::fromJson(m_defaults.stringForKey(kConfigsKey).value_or(QString()).toUtf8()).array();
    bool changedAny = false;
    for (qsizetype index = 0; index < array.size(); ++index) {
        QJsonObject object = array[index].toObject();
        const QString id = idText(QUuid::fromString(object.value(QStringLiteral("id")).toString()));
        const QString password = object.value(QStringLiteral("password")).toString();
        // Id and password must both match what was moved. If "abc" was moved while the profile was
        // saved with "xyz", the stored "xyz" is kept, as the keyring holds only "abc".
        const bool confirmed = ids.contains(id)
            && std::any_of(moved.cbegin(), moved.cend(), [&](const StoredPassword& m) { return m.id == id && m.password == password; });
        if (confirmed && !password.isEmpty()) {
            object.insert(QStringLiteral("password"), QString());
            // The object is a copy, so it has to be put back into the array; its other fields go
            // back unchanged.
            array[index] = object;
            changedAny = true;
        }
    }
    if (changedAny) {
        m_defaults.setString(kConfigsKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    }
}

void StreamPasswordStore::noteNoKeyring(const QString& error)
{
    // Several calls may fail for the same reason; only the first prints a line and signals.
    if (m_statusText == kNoKeyringStatus) {
        return;
    }
    m_statusText = kNoKeyringStatus;
    printDiagnosticLine(QStringLiteral("StreamPasswordStore: ") + kNoKeyringStatus + QStringLiteral(" (") + error + QLatin1Char(')'));
    emit changed();
}

void StreamPasswordStore::whenLoaded(QObject* context, std::function<void()> fn)
{
    // Once loaded, the function runs before this call returns; until then it is held for
    // finishLoad(). Callers must cope with both.
    if (m_loaded) {
        fn();
        return;
    }
    m_waiting.emplace_back(context, std::move(fn));
    // The context may go before the read lands.
    connect(context, &QObject::destroyed, this, [this, context] {
        // Entries are emptied, not erased, and finishLoad() skips those without a context.
        for (auto& entry : m_waiting) {
            if (entry.first == context) {
                entry.first = nullptr;
            }
        }
    });
}

std::optional<QString> StreamPasswordStore::password(const QUuid& profileId) const
{
    const auto found = m_passwords.constFind(idText(profileId));
    // No value means no password is known, which is also the answer before the load ends; a
    // password set to "" comes back as an empty text.
    if (found == m_passwords.cend()) {
        return std::nullopt;
    }
    return *found;
}

void StreamPasswordStore::setPassword(const QUuid& profileId, const QString& password)
{
    const QString id = idText(profileId);
    // Memory first, so password() gives the new value at once. If the keyring then refuses it, the
    // value stays usable in memory and only the status changes.
    m_passwords.insert(id, password);
    QPointer<StreamPasswordStore> self(this);
    m_queue->async([self, id, password] {
        const SecretKeyring::Result result = SecretKeyring::store(id, label(id), password);
        if (!result.ok) {
            runOnMainThread([self, error = result.error] {
                if (self) {
                    self->noteNoKeyring(error);
                }
            });
        }
    });
}

// Changes memory only: unlike setPassword(), nothing is queued for the keyring.
void StreamPasswordStore::rememberPassword(const QUuid& profileId, const QString& password)
{
    m_passwords.insert(idText(profileId), password);
}

void StreamPasswordStore::removePassword(const QUuid& profileId)
{
    const QString id = idText(profileId);
    m_passwords.remove(id);
    // The job captures just the id, so it can still run while the store is being destroyed. Its
    // result is not looked at.
    m_queue->async([id] { SecretKeyring::remove(id); });
}

void StreamPasswordStore::forgetAll()
{
    // Clears memory and the keyring entries; passwords still in the stored profile list are not
    // touched here.
    m_passwords.clear();
    m_queue->async([] { SecretKeyring::removeAll(); });
}

void StreamPasswordStore::waitUntilIdle()
{
    // Waits for the keyring jobs only. The store counts as loaded when finishLoad() has run on the
    // main thread, not when this returns.
    m_queue->waitUntilIdle();
}

} // namespace kestovane
