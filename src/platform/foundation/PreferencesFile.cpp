/*
 * Turns the preference store's values into tagged JSON text and back. On the way out, save() has
 * encode() wrap each value, at any depth, in a one-key object naming its kind, and hands the bytes
 * to the atomic file writer. On the way in, load() takes the "values" object from the file and
 * decodes its entries one by one, so a bad entry is set aside while the others still load. Encoder
 * and decoder share one set of tag names and recurse the same way through lists and dictionaries.
 * No state is kept between calls.
 */
#include "platform/foundation/PreferencesFile.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonConventions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>

namespace kestovane {

namespace {

constexpr int kFormatVersion = 1;

// These names are part of the stored format: after a change to one, entries already on disk under
// the old name no longer decode and are skipped.
const QString kBool = QStringLiteral("bool");
const QString kInteger = QStringLiteral("integer");
const QString kDouble = QStringLiteral("double");
const QString kString = QStringLiteral("string");
const QString kData = QStringLiteral("data");
const QString kArray = QStringLiteral("array");
const QString kDictionary = QStringLiteral("dictionary");

void printPreferencesDiagnostic(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    // Flushed at once, since standard output is usually buffered when it goes to a pipe or a file.
    std::fflush(stdout);
}

QJsonValue encodeValue(const QVariant& value);

// The decoder relies on there being exactly one key: 0.8 becomes {"double": 0.8}.
QJsonObject tagged(const QString& tag, const QJsonValue& value)
{
    return QJsonObject{{tag, value}};
}

QJsonValue encodeValue(const QVariant& value)
{
    // The match is on the exact type, without conversion: a QVariant holding a plain int is not a
    // LongLong and ends in the default case.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return tagged(kBool, value.toBool());
    case QMetaType::LongLong:
        return tagged(kInteger, value.toLongLong());
    case QMetaType::Double:
        return tagged(kDouble, value.toDouble());
    case QMetaType::QString:
        return tagged(kString, value.toString());
    case QMetaType::QByteArray:
        return tagged(kData, QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList()) {
            array.append(encodeValue(element));
        }
        return tagged(kArray, array);
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            object.insert(it.key(), encodeValue(it.value()));
        }
        return tagged(kDictionary, object);
    }
    default:
        // The store normalises every value before it gets here.
        Q_ASSERT_X(false, "PreferencesFile", "value not in normalised form");
        // With assertions compiled out a null is written; decodeValue() refuses it, so the next
        // load() skips the whole entry holding it.
        return QJsonValue();
    }
}

// Declared ahead because decodeTagged() and decodeValue() call each other for nested values.
std::optional<QVariant> decodeValue(const QJsonValue& json);

// A stored 0 gives 0 and 0, a stored 1 gives 1 and 1, and both are accepted; 1.5 gives 0 and 1,
// which differ, so it is refused.
std::optional<qint64> exactInteger(const QJsonValue& json)
{
    if (!json.isDouble()) {
        return std::nullopt;
    }
    // toInteger() answers its fallback for fractions and out-of-range numbers; two different
    // fallbacks tell that case apart from a stored value that equals one of them.
    const qint64 first = json.toInteger(0);
    const qint64 second = json.toInteger(1);
    if (first != second) {
        return std::nullopt;
    }
    return first;
}

