#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace kestovane {

class UserDefaults;

// One record kept as JSON bytes under a key of the user defaults.
//
// A stored value that does not read back whole (undecodable, or with a member or element that had
// to be left out) is never lost to the next save: before writing over it, the store copies it to
// "<key>.unreadable-<UTC time stamp>" and prints one line naming both keys. The check is made at
// each write against what is stored then, so it holds across restarts and for every writer.
//
// Main thread only.
class DefaultsRecordStore {
public:
    // True when the stored bytes decode with nothing left out.
    using ReadsWhole = std::function<bool(const QByteArray& bytes)>;

    DefaultsRecordStore(QString key, ReadsWhole readsWhole, UserDefaults* defaults = nullptr);

    const QString& key() const { return m_key; }
    // The stored bytes; nothing when no value, or a value of another kind, is stored.
    std::optional<QByteArray> storedBytes() const;
    // Stores the bytes, keeping an unreadable stored value aside first.
    void write(const QByteArray& bytes) const;

private:
    UserDefaults& defaults() const;
    bool storedValueNeedsKeeping() const;

    QString m_key;
    ReadsWhole m_readsWhole;
    UserDefaults* m_defaults = nullptr; // the standard store when null
};

} // namespace kestovane
