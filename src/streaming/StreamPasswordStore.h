#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestovane {

class SerialQueue;
class UserDefaults;

// The source passwords of the streaming profiles, kept in the desktop's keyring (SecretKeyring)
// instead of the preferences file, and held in memory for the run.
//
// At start-up it reads the stored profiles' secrets once; until that read lands, isLoaded() is
// false and whenLoaded() keeps what waits for it (a Go Live pressed meanwhile). A profile in
// "broadcastConfigsJSON" that still holds a password has it moved into the keyring, and only once
// the keyring confirmed does the stored profile get "" in its place. Without a Secret Service the
// passwords stay where they are (the stored profile, or memory for one set in this run) and
// statusText() says why, once, without any password.
//
// Every keyring call runs on the "Kestovane.Secrets" queue: the main thread never waits for it.
// Main thread only.
class StreamPasswordStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kConfigsKey = QStringLiteral("broadcastConfigsJSON");
    static inline const QString kNoKeyringStatus = QStringLiteral("Stream password cannot be saved: no keyring service");

    explicit StreamPasswordStore(UserDefaults& defaults, QObject* parent = nullptr);
    ~StreamPasswordStore() override;

    // The store the password lookup asks (the application's); none in most tests.
    static StreamPasswordStore* shared();
    static void setShared(StreamPasswordStore* store);

    // Reads and cleans the stored profile list (StoredProfileList: a damaged list or entry is kept
    // aside without its passwords and what could be read of it is stored again), then reads the
    // stored profiles' secrets and moves passwords out of the stored profiles. Copies of
    // the profiles kept aside ("broadcastConfigsJSON.unreadable...") and copies of the preferences
    // file kept aside ("preferences.json.unreadable-...") lose their passwords at once, again once
    // the keyring's passwords are known, and each later copy of the file as it is written.
    void start();
    bool isLoaded() const { return m_loaded; }
    // The start found the stored profiles damaged and kept a copy aside: the broadcasting settings
    // say so for the rest of the run.
    bool keptProfilesAside() const { return m_keptProfilesAside; }
    // Runs fn once the first read has landed (at once when it has), unless `context` is gone.
    void whenLoaded(QObject* context, std::function<void()> fn);

    std::optional<QString> password(const QUuid& profileId) const;
    // For the broadcasting page: keeps the password for the run and stores it in the keyring.
    void setPassword(const QUuid& profileId, const QString& password);
    // For the broadcasting page while the operator types: the password in force for this run at
    // once; setPassword() stores it later.
    void rememberPassword(const QUuid& profileId, const QString& password);
    void removePassword(const QUuid& profileId);
    // The wipe: every Kestovane secret leaves the keyring.
    void forgetAll();

    const QString& statusText() const { return m_statusText; }

    // The stored profiles' text without its passwords, also in a damaged text (see PasswordScrub),
    // with each of `knownPasswords` taken out wherever it still stands. A copy kept aside must
    // hold no secret.
    static QString withoutPasswords(const QString& text, const QStringList& knownPasswords = {});
    // Every password this run knows: from the keyring, set in this run, or still in the stored
    // profiles.
    QStringList knownPasswords() const;
    // Returns once every keyring call queued so far has run (tests, quit).
    void waitUntilIdle();

signals:
    void changed();

private:
    struct StoredPassword {
        QString id;
        QString password;
    };
    std::vector<StoredPassword> storedProfiles() const;
    void finishLoad(const QHash<QString, QString>& secrets, const QStringList& migrated,
        const std::vector<StoredPassword>& stored, const std::optional<QString>& keyringError);
    void clearStoredPasswords(const QStringList& ids, const std::vector<StoredPassword>& moved);
    void noteNoKeyring(const QString& error);
    void clearKeptAsidePasswords();
    void cleanKeptCopies();

    UserDefaults& m_defaults;
    std::unique_ptr<SerialQueue> m_queue;
    QHash<QString, QString> m_passwords;
    bool m_loaded = false;
    bool m_started = false;
    bool m_keptProfilesAside = false;
    std::vector<std::pair<QObject*, std::function<void()>>> m_waiting;
    QString m_statusText;
};

} // namespace kestovane
