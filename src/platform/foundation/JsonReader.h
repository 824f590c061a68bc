#pragma once

#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonRecordStatus.h"
#include "platform/foundation/JsonTree.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace kestovane {

// Reads the JSON object of one record, inside a parsed JsonTree. Keys it is not asked for are ignored. A missing required
// key, or a key of any kind whose value has the wrong JSON kind, marks the reader failed, naming
// the key; a null value counts as absent. After a failure the getters keep answering (with empty
// values) so a decoder can read on and check ok() once at the end.
//
// A record decoder is a function `Record decode(JsonReader&)`:
//   Song song;
//   song.id = reader.required<QUuid>("id");
//   song.intro = reader.optional<double>("introSeconds");
//   return song;
class JsonReader {
public:
    // `path` names this object inside an enclosing record in error texts ("items[2]"). A node that
    // is not an object reads as an object without keys. The node's tree must outlive the reader.
    explicit JsonReader(JsonNode object, QString path = {})
        : m_object(object), m_status(std::move(path))
    {
    }

    // A record held as Qt's JSON object (a drag payload, a test): it is written out and read
    // back through the same parser as a stored file.
    explicit JsonReader(const QJsonObject& object, QString path = {});

    template <typename T>
    T required(const QString& key)
    {
        return read<T>(key, true).value_or(T{});
    }

    template <typename T>
    std::optional<T> optional(const QString& key)
    {
        return read<T>(key, false);
    }

    // An optional key with the value a missing one decodes to: optional<double>("volume", 1.0).
    template <typename T>
    T optional(const QString& key, const std::type_identity_t<T>& fallback)
    {
        return read<T>(key, false).value_or(fallback);
    }

    // Text that must be one of the names; another text fails the record.
    template <typename Names>
    EnumOf<Names> requiredEnum(const QString& key, const Names& names)
    {
        return readEnum(key, names, true).value_or(EnumOf<Names>{});
    }

    template <typename Names>
    std::optional<EnumOf<Names>> optionalEnum(const QString& key, const Names& names)
    {
        return readEnum(key, names, false);
    }

    // A nested record read by `decode(JsonReader&)`; its failure fails this record.
    template <typename Decode>
    auto requiredRecord(const QString& key, Decode&& decode)
    {
        using Record = std::invoke_result_t<Decode&, JsonReader&>;
        return readRecord(key, decode, true).value_or(Record{});
    }

    template <typename Decode>
    auto optionalRecord(const QString& key, Decode&& decode)
    {
        return readRecord(key, decode, false);
    }

    // An array of nested records, all of which must decode.
    template <typename Decode>
    auto requiredRecords(const QString& key, Decode&& decode)
    {
        using Record = std::invoke_result_t<Decode&, JsonReader&>;
        return readRecords(key, decode, true).value_or(QList<Record>{});
    }

    template <typename Decode>
    auto optionalRecords(const QString& key, Decode&& decode)
    {
        return readRecords(key, decode, false);
    }

    // Text read as required<QString> or optional<QString> read it, except that equal texts read
    // while a SharedTextPool is open on this thread share one copy.
    QString requiredSharedText(const QString& key) { return sharedText(key, true).value_or(QString()); }
    std::optional<QString> optionalSharedText(const QString& key) { return sharedText(key, false); }

    // True when the key is there with a value other than null.
    bool has(const QString& key) const;
    // The key's value as it stands in the file, for a decoder with rules of its own; nothing when
    // the key is absent. Changes nothing about the record's state.
    std::optional<JsonNode> member(const QString& key) const;

    // Marks the record failed for a reason of the decoder's own; the first reason is kept.
    void fail(const QString& reason) { m_status.fail(reason); }

    bool ok() const { return m_status.ok(); }
    // Names the first key that failed, e.g. `key "title" is missing`.
    const QString& error() const { return m_status.error(); }

private:
    // The value of the key, or nothing when it is absent (a failure when required).
    std::optional<JsonNode> present(const QString& key, bool required);
    std::optional<QString> sharedText(const QString& key, bool required);

    template <typename T>
    std::optional<T> read(const QString& key, bool required)
    {
        const std::optional<JsonNode> json = present(key, required);
        if (!json) {
            return std::nullopt;
        }
        std::optional<T> value = JsonCodec<T>::decode(*json);
        if (!value) {
            m_status.failKind(key, JsonCodec<T>::kind);
        }
        return value;
    }

    template <typename Names>
    std::optional<EnumOf<Names>> readEnum(const QString& key, const Names& names, bool required)
    {
        const std::optional<QString> text = read<QString>(key, required);
        if (!text) {
            return std::nullopt;
        }
        auto value = enumFromName(names, *text);
        if (!value) {
            m_status.failKey(key, QStringLiteral("has the unknown value \"%1\"").arg(*text));
        }
        return value;
    }