// Tag and JSON kind must agree: {"bool": 1} matches no branch and gives nothing, as an unknown tag
// does.
std::optional<QVariant> decodeTagged(const QString& tag, const QJsonValue& json)
{
    if (tag == kBool && json.isBool()) {
        return QVariant(json.toBool());
    }
    if (tag == kInteger) {
        if (auto integer = exactInteger(json)) {
            return QVariant(*integer);
        }
        return std::nullopt;
    }
    if (tag == kDouble && json.isDouble()) {
        return QVariant(json.toDouble());
    }
    if (tag == kString && json.isString()) {
        return QVariant(json.toString());
    }
    if (tag == kData && json.isString()) {
        // Strict decoding: by default Qt skips invalid characters, and damaged text would come
        // back as different bytes instead of failing.
        auto decoded = QByteArray::fromBase64Encoding(json.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            return std::nullopt;
        }
        return QVariant(decoded.decoded);
    }
    if (tag == kArray && json.isArray()) {
        QVariantList list;
        for (const QJsonValue& element : json.toArray()) {
            auto decoded = decodeValue(element);
            // One bad element fails the whole list, at any depth, so a list never comes back
            // shortened.
            if (!decoded) {
                return std::nullopt;
            }
            list.append(*decoded);
        }
        return QVariant(list);
    }
    if (tag == kDictionary && json.isObject()) {
        QVariantMap map;
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto decoded = decodeValue(it.value());
            if (!decoded) {
                return std::nullopt;
            }
            map.insert(it.key(), *decoded);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

std::optional<QVariant> decodeValue(const QJsonValue& json)
{
    const QJsonObject object = json.toObject();
    // toObject() gives an empty object for any other kind, and the size check ensures that begin()
    // below points at an entry.
    if (!json.isObject() || object.size() != 1) {
        return std::nullopt;
    }
    return decodeTagged(object.begin().key(), object.begin().value());
}

} // namespace

PreferencesFile::LoadResult PreferencesFile::load(const QString& path)
{
    const auto file = loadStoredFile(path, [](const QByteArray& bytes) -> std::optional<QJsonObject> {
        const std::optional<QJsonObject> document = parseJsonObject(bytes);
        const QJsonValue values = document ? document->value(QStringLiteral("values")) : QJsonValue();
        if (!values.isObject()) {
            return std::nullopt;
        }
        return values.toObject();
    });

    LoadResult result;
    result.movedAsideTo = file.movedAsideTo;
    switch (file.outcome) {
    case LoadOutcome::NothingStored:
        // The status is still NothingStored, the default of LoadResult.
        return result;
    case LoadOutcome::Unreadable:
        result.status = Status::Unreadable;
        // An empty name means the file is still in place. save() does not check for this, so the
        // caller has to hold back its writes.
        if (file.movedAsideTo.isEmpty()) {
            printPreferencesDiagnostic(QStringLiteral("Kestovane: changed preferences will not be saved in this session, "
                                           "so that %1 is not written over.")
                                .arg(path));
        }
        return result;
    case LoadOutcome::Read:
        break;
    }

    result.status = Status::Read;
    for (auto it = file.value.begin(); it != file.value.end(); ++it) {
        if (auto decoded = decodeValue(it.value())) {
            result.values.insert(it.key(), *decoded);
        } else {
            ++result.skippedEntries;
            // QJsonDocument takes only an array or object at the top, so the value is wrapped in
            // an array and the brackets are cut off again: 7 becomes [7], then 7.
            result.skippedValues.insert(it.key(), QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
        }
    }
    if (result.skippedEntries > 0) {
        printPreferencesDiagnostic(QStringLiteral("Kestovane: skipped %1 unreadable entries of the preferences file %2.")
                            .arg(result.skippedEntries)
                            .arg(path));
    }
    return result;
}

QByteArray PreferencesFile::encode(const QVariantMap& values)
{
    QJsonObject entries;
    for (auto it = values.begin(); it != values.end(); ++it) {
        entries.insert(it.key(), encodeValue(it.value()));
    }
    const QJsonObject root{{QStringLiteral("version"), kFormatVersion}, {QStringLiteral("values"), entries}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool PreferencesFile::save(const QString& path, const QVariantMap& values, QString* error)
{
    const FileWriteResult written = writeFileAtomically(path, encode(values));
    // `error` may be null, and is left untouched when the write succeeds.
    if (!written && error) {
        *error = written.error;
    }
    return written.ok;
}

} // namespace kestovane
