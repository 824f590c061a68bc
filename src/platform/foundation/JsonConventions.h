#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include "platform/foundation/JsonTree.h"

#include <cmath>
#include <concepts>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

// How stored records look as JSON: compact UTF-8 text, dates as seconds since
// 2001-01-01 00:00:00 UTC, bytes as Base64, URLs as absolute URL text, UUIDs as canonical
// upper-case text, enumerations by their case names. JsonWriter and JsonReader build on this.
namespace kestovane {

// Unix time of 2001-01-01 00:00:00 UTC, the origin of stored dates.
inline constexpr qint64 kReferenceDateUnixSeconds = 978307200;

// Seconds since 2001-01-01 00:00:00 UTC, to the millisecond. The date must be valid.
double secondsSinceReferenceDate(const QDateTime& date);
// The UTC date `seconds` after 2001-01-01 00:00:00 UTC; an invalid date when the number is not
// finite or lies millions of years away.
QDateTime dateFromSecondsSinceReferenceDate(double seconds);

// "6BA7B810-9DAD-11D1-80B4-00C04FD430C8": upper case, no braces.
QString uuidText(const QUuid& uuid);
// Reads the canonical 36-character form in any letter case; anything else gives nothing.
std::optional<QUuid> uuidFromText(QStringView text);
std::optional<QUuid> uuidFromText(std::string_view utf8);

// Absolute URL text with percent-encoding, "file:///…" for local files.
QString urlText(const QUrl& url);
// Any valid, non-empty URL text.
std::optional<QUrl> urlFromText(const QString& text);

QString base64Text(const QByteArray& bytes);
// Standard Base64 (padding optional); text with other characters gives nothing.
std::optional<QByteArray> bytesFromBase64(const QString& text);

// False when a number anywhere inside is NaN or infinite (Qt would write it as null).
bool isFiniteJson(const QJsonValue& value);

QByteArray toCompactJson(const QJsonObject& object);
QByteArray toCompactJson(const QJsonArray& array);
// Nothing when the bytes are not JSON text or hold another kind of top-level value. Stores read
// through JsonTree and JsonReader instead: these build Qt's values, which costs far more.
std::optional<QJsonObject> parseJsonObject(const QByteArray& bytes);
std::optional<QJsonArray> parseJsonArray(const QByteArray& bytes);

// The JSON form of one value type. `kind` completes the sentence "key "x" is not …" in the
// errors of the writer and the reader. Supported: bool, every integer type, float, double,
// QString, QDateTime, QByteArray, QUrl, QUuid, QJsonValue, QJsonObject, QJsonArray, and QList or
// std::vector of any of these. encode() gives nothing for values that must not be stored (a
// non-finite number, an invalid date or URL); decode() gives nothing for the wrong kind of JSON.
template <typename T>
struct JsonCodec;

template <>
struct JsonCodec<bool> {
    static constexpr const char* kind = "a Boolean";
    static std::optional<QJsonValue> encode(bool value) { return QJsonValue(value); }
    static std::optional<bool> decode(const JsonNode& json);
};

std::optional<qint64> decodeJsonInteger(const JsonNode& json);

template <typename T>
    requires(std::integral<T> && !std::same_as<T, bool>)
struct JsonCodec<T> {
    static constexpr const char* kind = "an integer in range";
    static std::optional<QJsonValue> encode(T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)) {
            if (value > T(std::numeric_limits<qint64>::max())) {
                return std::nullopt;
            }
        }
        return QJsonValue(qint64(value));
    }
    static std::optional<T> decode(const JsonNode& json)
    {
        const std::optional<qint64> wide = decodeJsonInteger(json);
        if (!wide || !std::in_range<T>(*wide)) {
            return std::nullopt;
        }
        return T(*wide);
    }
};

inline std::optional<double> decodeJsonFiniteDouble(const JsonNode& json)
{
    if (!json.isNumber() || !std::isfinite(json.toDouble())) {
        return std::nullopt;
    }
    return json.toDouble();
}

template <std::floating_point T>
struct JsonCodec<T> {
    static constexpr const char* kind = "a finite number";
    static std::optional<QJsonValue> encode(T value)
    {
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
        return QJsonValue(double(value));
    }
    static std::optional<T> decode(const JsonNode& json)
    {
        const std::optional<double> number = decodeJsonFiniteDouble(json);
        if (!number || !std::isfinite(T(*number))) {
            return std::nullopt;
        }
        return T(*number);
    }
};

