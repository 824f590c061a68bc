/*
 * Converts single values between their C++ types and the stored JSON forms, and whole JSON texts
 * to and from Qt's containers. The codecs at the end mostly check the kind of the JSON node, then
 * hand the value to the plain conversion functions above them. A value that does not fit comes
 * back as an empty optional instead of a default, so a caller can tell a bad value from an empty
 * one. The functions share no changing state and can be called in any order.
 */
#include "platform/foundation/JsonConventions.h"

#include "platform/foundation/JsonText.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimeZone>

#include <cmath>

namespace kestovane {

namespace {

constexpr qint64 kReferenceDateUnixMilliseconds = kReferenceDateUnixSeconds * 1000;
// About three million years either way: far beyond any real date, and small enough that the
// millisecond count cannot overflow.
constexpr double kLargestReferenceSeconds = 1e14;

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isCanonicalUuidText(QStringView text)
{
    if (text.size() != 36) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Hyphens split the 36 characters into groups of 8, 4, 4, 4 and 12 hex digits; a hyphen
        // anywhere else fails the digit test.
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace ? text[i] != u'-' : !isHexDigit(text[i])) {
            return false;
        }
    }
    return true;
}

// `wantArray` must agree with `T`: Qt's toArray() and toObject() answer the wrong kind with an
// empty container, which would look like a successful read of an empty one.
template <typename T>
std::optional<T> parseTopLevel(const QByteArray& bytes, bool wantArray)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    const JsonNode root = tree->root();
    if (!tree->ok() || (wantArray ? !root.isArray() : !root.isObject())) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, QJsonArray>) {
        return root.toQJsonValue().toArray();
    } else {
        return root.toQJsonValue().toObject();
    }
}

} // namespace

double secondsSinceReferenceDate(const QDateTime& date)
{
    // The subtraction is done on whole milliseconds, so only the division can round: 978307201500
    // ms leaves 1500, which gives 1.5 seconds.
    return double(date.toMSecsSinceEpoch() - kReferenceDateUnixMilliseconds) / 1000.0;
}

QDateTime dateFromSecondsSinceReferenceDate(double seconds)
{
    // NaN compares false with everything, so the range test alone would let it through. The test
    // has to come before llround(), whose result is unspecified for a number that does not fit; at
    // the limit the product is 1e17, well inside 64 bits.
    if (!std::isfinite(seconds) || std::abs(seconds) > kLargestReferenceSeconds) {
        return {};
    }
    // Rounded, not cut off: most decimal fractions have no exact double, so the product can land
    // just below the millisecond that was stored.
    const qint64 milliseconds = std::llround(seconds * 1000.0);
    // UTC by its time spec, not by a time zone: such a date is held inline, with no shared
    // private part to allocate (a library cache holds tens of thousands of dates).
    return QDateTime::fromMSecsSinceEpoch(milliseconds + kReferenceDateUnixMilliseconds, Qt::UTC);
}

