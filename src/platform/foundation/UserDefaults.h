#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QByteArray>
#include <QMap>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class Clock;
class SerialQueue;

// The typed preference store: one value per key, of one of seven kinds that keep their type
// through the file: Bool, Integer (qint64), Double (always finite), String (QString), Data
// (QByteArray), Array (QVariantList) and Dictionary (QVariantMap), lists and dictionaries holding
// any of the seven. object() always answers one of exactly these QVariant types.
//
// Every key has up to two values: the one stored by set() (kept in the file) and a registered
// default (kept in memory only, replaced by a later registration of the same key). Readers see
// the stored value, else the registered default, else nothing.
//
// A change takes effect in memory at once; the file follows atomically once changes have paused
// for kSaveDelay seconds, and at the latest kMaxSaveDelay seconds after the first unsaved change,
// so a slider dragged for a minute writes the file about a dozen times, not once per step. flush()
// writes at once; it runs when the application is about to quit and when the store is destroyed.
// All delays go through the Clock. A store may write its timed saves on a thread of its own
// (setWritesInBackground), since making the file safe on disk can hold the caller for a while.
//
// Main thread only.
class UserDefaults final : public QObject {
    Q_OBJECT
public:
    enum class Type { None, Bool, Integer, Double, String, Data, Array, Dictionary };

    static constexpr double kSaveDelay = 0.5;
    static constexpr double kMaxSaveDelay = 5.0;

