/*
 * Holds the list of server profiles and keeps it, the selection and the passwords in step with the
 * stored settings. loadBroadcastConfigs fills the list; adding, duplicating and deleting change it
 * in memory, settle the selection and end in listChanged, which writes and announces. The selected
 * id is not cached but read from the defaults at each use. Typed passwords wait in
 * m_typedPasswords until a timer or the destructor hands them to the password store.
 */
#include "settings/BroadcastProfileStore.h"

#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/UserDefaults.h"
#include "streaming/StoredProfileList.h"
#include "streaming/StreamPasswordStore.h"

#include <algorithm>

namespace kestovane {

BroadcastProfileStore::BroadcastProfileStore(UserDefaults& defaults, Clock& clock, StreamPasswordStore* passwords, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_passwords(passwords)
{
    m_defaults.observe(kSelectedIdKey, this, [this] { emit changed(); });
    m_defaults.observe(kConfigsKey, this, [this] { followStoredPasswords(); });
    if (m_passwords) {
        connect(m_passwords, &StreamPasswordStore::changed, this, &BroadcastProfileStore::changed);
    }
}

BroadcastProfileStore::~BroadcastProfileStore()
{
    // The save timer may still be running, and what was typed since the last save would be lost
    // with it.
    savePendingPasswords();
}

void BroadcastProfileStore::loadBroadcastConfigs()
{
    const StoredProfileList::Reading reading = StoredProfileList::readAndClean(
        m_defaults, m_clock.now(), m_passwords ? m_passwords->knownPasswords() : QStringList());
    // Once set, the notice stays for the life of this object, even if a later load reads cleanly.
    m_unreadableNotice = m_unreadableNotice || !reading.keptUnder.isEmpty();
    m_configs = reading.profiles;
    if (m_configs.isEmpty()) {
        // An empty list gets one default profile, selected and stored at once, so the page has
        // something to edit.
        BroadcastServerConfig profile = BroadcastServerConfig::fresh();
        profile.name = kDefaultServerName;
        m_configs = {profile};
        select(profile.id);
        persistBroadcastConfigs();
    } else {
        const QString selection = storedSelection();
        // A stored selection that names no loaded profile moves to the first one.
        if (std::none_of(m_configs.cbegin(), m_configs.cend(), [&](const auto& p) { return p.idText() == selection; })) {
            select(m_configs.first().id);
        }
    }
    // Read after the possible write above, so followStoredPasswords can tell this text from one
    // written elsewhere.
    m_lastStoredText = m_defaults.stringForKey(kConfigsKey).value_or(QString());
    emit changed();
}

bool BroadcastProfileStore::unreadableNotice() const
{
    return m_unreadableNotice || (m_passwords && m_passwords->keptProfilesAside());
}

std::optional<BroadcastServerConfig> BroadcastProfileStore::selectedBroadcastConfig() const
{
    if (m_configs.isEmpty()) {
        return std::nullopt;
    }
    const QString selection = storedSelection();
    if (selection.isEmpty()) {
        return m_configs.first();
    }
    const auto selected = std::find_if(m_configs.cbegin(), m_configs.cend(), [&](const auto& p) { return p.idText() == selection; });
    // An id that matches no profile also falls back to the first.
    return selected == m_configs.cend() ? m_configs.first() : *selected;
}

QString BroadcastProfileStore::pickerSelection() const
{
    const QString selection = storedSelection();
    // Only an empty selection is replaced here; unlike in selectedBroadcastConfig, an id that
    // matches nothing is returned as it is.
    return selection.isEmpty() && !m_configs.isEmpty() ? m_configs.first().idText() : selection;
}

void BroadcastProfileStore::choose(const QString& idText)
{
    m_defaults.setString(kSelectedIdKey, idText);
}

QString BroadcastProfileStore::storedSelection() const
{
    return m_defaults.stringForKey(kSelectedIdKey).value_or(QString());
}

void BroadcastProfileStore::select(const QUuid& id)
{
    m_defaults.setString(kSelectedIdKey, uuidText(id));
}

void BroadcastProfileStore::addBroadcastServer()
{
    BroadcastServerConfig profile = BroadcastServerConfig::fresh();
    // With two profiles in the list the new one is called "Server 3".
    profile.name = QStringLiteral("Server %1").arg(m_configs.size() + 1);
    if (const std::optional<BroadcastServerConfig> selected = selectedBroadcastConfig()) {
        profile.providerRaw = selected->providerRaw;
        profile.formatRaw = selected->formatRaw;
        profile.bitrateKbps = selected->bitrateKbps;
    }
    // Appended before it is selected, so that whoever reacts to the new selection finds the
    // profile in the list.
    m_configs.append(profile);
    select(profile.id);
    listChanged();
}

void BroadcastProfileStore::duplicateBroadcastServer(const QUuid& id)
{
    const BroadcastServerConfig* source = find(id);
    if (!source) {
        return;
    }
    BroadcastServerConfig copy = *source;
    // Selection and passwords are keyed by id, so the copy needs its own.
    copy.id = QUuid::createUuid();
    copy.name = source->name + QStringLiteral(" Copy");
    // Goes through password(), so a password typed but not yet saved is copied too.
    const QString secret = password(id);
    if (m_passwords && !secret.isEmpty()) {
        m_passwords->setPassword(copy.id, secret);
        // The password store now holds it under the new id, so it is kept out of the list's text.
        copy.password.clear();
    }
    m_configs.append(copy);
    select(copy.id);
    listChanged();
}

void BroadcastProfileStore::deleteBroadcastServer(const QUuid& id)
{
    if (!canDelete()) {
        return;
    }
    const QString selection = storedSelection();
    m_configs.removeIf([&](const BroadcastServerConfig& profile) { return profile.id == id; });
    // Left in place, a typed password would be stored again for the deleted profile by the pending
    // save.
    m_typedPasswords.remove(id);
    if (m_passwords) {
        m_passwords->removePassword(id);
    }
    // Deleting a profile that is not selected leaves the selection alone; deleting the selected
    // one moves it to the first that remains.
    if (std::none_of(m_configs.cbegin(), m_configs.cend(), [&](const auto& p) { return p.idText() == selection; })) {
        m_defaults.setString(kSelectedIdKey, m_configs.isEmpty() ? QString() : m_configs.first().idText());
    }
    listChanged();
}

BroadcastServerConfig* BroadcastProfileStore::find(const QUuid& id)
{
    // The pointer leads into m_configs and is good only until the list is next changed.
    const auto found = std::find_if(m_configs.begin(), m_configs.end(), [&](const auto& p) { return p.id == id; });
    return found == m_configs.end() ? nullptr : &*found;
}

const BroadcastServerConfig* BroadcastProfileStore::find(const QUuid& id) const
{
    return const_cast<BroadcastProfileStore*>(this)->find(id);
}

void BroadcastProfileStore::listChanged()
{
    persistBroadcastConfigs();
    emit changed();
}

bool BroadcastProfileStore::persistBroadcastConfigs()
{
    // If encoding fails, the stored text stays as it was.
    const std::optional<QString> text = BroadcastServerConfig::encodeList(m_configs);
    if (!text) {
        return false;
    }
    // Set before the write, so that the observer of this key recognises the store's own text and
    // returns early.
    m_lastStoredText = *text;
    m_defaults.setString(kConfigsKey, *text);
    return true;
}

// The password store writes the list too, once: when it has moved stored passwords into the
// keyring, the moved ones leave the page's copy as well so the next write does not put them back.
void BroadcastProfileStore::followStoredPasswords()
{
    const QString text = m_defaults.stringForKey(kConfigsKey).value_or(QString());
    if (text == m_lastStoredText) {
        return;
    }
    const BroadcastServerConfig::TolerantList stored = BroadcastServerConfig::decodeListTolerantly(text);
    for (BroadcastServerConfig& profile : m_configs) {
        const auto match = std::find_if(stored.profiles.cbegin(), stored.profiles.cend(), [&](const auto& p) { return p.id == profile.id; });
        // Only emptied passwords are taken over; other differences in the stored list are ignored.
        if (match != stored.profiles.cend() && match->password.isEmpty()) {
            profile.password.clear();
        }
    }
}

// Looks in order at the typed text, the password store and the profile itself. A typed empty text
// counts as an answer, so a password just cleared does not reappear from the store.
QString BroadcastProfileStore::password(const QUuid& id) const
{
    if (const auto typed = m_typedPasswords.constFind(id); typed != m_typedPasswords.cend()) {
        return *typed;
    }
    if (m_passwords) {
        if (const std::optional<QString> secret = m_passwords->password(id)) {
            return *secret;
        }
    }
    const BroadcastServerConfig* profile = find(id);
    return profile ? profile->password : QString();
}

void BroadcastProfileStore::setPassword(const QUuid& id, const QString& password)
{
    BroadcastServerConfig* profile = find(id);
    if (!profile) {
        return;
    }
    m_typedPasswords.insert(id, password);
    if (m_passwords) {
        m_passwords->rememberPassword(id, password);
        // The typed password replaces one still stored in the profile.
        if (!profile->password.isEmpty()) {
            profile->password.clear();
            persistBroadcastConfigs();
        }
    }
    // Each change restarts the delay, so a run of keystrokes ends in one save.
    m_clock.cancel(m_passwordSave);
    m_passwordSave = m_clock.after(kPasswordSaveDelaySeconds, [this] { savePendingPasswords(); }, this);
}

void BroadcastProfileStore::savePendingPasswords()
{
    m_clock.cancel(m_passwordSave);
    m_passwordSave = kNoTimer;
    // Without a password store the typed passwords stay in memory, where password() still finds
    // them.
    if (!m_passwords) {
        return;
    }
    for (auto it = m_typedPasswords.cbegin(); it != m_typedPasswords.cend(); ++it) {
        // An emptied field means the stored password is to be removed.
        if (it.value().isEmpty()) {
            m_passwords->removePassword(it.key());
        } else {
            m_passwords->setPassword(it.key(), it.value());
        }
    }
    m_typedPasswords.clear();
}

QString BroadcastProfileStore::passwordStatusText() const
{
    return m_passwords ? m_passwords->statusText() : QString();
}

} // namespace kestovane