QString uuidText(const QUuid& uuid)
{
    // Written by hand: QUuid::toString() followed by toUpper() costs several times more, and a
    // library cache holds tens of thousands of ids.
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    // Highest byte first, the order in which the text shows them; shifting gives this on any host
    // byte order.
    const uchar bytes[16] = {
        uchar(uuid.data1 >> 24), uchar(uuid.data1 >> 16), uchar(uuid.data1 >> 8), uchar(uuid.data1),
        uchar(uuid.data2 >> 8),  uchar(uuid.data2),       uchar(uuid.data3 >> 8), uchar(uuid.data3),
        uuid.data4[0], uuid.data4[1], uuid.data4[2], uuid.data4[3],
        uuid.data4[4], uuid.data4[5], uuid.data4[6], uuid.data4[7],
    };
    // The characters start out undefined, so the loop must write all 36: two digits for each of 16
    // bytes, plus four hyphens.
    QString text(36, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < 16; ++i) {
        // Four bytes make eight digits, so the hyphens land at text positions 8, 13, 18 and 23,
        // where isCanonicalUuidText() expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            *out++ = u'-';
        }
        *out++ = QChar(kDigits[bytes[i] >> 4]);
        *out++ = QChar(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

std::optional<QUuid> uuidFromText(std::string_view utf8)
{
    // Checked before the copy because the loop reads and fills exactly 36 places.
    if (utf8.size() != 36) {
        return std::nullopt;
    }
    QChar text[36];
    for (std::size_t i = 0; i < 36; ++i) {
        text[i] = QChar(uchar(utf8[i])); // anything not ASCII fails the check below
    }
    return uuidFromText(QStringView(text, 36));
}

std::optional<QUuid> uuidFromText(QStringView text)
{
    // QUuid::fromString() also takes text in braces and answers unreadable text with a null UUID,
    // so the form is settled here first.
    if (!isCanonicalUuidText(text)) {
        return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString urlText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QUrl> urlFromText(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Tolerant mode mends small encoding slips, such as a bare space, where strict mode would
    // refuse the text.
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

QString base64Text(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> bytesFromBase64(const QString& text)
{
    // Characters outside ASCII become bytes the decoder refuses.
    const QByteArray bytes = text.toUtf8();
    // The view only borrows from `bytes`, which therefore has to stay alive until the decoder
    // returns.
    return bytesFromBase64(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

bool isFiniteJson(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return std::isfinite(value.toDouble());
    case QJsonValue::Array:
        for (const QJsonValue& element : value.toArray()) {
            if (!isFiniteJson(element)) {
                return false;
            }
        }
        return true;
    case QJsonValue::Object: {
        // Kept in a local so that both iterators belong to the same object; each toObject() call
        // returns a new one.
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!isFiniteJson(it.value())) {
                return false;
            }
        }
        return true;
    }
    // Text, Booleans, null and also an undefined value pass, which is why the QJsonValue codec
    // tests for undefined itself.
    default:
        return true;
    }
}

QByteArray toCompactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray toCompactJson(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> parseJsonObject(const QByteArray& bytes)
{
    return parseTopLevel<QJsonObject>(bytes, false);
}

std::optional<QJsonArray> parseJsonArray(const QByteArray& bytes)
{
    return parseTopLevel<QJsonArray>(bytes, true);
}

std::optional<bool> JsonCodec<bool>::decode(const JsonNode& json)
{
    if (!json.isBool()) {
        return std::nullopt;
    }
    return json.toBool();
}

std::optional<qint64> decodeJsonInteger(const JsonNode& json)
{
    // Whole numbers are kept exactly by the parser; a fraction or a number out of range gives
    // nothing.
    return json.toInteger();
}

std::optional<QString> JsonCodec<QString>::decode(const JsonNode& json)
{
    if (!json.isString()) {
        return std::nullopt;
    }
    return json.toString();
}

std::optional<QJsonValue> JsonCodec<QDateTime>::encode(const QDateTime& value)
{
    if (!value.isValid()) {
        return std::nullopt;
    }
    return QJsonValue(secondsSinceReferenceDate(value));
}

std::optional<QDateTime> JsonCodec<QDateTime>::decode(const JsonNode& json)
{
    if (!json.isNumber()) {
        return std::nullopt;
    }
    // A number can be valid JSON and still be no date: 1e15 is past the limit, comes back as an
    // invalid date and is refused below.
    QDateTime date = dateFromSecondsSinceReferenceDate(json.toDouble());
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

std::optional<QByteArray> JsonCodec<QByteArray>::decode(const JsonNode& json)
{
    if (!json.isString()) {
        return std::nullopt;
    }
    // Raw text still holds its escapes. Some writers put "\/" for the slash, a Base64 digit, and
    // the backslash would make the decoder refuse good data, so such text is unescaped into a copy
    // first.
    if (json.hasEscapes()) {
        const QByteArray text = json.utf8();
        return bytesFromBase64(std::string_view(text.constData(), std::size_t(text.size())));
    }
    // Straight from the file's bytes into the record's: artwork is most of a large file.
    return bytesFromBase64(json.rawText());
}

std::optional<QJsonValue> JsonCodec<QUrl>::encode(const QUrl& value)
{
    // urlFromText() refuses empty text, so an empty URL is not written either; otherwise the
    // record could not be read back.
    if (value.isEmpty() || !value.isValid()) {
        return std::nullopt;
    }
    return QJsonValue(urlText(value));
}

std::optional<QUrl> JsonCodec<QUrl>::decode(const JsonNode& json)
{
    if (!json.isString()) {
        return std::nullopt;
    }
    return urlFromText(json.toString());
}

std::optional<QUuid> JsonCodec<QUuid>::decode(const JsonNode& json)
{
    if (!json.isString()) {
        return std::nullopt;
    }
    return json.hasEscapes() ? uuidFromText(json.toString()) : uuidFromText(json.rawText());
}

std::optional<QJsonValue> JsonCodec<QJsonValue>::encode(const QJsonValue& value)
{
    // Undefined is not a JSON value: Qt removes a key that is set to it, so the loss would go
    // unnoticed.
    if (value.isUndefined() || !isFiniteJson(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<QJsonValue> JsonCodec<QJsonObject>::encode(const QJsonObject& value)
{
    // One non-finite number at any depth refuses the whole object, not just that member.
    if (!isFiniteJson(value)) {
        return std::nullopt;
    }
    return QJsonValue(value);
}

std::optional<QJsonObject> JsonCodec<QJsonObject>::decode(const JsonNode& json)
{
    // Without this test a value of another kind would read as an empty object, just like a stored
    // {}.
    if (!json.isObject()) {
        return std::nullopt;
    }
    return json.toQJsonValue().toObject();
}

std::optional<QJsonValue> JsonCodec<QJsonArray>::encode(const QJsonArray& value)
{
    if (!isFiniteJson(value)) {
        return std::nullopt;
    }
    return QJsonValue(value);
}

std::optional<QJsonArray> JsonCodec<QJsonArray>::decode(const JsonNode& json)
{
    if (!json.isArray()) {
        return std::nullopt;
    }
    return json.toQJsonValue().toArray();
}

} // namespace kestovane