    // A store kept in `filePath`, read at once. A missing or empty file starts empty; an
    // unreadable one is moved aside with one diagnostic line (see PreferencesFile) and the store
    // starts empty. Of a file with entries that could not be read a copy is kept aside before the
    // first write replaces it. Temporary files left by killed writes are removed. `clock` defaults to Clock::shared() at each use.
    explicit UserDefaults(QString filePath, Clock* clock = nullptr, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The application-wide store, kept in standardFilePath(). It follows the XDG config folder:
    // when XDG_CONFIG_HOME (or HOME) points elsewhere than when the store was last used, as
    // between two tests of the KestovaneTest fixture, the store starts afresh from the file in the
    // new folder; stored values, registered defaults and unsaved changes of the previous folder
    // are dropped, never written into the new one. The object itself stays the same, so
    // references and connections to it remain valid. Tests therefore just call standard(); to
    // simulate a restart within a test, flush() and open a second UserDefaults on
    // standardFilePath().
    static UserDefaults& standard();
    // "<XDG config folder>/Kestovane/preferences.json" for the current environment.
    static QString standardFilePath();

    QString filePath() const { return m_filePath; }

    // --- Reading --------------------------------------------------------------------------------

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant object(const QString& key) const;
    // The default registered for the key, whatever is stored; an invalid QVariant when none.
    QVariant registeredDefault(const QString& key) const { return m_registered.value(key); }
    // True when set() stored a value for the key (registered defaults do not count).
    bool hasStoredValue(const QString& key) const;
    QStringList storedKeys() const;
    // The kind of object(key); None when there is no value.
    Type type(const QString& key) const;

    // Strict readers: object(key) only when it has that kind, else nothing. exactNumber accepts
    // an Integer or a Double.
    std::optional<bool> exactBool(const QString& key) const;
    std::optional<qint64> exactInteger(const QString& key) const;
    std::optional<double> exactDouble(const QString& key) const;
    std::optional<double> exactNumber(const QString& key) const;
    std::optional<QString> exactString(const QString& key) const;
    std::optional<QByteArray> exactData(const QString& key) const;
    std::optional<QVariantList> exactArray(const QString& key) const;
    std::optional<QVariantMap> exactDictionary(const QString& key) const;

    // Converting readers: the one set of "read as Boolean / integer / double / text" rules the
    // rest of the application relies on. Each reads object(key), so an absent key gives the
    // registered default converted by the same rule, and without one the zero value (false, 0,
    // 0.0, nothing). "Blank" below means spaces and tabs.
    //
    // boolForKey: a Bool as is; a number is true when it is not zero; a text is true when, after
    //   leading blanks, an optional "+" or "-" and any number of "0", the next character is one
    //   of Y y T t 1-9 ("YES", "true", " +007" are true; "no", "0", "0.9", "" are false);
    //   anything else is false.
    bool boolForKey(const QString& key) const;
    // integerForKey: an Integer as is; a Double truncated toward zero and clamped to the qint64
    //   range; a Bool as 0 or 1; a text as the integer it starts with after leading blanks (an
    //   optional sign and digits: "42px" gives 42, "3.9" gives 3, out-of-range digits clamp to
    //   the qint64 range), 0 when it starts with none; anything else 0.
    qint64 integerForKey(const QString& key) const;
    // doubleForKey: a Double as is; an Integer converted; a Bool as 0 or 1; a text as the decimal
    //   number it starts with after leading blanks (sign, digits, optional fraction and exponent;
    //   "1.5e3 Hz" gives 1500), 0 when it starts with none. Never answers a non-finite number:
    //   "inf", "nan", hexadecimal text and numbers beyond the double range give 0.
    double doubleForKey(const QString& key) const;
    // stringForKey: a String as is; an Integer or Double as its shortest decimal text ("42",
    //   "0.5", "3" for 3.0, "1e+20"); a Bool as "1" or "0" (Booleans read as the numbers 1 and
    //   0); nothing for bytes, lists and dictionaries.
    std::optional<QString> stringForKey(const QString& key) const;
    // dataForKey, arrayForKey, dictionaryForKey: the value only when it has exactly that kind.
    std::optional<QByteArray> dataForKey(const QString& key) const;
    std::optional<QVariantList> arrayForKey(const QString& key) const;
    std::optional<QVariantMap> dictionaryForKey(const QString& key) const;

    // The same rules on a value already in hand (for example an entry of a stored dictionary).
    static Type typeOf(const QVariant& value);
    static bool readAsBool(const QVariant& value);
    static qint64 readAsInteger(const QVariant& value);
    static double readAsDouble(const QVariant& value);
    static std::optional<QString> readAsString(const QVariant& value);

    // Brings a value to the store's form: bool; any integer type to qint64 (an unsigned value
    // above the qint64 range is refused); float and double to double (NaN and infinities are
    // refused); QString; QByteArray; QStringList and QVariantList to QVariantList; QVariantMap
    // and QVariantHash to QVariantMap; lists and maps element by element. Anything else (dates,
    // URLs, invalid or null values inside a collection, ...) is refused: nothing.
    static std::optional<QVariant> normalized(const QVariant& value);

    // --- Writing --------------------------------------------------------------------------------

    // Stores the value under the key. Returns false, changing nothing, when normalized() refuses
    // it. An invalid QVariant removes the key, like removeObject().
    bool set(const QString& key, const QVariant& value);
    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    // False (nothing stored) for NaN and infinities.
    bool setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setData(const QString& key, const QByteArray& value);
    bool setArray(const QString& key, const QVariantList& value);
    bool setDictionary(const QString& key, const QVariantMap& value);

    // Removes the stored value; the key then reads as its registered default, if any.
    void removeObject(const QString& key);

    // Registers defaults for the keys given; a key registered before takes the new value. Values
    // normalized() refuses are skipped (the function then returns false). Never written to disk.
    bool registerDefaults(const QVariantMap& defaults);

    // Timed saves written on a thread of the store's own: the values as they are when the save is
    // due, reported by fileWritten once written. flush() still writes at once, after any write
    // under way. Off by default: the file is then written when its save is due.
    void setWritesInBackground(bool inBackground);

    // Writes unsaved changes now, after any write under way. True when nothing was pending or the
    // write succeeded.
    bool flush();
    // Forgets unsaved changes and writes the file no more in this process, not even at quit: the
    // values stay readable in memory (reset and wipe, which delete the file next).
    void dropPendingSaves();

    // The entries of the file whose value could not be read (their type tag or value damaged), as
    // the file held each value (compact JSON), by key. They are gone from the store; the file keeps
    // them until its next write (which first keeps a copy of it aside). A store that owns such a
    // key reads what it can of it and then forgets it here.
    QStringList unreadEntryKeys() const { return m_unreadEntries.keys(); }
    std::optional<QByteArray> unreadEntry(const QString& key) const;
    void forgetUnreadEntry(const QString& key) { m_unreadEntries.remove(key); }

    // What a copy of the preferences file kept aside must not hold (the stream passwords):
    // `clean` takes the copy's bytes and gives them back without it. Once set, the copies already
    // beside the file ("<file>.unreadable-<stamp>", also an unreadable file moved aside at load)
    // are cleaned at once and each later copy as it is written. Main thread only.
    using KeptCopyCleaner = std::function<QByteArray(const QByteArray& bytes)>;
    void setKeptCopyCleaner(KeptCopyCleaner clean);
    // Passes every kept copy beside the file through the cleaner again (what it removes may have
    // grown, as passwords come from the keyring).
    void cleanKeptCopies() const;

    // Calls fn whenever valueChanged(key) is emitted for this key, until the context object is
    // destroyed or the connection is broken.
    QMetaObject::Connection observe(const QString& key, const QObject* context, std::function<void()> fn);

signals:
    // The value a reader sees for the key changed: by set(), removeObject(), or registerDefaults()
    // on a key without a stored value. Setting the value a key already has emits nothing.
    void valueChanged(const QString& key);
    // After each attempt to write the file.
    void fileWritten(bool succeeded);

private:
    Clock& clock() const;
    void load();
    void startAfresh(const QString& filePath);
    bool locationStillCurrent() const;
    void storeValue(const QString& key, std::optional<QVariant> value);
    void noteUnsavedChange();
    void scheduleSaveCheck(double delay);
    void onSaveCheckDue(quint64 generation);
    bool readyToWrite();
    bool writeFile();
    void writeInBackground();
    void finishWrite(const QString& path, bool succeeded, const QString& error, quint64 serial);
    void waitForWriteUnderWay();
    void connectToApplicationQuit();
    void cleanKeptCopy(const QString& path) const;

    QString m_filePath;
    Clock* m_clock = nullptr;
    bool m_followsStandardLocation = false;
    QVariantMap m_stored;
    QVariantMap m_registered;
    QMap<QString, QByteArray> m_unreadEntries;

    bool m_unsaved = false;
    bool m_writingBlocked = false; // the file on disk could not be read nor moved aside
    bool m_savesDropped = false;
    // Entries of the file could not be read: a copy of it is kept aside before the first write.
    bool m_keepOriginalBeforeWrite = false;
    KeptCopyCleaner m_keptCopyCleaner;
    bool m_saveCheckPending = false;
    bool m_connectedToQuit = false;
    double m_firstUnsavedChangeAt = 0;
    double m_lastChangeAt = 0;
    // Bumped when the store starts afresh, so that save checks scheduled before are ignored.
    quint64 m_generation = 0;
    std::unique_ptr<SerialQueue> m_writeQueue; // when timed saves are written in the background
    // Each write's number, and the last whose outcome came back: a background write whose outcome
    // has not come back yet is not taken as done.
    quint64 m_writeSerial = 0;
    quint64 m_confirmedSerial = 0;
};

} // namespace kestovane