template <>
struct JsonCodec<QString> {
    static constexpr const char* kind = "text";
    static std::optional<QJsonValue> encode(const QString& value) { return QJsonValue(value); }
    static std::optional<QString> decode(const JsonNode& json);
};

template <>
struct JsonCodec<QDateTime> {
    static constexpr const char* kind = "a date";
    static std::optional<QJsonValue> encode(const QDateTime& value);
    static std::optional<QDateTime> decode(const JsonNode& json);
};

template <>
struct JsonCodec<QByteArray> {
    static constexpr const char* kind = "Base64 data";
    static std::optional<QJsonValue> encode(const QByteArray& value) { return QJsonValue(base64Text(value)); }
    static std::optional<QByteArray> decode(const JsonNode& json);
};

template <>
struct JsonCodec<QUrl> {
    static constexpr const char* kind = "a URL";
    static std::optional<QJsonValue> encode(const QUrl& value);
    static std::optional<QUrl> decode(const JsonNode& json);
};

template <>
struct JsonCodec<QUuid> {
    static constexpr const char* kind = "a UUID";
    static std::optional<QJsonValue> encode(const QUuid& value) { return QJsonValue(uuidText(value)); }
    static std::optional<QUuid> decode(const JsonNode& json);
};

template <>
struct JsonCodec<QJsonValue> {
    static constexpr const char* kind = "finite JSON";
    static std::optional<QJsonValue> encode(const QJsonValue& value);
    static std::optional<QJsonValue> decode(const JsonNode& json) { return json.toQJsonValue(); }
};

template <>
struct JsonCodec<QJsonObject> {
    static constexpr const char* kind = "an object";
    static std::optional<QJsonValue> encode(const QJsonObject& value);
    static std::optional<QJsonObject> decode(const JsonNode& json);
};

template <>
struct JsonCodec<QJsonArray> {
    static constexpr const char* kind = "an array";
    static std::optional<QJsonValue> encode(const QJsonArray& value);
    static std::optional<QJsonArray> decode(const JsonNode& json);
};

namespace detail {
template <typename List>
std::optional<QJsonValue> encodeJsonList(const List& values)
{
    QJsonArray array;
    for (const auto& value : values) {
        auto json = JsonCodec<typename List::value_type>::encode(value);
        if (!json) {
            return std::nullopt;
        }
        array.append(*json);
    }
    return QJsonValue(array);
}

template <typename List>
std::optional<List> decodeJsonList(const JsonNode& json)
{
    if (!json.isArray()) {
        return std::nullopt;
    }
    List values;
    values.reserve(json.size());
    for (const JsonNode element : json.elements()) {
        auto value = JsonCodec<typename List::value_type>::decode(element);
        if (!value) {
            return std::nullopt;
        }
        values.push_back(std::move(*value));
    }
    return values;
}
} // namespace detail

template <typename T>
struct JsonCodec<QList<T>> {
    static constexpr const char* kind = "a list of the expected values";
    static std::optional<QJsonValue> encode(const QList<T>& values) { return detail::encodeJsonList(values); }
    static std::optional<QList<T>> decode(const JsonNode& json) { return detail::decodeJsonList<QList<T>>(json); }
};

template <typename T>
struct JsonCodec<std::vector<T>> {
    static constexpr const char* kind = "a list of the expected values";
    static std::optional<QJsonValue> encode(const std::vector<T>& values) { return detail::encodeJsonList(values); }
    static std::optional<std::vector<T>> decode(const JsonNode& json)
    {
        return detail::decodeJsonList<std::vector<T>>(json);
    }
};

// The stored names of an enumeration's cases: any range of std::pair<Enum, const char*>, e.g.
//   constexpr std::array<std::pair<ItemStatus, const char*>, 3> kStatusNames{{
//       {ItemStatus::Queued, "queued"}, {ItemStatus::Playing, "playing"}, {ItemStatus::Played, "played"}}};
template <typename Names>
using EnumOf = std::remove_cvref_t<decltype(std::begin(std::declval<const Names&>())->first)>;

template <typename Names>
const char* enumName(const Names& names, EnumOf<Names> value)
{
    for (const auto& [candidate, name] : names) {
        if (candidate == value) {
            return name;
        }
    }
    return nullptr;
}

// Exact, case-sensitive match.
template <typename Names>
std::optional<EnumOf<Names>> enumFromName(const Names& names, QStringView text)
{
    for (const auto& [value, name] : names) {
        if (text == QLatin1String(name)) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace kestovane