    template <typename Decode>
    auto readRecord(const QString& key, Decode& decode, bool required)
        -> std::optional<std::invoke_result_t<Decode&, JsonReader&>>
    {
        const std::optional<JsonNode> object = present(key, required);
        if (!object) {
            return std::nullopt;
        }
        if (!object->isObject()) {
            m_status.failKind(key, JsonCodec<QJsonObject>::kind);
            return std::nullopt;
        }
        JsonReader child(*object, m_status.childPath(key));
        auto record = decode(child);
        if (!m_status.adoptChild(child.m_status)) {
            return std::nullopt;
        }
        return record;
    }

    template <typename Decode>
    auto readRecords(const QString& key, Decode& decode, bool required)
        -> std::optional<QList<std::invoke_result_t<Decode&, JsonReader&>>>
    {
        const std::optional<JsonNode> array = present(key, required);
        if (!array) {
            return std::nullopt;
        }
        if (!array->isArray()) {
            m_status.failKind(key, JsonCodec<QJsonArray>::kind);
            return std::nullopt;
        }
        QList<std::invoke_result_t<Decode&, JsonReader&>> records;
        records.reserve(array->size());
        for (qsizetype i = 0; i < array->size(); ++i) {
            const QString elementKey = key + u'[' + QString::number(i) + u']';
            const JsonNode element = array->at(i);
            if (!element.isObject()) {
                m_status.failKey(elementKey, QStringLiteral("is not an object"));
                return std::nullopt;
            }
            JsonReader child(element, m_status.childPath(elementKey));
            auto record = decode(child);
            if (!m_status.adoptChild(child.m_status)) {
                return std::nullopt;
            }
            records.push_back(std::move(record));
        }
        return records;
    }

    // Notes which lengths and first bytes the object's keys have, and whether its keys are all
    // plain ASCII written once (then a key is found by its bytes, in the order they were written).
    void indexKeys() const;

    JsonNode m_object;
    // One bit per length and first byte of the object's keys; made on the first lookup. A
    // record's decoder asks for many keys its object does not hold, and the filter answers most
    // of those without comparing keys.
    mutable std::optional<std::uint64_t> m_keyFilter;
    mutable bool m_plainKeys = false;
    mutable qsizetype m_nextKey = 0; // where the next lookup starts, after the last key found
    JsonRecordStatus m_status;
    std::shared_ptr<const JsonTree> m_ownTree; // for a reader made from a QJsonObject
};

// The record, or nothing when the decoder failed (with the reason in `error`).
template <typename Decode>
auto decodeRecord(JsonNode object, Decode&& decode, QString* error = nullptr)
    -> std::optional<std::invoke_result_t<Decode&, JsonReader&>>
{
    JsonReader reader(object);
    auto record = decode(reader);
    if (!reader.ok()) {
        if (error) {
            *error = reader.error();
        }
        return std::nullopt;
    }
    return record;
}

template <typename Decode>
auto decodeRecord(const QJsonObject& object, Decode&& decode, QString* error = nullptr)
    -> std::optional<std::invoke_result_t<Decode&, JsonReader&>>
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(toCompactJson(object));
    return decodeRecord(tree->root(), decode, error);
}

// The record whose JSON object is the whole text; nothing when the text is not a JSON object or
// the decoder failed.
template <typename Decode>
auto decodeRecordText(QByteArray text, Decode&& decode, QString* error = nullptr)
    -> std::optional<std::invoke_result_t<Decode&, JsonReader&>>
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(std::move(text));
    if (!tree->ok() || !tree->root().isObject()) {
        if (error) {
            *error = tree->ok() ? QStringLiteral("the text does not hold a JSON object") : tree->error();
        }
        return std::nullopt;
    }
    return decodeRecord(tree->root(), decode, error);
}

template <typename Record>
struct DecodedRecords {
    QList<Record> records;
    int skipped = 0; // elements that were not objects or failed to decode
    QList<qsizetype> skippedElements; // their positions in the array
    QString firstError;
};

// Decodes a stored list of records: a bad element is skipped and counted, the rest are kept.
// `afterRead`, when given, is called with the position and the element of every record read.
template <typename Decode>
auto decodeRecordList(JsonNode array, Decode&& decode,
    const std::function<void(qsizetype position, const JsonNode& element)>& afterRead = {})
    -> DecodedRecords<std::invoke_result_t<Decode&, JsonReader&>>
{
    DecodedRecords<std::invoke_result_t<Decode&, JsonReader&>> result;
    result.records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const JsonNode element = array.at(i);
        QString error;
        if (!element.isObject()) {
            error = QStringLiteral("element %1 is not an object").arg(i);
        } else if (auto record = decodeRecord(element, decode, &error)) {
            result.records.push_back(std::move(*record));
            if (afterRead) {
                afterRead(i, element);
            }
            continue;
        } else {
            error = QStringLiteral("element %1: %2").arg(i).arg(error);
        }
        if (result.skipped++ == 0) {
            result.firstError = error;
        }
        result.skippedElements.append(i);
    }
    return result;
}

template <typename Decode>
auto decodeRecordList(const QJsonArray& array, Decode&& decode)
    -> DecodedRecords<std::invoke_result_t<Decode&, JsonReader&>>
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(toCompactJson(array));
    return decodeRecordList(tree->root(), decode);
}

} // namespace kestovane
