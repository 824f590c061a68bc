#pragma once

#include "platform/foundation/Clock.h"
#include "streaming/BroadcastServerConfig.h"
#include "streaming/StoredProfileList.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <type_traits>

namespace kestovane {

class StreamPasswordStore;
class UserDefaults;

// The broadcasting settings' streaming server profiles: the list stored under
// "broadcastConfigsJSON", the selection under "broadcastSelectedConfigID" (the toolbar reads both
// and writes the selection too), the page's operations on them and the field bindings of its cards.
// Every change of the list is stored at once.
//
// Loading keeps what it can (StoredProfileList, which the start-up runs too): a damaged stored text,
// or an entry under a damaged spelling of the key, is first kept aside, without its passwords, under
// "broadcastConfigsJSON.unreadable.<yyyyMMdd-HHmmss>", the readable profiles are stored again so the
// toolbar and the safety centre see them, and unreadableNotice() says so while the store lives (or,
// when the start-up kept it, for the run).
//
// Source passwords live in the StreamPasswordStore (the keyring): the stored profiles hold "" in
// their place. A password still stored in a profile (not yet moved into the keyring) is written
// back as it is until the password store has moved it. A typed password is in force at once and
// goes to the keyring kPasswordSaveDelaySeconds after the last keystroke, or at
// savePendingPasswords() (the field losing focus, the window closing, the store going away).
//
// Main thread only.
class BroadcastProfileStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kConfigsKey = StoredProfileList::kConfigsKey;
    static inline const QString kSelectedIdKey = QStringLiteral("broadcastSelectedConfigID");
    static inline const QString kUnreadableKeyPrefix = StoredProfileList::kUnreadableKeyPrefix;
    static inline const QString kUnreadableNotice = QStringLiteral("Some server profiles could not be read. A copy was kept.");
    static inline const QString kDefaultServerName = QStringLiteral("Default Server");
    static constexpr double kPasswordSaveDelaySeconds = 1.0;

    // `passwords` may be null (no keyring at all): typed passwords then live in memory only.
    BroadcastProfileStore(UserDefaults& defaults, Clock& clock, StreamPasswordStore* passwords, QObject* parent = nullptr);
    ~BroadcastProfileStore() override;

    // Reads the stored list; runs each time the settings window is shown.
    void loadBroadcastConfigs();

    const QList<BroadcastServerConfig>& configs() const { return m_configs; }
    // The profile the stored selection names, else the first, else none.
    std::optional<BroadcastServerConfig> selectedBroadcastConfig() const;
    // The picker's item: the stored selection, or the first profile's id text when that is empty.
    QString pickerSelection() const;
    // The picker's choice: stores the id text as the selection and nothing else.
    void choose(const QString& idText);
    // A damaged list was kept aside by this store or at start-up.
    bool unreadableNotice() const;

    void addBroadcastServer();
    void duplicateBroadcastServer(const QUuid& id);
    // Refuses while fewer than two profiles exist.
    void deleteBroadcastServer(const QUuid& id);
    bool canDelete() const { return m_configs.size() >= 2; }
    bool contains(const QUuid& id) const { return find(id) != nullptr; }

    // A field of the profile with `id`; the fresh record's field when no profile has it.
    template <typename T>
    T field(const QUuid& id, T BroadcastServerConfig::*member) const
    {
        const BroadcastServerConfig* profile = find(id);
        return profile ? profile->*member : BroadcastServerConfig{}.*member;
    }
    // Stores the value in the profile with `id` and the list at once; nothing when no profile has it.
    template <typename T>
    void setField(const QUuid& id, T BroadcastServerConfig::*member, const std::type_identity_t<T>& value)
    {
        if constexpr (std::is_same_v<T, QString>) {
            if (member == &BroadcastServerConfig::password) {
                setPassword(id, value);
                return;
            }
        }
        BroadcastServerConfig* profile = find(id);
        if (!profile) {
            return;
        }
        profile->*member = value;
        listChanged();
    }
    // Writes the list under "broadcastConfigsJSON"; false (nothing stored) when it cannot be encoded.
    bool persistBroadcastConfigs();

    // The password in force for the profile: typed, from the keyring, or still stored.
    QString password(const QUuid& id) const;
    void setPassword(const QUuid& id, const QString& password);
    void savePendingPasswords();
    // Why passwords cannot be kept in the keyring, or empty.
    QString passwordStatusText() const;

signals:
    void changed();

private:
    BroadcastServerConfig* find(const QUuid& id);
    const BroadcastServerConfig* find(const QUuid& id) const;
    QString storedSelection() const;
    void listChanged();
    void select(const QUuid& id);
    void followStoredPasswords();

    UserDefaults& m_defaults;
    Clock& m_clock;
    StreamPasswordStore* m_passwords;
    QList<BroadcastServerConfig> m_configs;
    QHash<QUuid, QString> m_typedPasswords;
    TimerId m_passwordSave = kNoTimer;
    QString m_lastStoredText;
    bool m_unreadableNotice = false;
};

} // namespace kestovane
