/*
 * Keeps preferences as typed values in memory, backed by a file that PreferencesFile loads and
 * saves. Readers see a stored value first and a registered default second, either converted or by
 * exact type. A change is normalized, stored, announced if the visible value differs, and marked
 * unsaved; a delayed check then writes it, on the calling thread or through a serial queue whose
 * result comes back on the main thread. A generation number voids checks left from an earlier
 * location, and write serials tell a late result from the latest one.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PreferencesFile.h"
#include "platform/foundation/SerialQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace kestovane {

namespace {

constexpr qint64 kIntegerMax = std::numeric_limits<qint64>::max();
constexpr qint64 kIntegerMin = std::numeric_limits<qint64>::min();

// Tabs and space separators count, line breaks do not: a text that starts with a line break has no
// leading number.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qsizetype skipBlanks(const QString& text, qsizetype i)
{
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    return i;
}

// Looks at the first character after blanks, one sign and leading zeros: "yes", "T" and "007" read
// as true, while "-0", "0.5" and "no" read as false.
bool textReadsAsTrue(const QString& text)
{
    qsizetype i = skipBlanks(text, 0);
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    while (i < text.size() && text[i] == u'0') {
        ++i;
    }
    if (i >= text.size()) {
        return false;
    }
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// Reads the number a text starts with and ignores the rest: "  -12abc" gives -12 and "abc" gives
// 0. A number out of range stops at the nearest limit.
qint64 leadingInteger(const QString& text)
{
    qsizetype i = skipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate the magnitude; the negative range reaches one further than the positive one.
    const quint64 limit = negative ? quint64(kIntegerMax) + 1 : quint64(kIntegerMax);
    quint64 magnitude = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        const quint64 digit = quint64(text[i].unicode() - u'0');
        // Tested before multiplying, so the magnitude cannot overflow. At 922337203685477580 a
        // further 7 still fits the positive limit, while an 8 makes the right side
        // 922337203685477579 and returns the maximum.
        if (magnitude > (limit - digit) / 10) {
            return negative ? kIntegerMin : kIntegerMax;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // The magnitude 2^63 has no positive qint64 to negate, so the minimum is returned
        // directly.
        return magnitude == quint64(kIntegerMax) + 1 ? kIntegerMin : -qint64(magnitude);
    }
    return qint64(magnitude);
}

qsizetype skipDigits(const QString& text, qsizetype i)
{
    while (i < text.size() && isAsciiDigit(text[i])) {
        ++i;
    }
    return i;
}

double leadingDecimal(const QString& text)
{
    const qsizetype start = skipBlanks(text, 0);
    qsizetype i = start;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    const qsizetype integerEnd = skipDigits(text, i);
    qsizetype end = integerEnd;
    qsizetype mantissaDigits = integerEnd - i;
    if (end < text.size() && text[end] == u'.') {
        const qsizetype fractionEnd = skipDigits(text, end + 1);
        mantissaDigits += fractionEnd - (end + 1);
        end = fractionEnd;
    }
    if (mantissaDigits == 0) {
        return 0.0;
    }
    if (end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
        qsizetype exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-')) {
            ++exponent;
        }
        const qsizetype exponentEnd = skipDigits(text, exponent);
        // An exponent counts only with digits of its own: "2e+" is read as 2.
        if (exponentEnd > exponent) {
            end = exponentEnd;
        }
    }
    bool ok = false;
    const double value = text.mid(start, end - start).toLatin1().toDouble(&ok);
    // A number too large for a double, such as "1e999", gives 0 rather than infinity.
    return ok && std::isfinite(value) ? value : 0.0;
}

// Drops the fraction towards zero (2.9 gives 2, -2.9 gives -2). The range is checked first because
// casting a double that does not fit is undefined; NaN and the infinities give 0.
qint64 truncatedToInteger(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    const double truncated = std::trunc(value);
    // 2^63 is exactly representable; every double below it converts without overflow.
    if (truncated >= 9223372036854775808.0) {
        return kIntegerMax;
    }
    if (truncated <= -9223372036854775808.0) {
        return kIntegerMin;
    }
    return static_cast<qint64>(truncated);
}

// Compares type first, then value, so true and the integer 1 differ, as do 1 and 1.0. QVariant's
// own comparison may convert between number types, which would hide such a change from
// storeValue(). Lists and maps are compared element by element by the same rule.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const UserDefaults::Type type = UserDefaults::typeOf(a);
    if (type != UserDefaults::typeOf(b)) {
        return false;
    }
    switch (type) {
    case UserDefaults::Type::None:
        return true;
    case UserDefaults::Type::Bool:
        return a.toBool() == b.toBool();
    case UserDefaults::Type::Integer:
        return a.toLongLong() == b.toLongLong();
    case UserDefaults::Type::Double:
        return a.toDouble() == b.toDouble();
    case UserDefaults::Type::String:
        return a.toString() == b.toString();
    case UserDefaults::Type::Data:
        return a.toByteArray() == b.toByteArray();
    case UserDefaults::Type::Array: {
        const QVariantList left = a.toList();
        const QVariantList right = b.toList();
        if (left.size() != right.size()) {
            return false;
        }
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (!sameValue(left[i], right[i])) {
                return false;
            }
        }
        return true;
    }
    case UserDefaults::Type::Dictionary: {
        const QVariantMap left = a.toMap();
        const QVariantMap right = b.toMap();
        if (left.size() != right.size()) {
            return false;
        }
        for (auto it = left.begin(); it != left.end(); ++it) {
            auto other = right.find(it.key());
            if (other == right.end() || !sameValue(it.value(), other.value())) {
                return false;
            }
        }
        return true;
    }
    }
    return false;
}

// Serves both QVariantMap and QVariantHash. One value that cannot be normalized refuses the whole
// collection, so a caller does not get a map with entries missing.
template <typename Collection>
std::optional<QVariantMap> normalizedMap(const Collection& source)
{
    QVariantMap map;
    for (auto it = source.begin(); it != source.end(); ++it) {
        auto value = UserDefaults::normalized(it.value());
        if (!value) {
            return std::nullopt;
        }
        map.insert(it.key(), *value);
    }
    return map;
}

} // namespace

// --- Conversions ----------------------------------------------------------------------------------

UserDefaults::Type UserDefaults::typeOf(const QVariant& value)
{
    // Recognizes exactly the types that normalized() produces. A plain int, for instance, is None
    // here until it has been normalized to a qint64.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Type::Bool;
    case QMetaType::LongLong:
        return Type::Integer;
    case QMetaType::Double:
        return Type::Double;
    case QMetaType::QString:
        return Type::String;
    case QMetaType::QByteArray:
        return Type::Data;
    case QMetaType::QVariantList:
        return Type::Array;
    case QMetaType::QVariantMap:
        return Type::Dictionary;
    default:
        return Type::None;
    }
}

// Brings a value to one of the seven stored types, or gives nothing if it has no such form.
// Integers widen to qint64, float to double, a string list to a list and a hash to a map;
// containers are normalized through to their innermost elements.
std::optional<QVariant> UserDefaults::normalized(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // Above 2^63 - 1 the value would turn negative as a qint64, so it is refused.
        if (unsignedValue > qulonglong(kIntegerMax)) {
            return std::nullopt;
        }
        return QVariant(qint64(unsignedValue));
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // NaN and the infinities are refused, also inside lists and maps, since their elements
        // come through here too.
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        return QVariant(number);
    }
    case QMetaType::QString:
        return QVariant(value.toString());
    case QMetaType::QByteArray:
        return QVariant(value.toByteArray());
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& text : value.toStringList()) {
            list.append(QVariant(text));
        }
        return QVariant(list);
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList()) {
            auto normalizedElement = normalized(element);
            if (!normalizedElement) {
                return std::nullopt;
            }
            list.append(*normalizedElement);
        }
        return QVariant(list);
    }
    case QMetaType::QVariantMap:
        if (auto map = normalizedMap(value.toMap())) {
            return QVariant(*map);
        }
        return std::nullopt;
    case QMetaType::QVariantHash:
        if (auto map = normalizedMap(value.toHash())) {
            return QVariant(*map);
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Numbers are true unless zero, and texts follow textReadsAsTrue(). An absent value, data, an
// array or a dictionary reads as false.
bool UserDefaults::readAsBool(const QVariant& value)
{
    switch (typeOf(value)) {
    case Type::Bool:
        return value.toBool();
    case Type::Integer:
        return value.toLongLong() != 0;
    case Type::Double:
        return value.toDouble() != 0.0;
    case Type::String:
        return textReadsAsTrue(value.toString());
    default:
        return false;
    }
}

// Converts instead of demanding the type: the double 2.9 gives 2, the text "12 songs" gives 12,
// and a value without a number in it gives 0.
qint64 UserDefaults::readAsInteger(const QVariant& value)
{
    switch (typeOf(value)) {
    case Type::Bool:
        return value.toBool() ? 1 : 0;
    case Type::Integer:
        return value.toLongLong();
    case Type::Double:
        return truncatedToInteger(value.toDouble());
    case Type::String:
        return leadingInteger(value.toString());
    default:
        return 0;
    }
}

double UserDefaults::readAsDouble(const QVariant& value)
{
    switch (typeOf(value)) {
    case Type::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case Type::Integer:
        // Beyond 2^53 not every integer has a double of its own, so large ones may be rounded.
        return double(value.toLongLong());
    case Type::Double: {
        const double number = value.toDouble();
        return std::isfinite(number) ? number : 0.0;
    }
    case Type::String:
        return leadingDecimal(value.toString());
    default:
        return 0.0;
    }
}

std::optional<QString> UserDefaults::readAsString(const QVariant& value)
{
    switch (typeOf(value)) {
    case Type::Bool:
        // A bool becomes "1" or "0", not "true" or "false"; textReadsAsTrue() and leadingInteger()
        // read both back correctly.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case Type::Integer:
        return QString::number(value.toLongLong());
    case Type::Double:
        // The shortest text that reads back as the same double: 0.1 gives "0.1", without a tail of
        // rounding digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Type::String:
        return value.toString();
    default:
        return std::nullopt;
    }
}

// --- Construction and the standard store -------------------------------------------------------

UserDefaults::UserDefaults(QString filePath, Clock* clock, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_clock(clock)
{
    load();
    // Does nothing if there is no application object yet; noteUnsavedChange() tries again with
    // later changes.
    connectToApplicationQuit();
}

UserDefaults::~UserDefaults()
{
    flush();
}

QString UserDefaults::standardFilePath()
{
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configFolder).filePath(QStringLiteral("Kestovane/preferences.json"));
}

// The path is worked out anew on each call. If the config folder has changed, the same object
// moves to the new file, so references to it and connections made on it stay valid.
UserDefaults& UserDefaults::standard()
{
    // Destroyed at exit, after a last flush (which is skipped when the environment has moved on,
    // as it has once the test harness restored the real home folder).
    static std::unique_ptr<UserDefaults> instance;
    const QString path = standardFilePath();
    if (!instance) {
        instance = std::make_unique<UserDefaults>(path);
        instance->m_followsStandardLocation = true;
    } else if (instance->m_filePath != path) {
        instance->startAfresh(path);
    }
    return *instance;
}

// A store made with a path of its own passes regardless of the environment; just the standard one
// is tied to the current config folder.
bool UserDefaults::locationStillCurrent() const
{
    return !m_followsStandardLocation || standardFilePath() == m_filePath;
}

// Forgets everything that belongs to the old file, unsaved changes and registered defaults
// included, and loads the new one. No valueChanged is sent, so observers are not told of values
// that differ.
void UserDefaults::startAfresh(const QString& filePath)
{
    // The wait comes first, so that no write to the old file is still running when the state
    // changes.
    waitForWriteUnderWay();
    // Save checks already scheduled carry the old number and will do nothing, which is why the
    // pending flag can be reset below.
    ++m_generation;
    m_filePath = filePath;
    m_stored.clear();
    m_registered.clear();
    m_unreadEntries.clear();
    m_unsaved = false;
    m_writingBlocked = false;
    m_savesDropped = false;
    m_saveCheckPending = false;
    load();
}

void UserDefaults::load()
{
    removeStaleTemporaryFiles(m_filePath);
    const PreferencesFile::LoadResult result = PreferencesFile::load(m_filePath);
    m_stored = result.values;
    m_unreadEntries = result.skippedValues;
    // The file could be neither read nor moved out of the way: a write would replace contents that
    // exist nowhere else.
    m_writingBlocked = result.status == PreferencesFile::Status::Unreadable && result.movedAsideTo.isEmpty();
    // Some entries were skipped and would be lost with the first write, so readyToWrite() must
    // copy the file aside before it.
    m_keepOriginalBeforeWrite = result.skippedEntries > 0;
}

Clock& UserDefaults::clock() const
{
    // Looked up at each use, not stored, because the shared clock may be replaced while this
    // object lives.
    return m_clock ? *m_clock : Clock::shared();
}

void UserDefaults::connectToApplicationQuit()
{
    if (m_connectedToQuit || !QCoreApplication::instance()) {
        return;
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { flush(); });
    m_connectedToQuit = true;
}

// --- Reading --------------------------------------------------------------------------------------

QVariant UserDefaults::object(const QString& key) const
{
    // A stored value hides the registered default. With neither, the result is an invalid
    // QVariant, whose type is None.
    auto stored = m_stored.constFind(key);
    if (stored != m_stored.constEnd()) {
        return stored.value();
    }
    return m_registered.value(key);
}

// Gives what the last load kept of an entry it could not read. Setting the key afterwards does not
// take the entry out.
std::optional<QByteArray> UserDefaults::unreadEntry(const QString& key) const
{
    const auto found = m_unreadEntries.constFind(key);
    return found == m_unreadEntries.cend() ? std::nullopt : std::optional<QByteArray>(*found);
}

// Registered defaults do not count, here or in storedKeys(): a key can have a readable value and
// still be reported as not stored.
bool UserDefaults::hasStoredValue(const QString& key) const
{
    return m_stored.contains(key);
}

QStringList UserDefaults::storedKeys() const
{
    return m_stored.keys();
}

UserDefaults::Type UserDefaults::type(const QString& key) const
{
    return typeOf(object(key));
}

// The exact readers convert nothing: a stored integer 1 gives no bool here, whereas boolForKey()
// would say true. Registered defaults count, since they go through object().
std::optional<bool> UserDefaults::exactBool(const QString& key) const
{
    const QVariant value = object(key);
    return typeOf(value) == Type::Bool ? std::optional<bool>(value.toBool()) : std::nullopt;
}

std::optional<qint64> UserDefaults::exactInteger(const QString& key) const
{
    const QVariant value = object(key);
    return typeOf(value) == Type::Integer ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
}

std::optional<double> UserDefaults::exactDouble(const QString& key) const
{
    const QVariant value = object(key);
    return typeOf(value) == Type::Double ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// Takes either number type, so a stored integer 3 gives 3.0, but refuses bools and texts that
// readAsDouble() would convert.
std::optional<double> UserDefaults::exactNumber(const QString& key) const
{
    const QVariant value = object(key);
    const Type kind = typeOf(value);
    return kind == Type::Integer || kind == Type::Double ? std::optional<double>(readAsDouble(value)) : std::nullopt;
}

std::optional<QString> UserDefaults::exactString(const QString& key) const
{
    const QVariant value = object(key);
    return typeOf(value) == Type::String ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QByteArray> UserDefaults::exactData(const QString& key) const
{
    const QVariant value = object(key);
    return typeOf(value) == Type::Data ? std::optional<QByteArray>(value.toByteArray()) : std::nullopt;
}

std::optional<QVariantList> UserDefaults::exactArray(const QString& key) const
{
    const QVariant value = object(key);
    return typeOf(value) == Type::Array ? std::optional<QVariantList>(value.toList()) : std::nullopt;
}

std::optional<QVariantMap> UserDefaults::exactDictionary(const QString& key) const
{
    const QVariant value = object(key);
    return typeOf(value) == Type::Dictionary ? std::optional<QVariantMap>(value.toMap()) : std::nullopt;
}

// The reader that converts: an absent key or a type without a bool reading gives false, so a
// caller that must tell absent from false needs exactBool().
bool UserDefaults::boolForKey(const QString& key) const
{
    return readAsBool(object(key));
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return readAsInteger(object(key));
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return readAsDouble(object(key));
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const
{
    return readAsString(object(key));
}

// Data, arrays and dictionaries have no conversions, so these three readers are the exact ones
// under another name.
std::optional<QByteArray> UserDefaults::dataForKey(const QString& key) const
{
    return exactData(key);
}

std::optional<QVariantList> UserDefaults::arrayForKey(const QString& key) const
{
    return exactArray(key);
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString& key) const
{
    return exactDictionary(key);
}

// --- Writing --------------------------------------------------------------------------------------

bool UserDefaults::set(const QString& key, const QVariant& value)
{
    // An invalid QVariant stands for "no value" and removes the key, which counts as success.
    if (!value.isValid()) {
        removeObject(key);
        return true;
    }
    auto normalizedValue = normalized(value);
    // A refused value leaves the one stored before in place.
    if (!normalizedValue) {
        return false;
    }
    storeValue(key, std::move(normalizedValue));
    return true;
}

// The setters for bool, integer, string and data return nothing because normalized() accepts those
// types whatever the value; double, array and dictionary can be refused and report it.
void UserDefaults::setBool(const QString& key, bool value)
{
    set(key, QVariant(value));
}

void UserDefaults::setInteger(const QString& key, qint64 value)
{
    set(key, QVariant(value));
}

bool UserDefaults::setDouble(const QString& key, double value)
{
    return set(key, QVariant(value));
}

void UserDefaults::setString(const QString& key, const QString& value)
{
    set(key, QVariant(value));
}

void UserDefaults::setData(const QString& key, const QByteArray& value)
{
    set(key, QVariant(value));
}

bool UserDefaults::setArray(const QString& key, const QVariantList& value)
{
    return set(key, QVariant(value));
}

bool UserDefaults::setDictionary(const QString& key, const QVariantMap& value)
{
    return set(key, QVariant(value));
}

// Takes away the stored value only. A registered default for the key shows through again, and
// observers hear of it if it differs.
void UserDefaults::removeObject(const QString& key)
{
    storeValue(key, std::nullopt);
}

// The one path by which set() and removeObject() change stored values. It leaves early when
// nothing would change, so storing the same value again causes neither a signal nor a write.
void UserDefaults::storeValue(const QString& key, std::optional<QVariant> value)
{
    auto stored = m_stored.find(key);
    const bool hadStored = stored != m_stored.end();
    if (!value && !hadStored) {
        return;
    }
    // Compared with the stored value, not the visible one: a value equal to its registered default
    // is still stored, and keeps its place if the default later changes.
    if (value && hadStored && sameValue(stored.value(), *value)) {
        return;
    }
    const QVariant before = object(key);
    if (value) {
        m_stored.insert(key, *value);
    } else {
        m_stored.erase(stored);
    }
    // Marked before the signal goes out, so a listener that calls flush() has this change written
    // too.
    noteUnsavedChange();
    // Storing the value a default already showed changes the file but not what readers see, so no
    // signal is sent.
    if (!sameValue(before, object(key))) {
        emit valueChanged(key);
    }
}

// Defaults live in memory and are not written to the file, so they must be registered again in
// each run. An entry that cannot be normalized is skipped and makes the result false; the others
// still take effect.
bool UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    bool allAccepted = true;
    QStringList changedKeys;
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        auto value = normalized(it.value());
        if (!value) {
            allAccepted = false;
            continue;
        }
        const QVariant before = object(it.key());
        m_registered.insert(it.key(), *value);
        if (!sameValue(before, object(it.key()))) {
            changedKeys.append(it.key());
        }
    }
    // Sent after the loop, so that a listener reading several keys finds the new defaults of them
    // all.
    for (const QString& key : changedKeys) {
        emit valueChanged(key);
    }
    return allAccepted;
}

// Each observer hears of every change and filters by key. The connection ends with its context
// object; without one it lasts as long as the store, so what fn captures must live that long.
QMetaObject::Connection UserDefaults::observe(const QString& key, const QObject* context, std::function<void()> fn)
{
    return connect(this, &UserDefaults::valueChanged, context ? context : this, [key, fn = std::move(fn)](const QString& changed) {
        if (changed == key) {
            fn();
        }
    });
}

// --- Saving ---------------------------------------------------------------------------------------

void UserDefaults::noteUnsavedChange()
{
    const double now = clock().monotonicSeconds();
    // The time of the first unsaved change stays put during a burst, while that of the last one
    // moves on; onSaveCheckDue() weighs the two.
    if (!m_unsaved) {
        m_unsaved = true;
        m_firstUnsavedChangeAt = now;
    }
    m_lastChangeAt = now;
    connectToApplicationQuit();
    if (!m_saveCheckPending) {
        scheduleSaveCheck(kSaveDelay);
    }
}

// One pending check at a time, instead of a timer restarted on every change: a burst of changes
// costs no timer work, and nothing ever needs cancelling on a clock that may have been replaced.
void UserDefaults::scheduleSaveCheck(double delay)
{
    m_saveCheckPending = true;
    // Remembered so that a check scheduled before startAfresh() can be told from one for the new
    // file.
    const quint64 generation = m_generation;
    clock().after(delay, [this, generation] { onSaveCheckDue(generation); }, this);
}

// Writes once changes have paused for kSaveDelay, or at the latest kMaxSaveDelay after the first.
// If these were 1 s and 5 s, changes at 0 and 0.6 s would make the check at 1 s find the write due
// at 1.6 s and look again 0.6 s later.
void UserDefaults::onSaveCheckDue(quint64 generation)
{
    if (generation != m_generation) {
        return;
    }
    m_saveCheckPending = false;
    if (!m_unsaved) {
        return;
    }
    const double now = clock().monotonicSeconds();
    const double dueAt = std::min(m_lastChangeAt + kSaveDelay, m_firstUnsavedChangeAt + kMaxSaveDelay);
    const bool clockWentBack = now < m_lastChangeAt;
    // The tiny allowance absorbs rounding, so a check that comes on time is not scheduled again
    // for a sliver of a second. A clock that reads earlier than the last change has been replaced
    // or reset, and its times cannot be compared: write now.
    if (now + 1e-9 >= dueAt || clockWentBack) {
        if (m_writeQueue) {
            writeInBackground();
        } else {
            writeFile();
        }
    } else {
        scheduleSaveCheck(dueAt - now);
    }
}

void UserDefaults::setWritesInBackground(bool inBackground)
{
    if (!inBackground) {
        // The queue must be idle before it goes, so that later writes on the calling thread cannot
        // meet one still running.
        waitForWriteUnderWay();
        m_writeQueue.reset();
    } else if (!m_writeQueue) {
        m_writeQueue = std::make_unique<SerialQueue>(QStringLiteral("Kestovane.Preferences"));
    }
}

// Waits for the file work only. The result of that write is still queued for the main thread, so
// finishWrite() may not have run when this returns.
void UserDefaults::waitForWriteUnderWay()
{
    if (m_writeQueue) {
        m_writeQueue->waitUntilIdle();
    }
}

// Returns true when nothing needs writing, otherwise whether the write succeeded. It blocks the
// caller until the file is written, as it must at quit.
bool UserDefaults::flush()
{
    waitForWriteUnderWay();
    // A write whose outcome has not come back is written again rather than taken as done.
    const bool writeUnconfirmed = m_confirmedSerial < m_writeSerial;
    return (!m_unsaved && !writeUnconfirmed) || writeFile();
}

// Discards unsaved changes and blocks later writes until startAfresh(). Values can still be set
// and read in memory, and a write already under way is allowed to finish.
void UserDefaults::dropPendingSaves()
{
    waitForWriteUnderWay();
    m_savesDropped = true;
    m_unsaved = false;
}

// The gate before both kinds of write. It does more than ask: it may give up the unsaved changes,
// copy the file aside or block further writing, so call it just before a write.
bool UserDefaults::readyToWrite()
{
    if (!locationStillCurrent()) {
        // The environment moved to another config folder (another test's home): these changes
        // belong to the old one and must not land in the new one.
        m_unsaved = false;
        return false;
    }
    if (m_writingBlocked || m_savesDropped) {
        return false;
    }
    // Done once per load, while the original file is still in place.
    if (m_keepOriginalBeforeWrite) {
        // The entries that could not be read would be gone with this write.
        m_keepOriginalBeforeWrite = false;
        const QString kept = keepCopyAside(m_filePath, QStringLiteral("some of its entries could not be read"));
        // Without a copy the unread entries would be lost, so writing stops instead and the file
        // stays as it is.
        if (kept.isEmpty()) {
            m_writingBlocked = true;
            return false;
        }
        cleanKeptCopy(kept);
    }
    return true;
}

// Applies the cleaner at once to copies kept earlier; a copy that readyToWrite() makes later is
// cleaned as it is made.
void UserDefaults::setKeptCopyCleaner(KeptCopyCleaner clean)
{
    m_keptCopyCleaner = std::move(clean);
    cleanKeptCopies();
}

void UserDefaults::cleanKeptCopies() const
{
    if (!m_keptCopyCleaner) {
        return;
    }
    const QFileInfo file(m_filePath);
    for (const QFileInfo& copy : file.dir().entryInfoList({file.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files | QDir::Hidden)) {
        if (!copy.isSymLink()) {
            cleanKeptCopy(copy.absoluteFilePath());
        }
    }
}

// Written anew, not in place: a copy kept as a hard link shares the original's bytes.
void UserDefaults::cleanKeptCopy(const QString& path) const
{
    if (!m_keptCopyCleaner) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const QByteArray cleaned = m_keptCopyCleaner(bytes);
    // Bytes the cleaner leaves alone are not rewritten, so running it again over clean copies
    // costs only the reading.
    if (cleaned == bytes) {
        return;
    }
    if (const FileWriteResult written = writeFileAtomically(path, cleaned); !written) {
        // A copy that cannot be cleaned must not keep the secrets.
        QFile::remove(path);
    }
}

// Writes on the calling thread. The changes stay marked unsaved unless the save succeeds, so a
// later flush() tries again.
bool UserDefaults::writeFile()
{
    // An older background write that finished after this one would put older values back into the
    // file.
    waitForWriteUnderWay();
    if (!readyToWrite()) {
        return false;
    }
    const quint64 serial = ++m_writeSerial;
    QString error;
    const bool succeeded = PreferencesFile::save(m_filePath, m_stored, &error);
    if (succeeded) {
        m_unsaved = false;
    }
    finishWrite(m_filePath, succeeded, error, serial);
    return succeeded;
}

void UserDefaults::writeInBackground()
{
    if (!readyToWrite()) {
        return;
    }
    const quint64 serial = ++m_writeSerial;
    // Cleared before the write, as the task takes along the values of this moment. A change made
    // while it runs sets the mark again and gets its own write; a failure sets it in
    // finishWrite().
    m_unsaved = false;
    // The worker gets its own path and values and does not touch the live store. The QPointer is
    // looked at back on the main thread, where it tells whether the store still exists.
    m_writeQueue->async([self = QPointer<UserDefaults>(this), path = m_filePath, values = m_stored, serial] {
        QString error;
        const bool succeeded = PreferencesFile::save(path, values, &error);
        runOnMainThread([self, path, succeeded, error, serial] {
            if (self) {
                self->finishWrite(path, succeeded, error, serial);
            }
        });
    });
}

// Takes the outcome of both kinds of write. Results can come late: if write 5 ran in the
// background and flush() then wrote 6, the result of 5 arrives after that of 6.
void UserDefaults::finishWrite(const QString& path, bool succeeded, const QString& error, quint64 serial)
{
    // The maximum keeps a late result from lowering the confirmed serial, which would make flush()
    // write again for nothing.
    m_confirmedSerial = std::max(m_confirmedSerial, serial);
    if (!succeeded) {
        std::fprintf(stdout, "Kestovane: the preferences could not be saved to %s (%s).\n", qPrintable(path), qPrintable(error));
        std::fflush(stdout);
        // A failure matters only for the latest write; a newer one carries newer values and
        // answers for itself.
        if (serial == m_writeSerial) {
            m_unsaved = true; // written again with the next change, or at quit
        }
    }
    emit fileWritten(succeeded);
}

} // namespace kestovane
