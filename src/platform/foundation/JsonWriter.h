#pragma once

#include "platform/foundation/CompactOptional.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonRecordStatus.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kestovane {

// Builds the JSON object of one record. A value that must not be stored (a non-finite number, an
// invalid date or URL, an enumeration case without a name) is left out and marks the writer
// failed, naming the key, so the record's encoder reports failure instead of producing a file that
// would not load again.
//
// A record encoder is a function `void encode(JsonWriter&, const Record&)`:
//   writer.set("id", song.id).set("title", song.title).setOptional("introSeconds", song.intro);
class JsonWriter {
public:
    JsonWriter() = default;
    // `path` names this object inside an enclosing record in error texts ("items[2]").
    explicit JsonWriter(QString path) : m_status(std::move(path)) {}

    template <typename T>
    JsonWriter& set(const QString& key, const T& value)
    {
        if (auto json = JsonCodec<T>::encode(value)) {
            m_object.insert(key, *json);
        } else {
            m_status.failKind(key, JsonCodec<T>::kind);
        }
        return *this;
    }

    // Text given as a UTF-8 literal.
    JsonWriter& set(const QString& key, const char* text) { return set(key, QString::fromUtf8(text)); }

    // An absent value leaves the key out.
    template <typename T>
    JsonWriter& setOptional(const QString& key, const std::optional<T>& value)
    {
        return value ? set(key, *value) : *this;
    }

    template <typename T>
    JsonWriter& setOptional(const QString& key, const CompactOptional<T>& value)
    {
        return value ? set(key, *value) : *this;
    }

    template <typename Names>
    JsonWriter& setEnum(const QString& key, const EnumOf<Names>& value, const Names& names)
    {
        if (const char* name = enumName(names, value)) {
            m_object.insert(key, QString::fromLatin1(name));
        } else {
            m_status.failKind(key, "a known case");
        }
        return *this;
    }

    template <typename Names>
    JsonWriter& setOptionalEnum(const QString& key, const std::optional<EnumOf<Names>>& value, const Names& names)
    {
        return value ? setEnum(key, *value, names) : *this;
    }

    // A nested record written by `encode(JsonWriter&, const T&)`.
    template <typename T, typename Encode>
    JsonWriter& setRecord(const QString& key, const T& value, Encode&& encode)
    {
        JsonWriter child(m_status.childPath(key));
        encode(child, value);
        if (m_status.adoptChild(child.m_status)) {
            m_object.insert(key, child.m_object);
        }
        return *this;
    }

    template <typename T, typename Encode>
    JsonWriter& setOptionalRecord(const QString& key, const std::optional<T>& value, Encode&& encode)
    {
        return value ? setRecord(key, *value, encode) : *this;
    }

    // An array of nested records; one that cannot be written fails this record.
    template <typename Range, typename Encode>
    JsonWriter& setRecords(const QString& key, const Range& values, Encode&& encode)
    {
        QJsonArray array;
        qsizetype index = 0;
        for (const auto& value : values) {
            JsonWriter child(m_status.childPath(key) + u'[' + QString::number(index++) + u']');
            encode(child, value);
            if (!m_status.adoptChild(child.m_status)) {
                return *this;
            }
            array.append(child.m_object);
        }
        m_object.insert(key, array);
        return *this;
    }

    // Marks the record failed for a reason of the encoder's own; the first reason is kept.
    void fail(const QString& reason) { m_status.fail(reason); }

    bool ok() const { return m_status.ok(); }
    // Names the first key that could not be written, e.g. `key "duration" is not a finite number`.
    const QString& error() const { return m_status.error(); }
    const QJsonObject& object() const { return m_object; }

private:
    JsonRecordStatus m_status;
    QJsonObject m_object;
};

// The object of one record, or nothing when the encoder failed (with the reason in `error`).
template <typename T, typename Encode>
std::optional<QJsonObject> encodeRecord(const T& value, Encode&& encode, QString* error = nullptr)
{
    JsonWriter writer;
    encode(writer, value);
    if (!writer.ok()) {
        if (error) {
            *error = writer.error();
        }
        return std::nullopt;
    }
    return writer.object();
}

struct EncodedRecords {
    QJsonArray array;
    int failed = 0; // records left out because they could not be written
    QString firstError;
};

// Encodes each record of a list; a record that cannot be written is left out and counted, so the
// caller decides whether the list may still be stored.
template <typename Range, typename Encode>
EncodedRecords encodeRecordList(const Range& values, Encode&& encode)
{
    EncodedRecords result;
    for (const auto& value : values) {
        JsonWriter writer;
        encode(writer, value);
        if (writer.ok()) {
            result.array.append(writer.object());
        } else {
            if (result.failed++ == 0) {
                result.firstError = writer.error();
            }
        }
    }
    return result;
}

} // namespace kestovane
