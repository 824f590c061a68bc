#pragma once

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <QList>
#include <QString>

#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace kestovane {

// A stored record described once: the list of its fields (key, member, whether it must be there,
// what an absent value reads as), walked by one encoder and one decoder on top of JsonWriter and
// JsonReader. A record type declares its list once, as a static, and adds only the rules that
// are its own through `rule`.
//
//   static const RecordFields<Bucket> fields = RecordFields<Bucket>()
//       .required("id", &Bucket::id)
//       .defaulted("iconSymbol", &Bucket::iconSymbol, QStringLiteral("folder.fill"));
//   fields.encode(writer, bucket);   Bucket bucket = fields.decode(reader);
//
// The list is also the record's encoder and decoder for JsonWriter::setRecord(s),
// JsonReader::requiredRecord(s), encodeRecord and decodeRecord: it can be called as either.
// Key order is not the list's business: Qt writes an object's keys sorted. A member may belong
// to a base of the record, so records that share a value type list its fields as their own.
// Each key becomes text once, when the list is built, not on every read or write.
template <typename Record>
class RecordFields {
public:
    using Encode = std::function<void(JsonWriter&, const Record&)>;
    using Decode = std::function<void(JsonReader&, Record&)>;

    // Always written; a missing key or a value of the wrong kind fails the record.
    template <typename T, typename Owner>
    RecordFields&& required(const char* key, T Owner::*member) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member](JsonWriter& writer, const Record& record) { writer.set(key, record.*member); },
            [key = QString::fromLatin1(key), member](JsonReader& reader, Record& record) {
                record.*member = reader.required<T>(key);
            });
    }

    // Written only when present; absent (or null) reads as nothing, a wrong kind fails the record.
    template <typename T, typename Owner>
    RecordFields&& optional(const char* key, std::optional<T> Owner::*member) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member](JsonWriter& writer, const Record& record) {
                writer.setOptional(key, record.*member);
            },
            [key = QString::fromLatin1(key), member](JsonReader& reader, Record& record) {
                record.*member = reader.optional<T>(key);
            });
    }

    template <typename T, typename Owner>
    RecordFields&& optional(const char* key, CompactOptional<T> Owner::*member) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member](JsonWriter& writer, const Record& record) {
                writer.setOptional(key, record.*member);
            },
            [key = QString::fromLatin1(key), member](JsonReader& reader, Record& record) {
                record.*member = reader.optional<T>(key);
            });
    }

    // Text that many records repeat (an artist, an album, a genre), read and written as
    // `required` and `optional` do; equal texts decoded while a SharedTextPool is open share one
    // copy.
    template <typename Owner>
    RecordFields&& requiredShared(const char* key, QString Owner::*member) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member](JsonWriter& writer, const Record& record) { writer.set(key, record.*member); },
            [key = QString::fromLatin1(key), member](JsonReader& reader, Record& record) {
                record.*member = reader.requiredSharedText(key);
            });
    }

    template <typename Owner>
    RecordFields&& optionalShared(const char* key, OptionalText Owner::*member) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member](JsonWriter& writer, const Record& record) {
                writer.setOptional(key, record.*member);
            },
            [key = QString::fromLatin1(key), member](JsonReader& reader, Record& record) {
                record.*member = reader.optionalSharedText(key);
            });
    }

    // A number written only when present; absent, null or too large to be finite reads as
    // nothing (so no non-finite number enters a record), another kind fails the record.
    template <typename Number, typename Owner>
    RecordFields&& optionalFinite(const char* key, Number Owner::*member) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member](JsonWriter& writer, const Record& record) {
                writer.setOptional(key, record.*member);
            },
            [key = QString::fromLatin1(key), member](JsonReader& reader, Record& record) {
                const std::optional<JsonNode> value = reader.member(key);
                if (!value || value->isNull()) {
                    record.*member = std::nullopt;
                } else if (!value->isNumber()) {
                    reader.fail(QStringLiteral("key \"%1\" is not a number").arg(key));
                } else if (const double number = value->toDouble(); std::isfinite(number)) {
                    record.*member = number;
                } else {
                    record.*member = std::nullopt;
                }
            });
    }

    // Always written; absent (or null) reads as `fallback`, a wrong kind fails the record.
    template <typename T, typename Owner>
    RecordFields&& defaulted(const char* key, T Owner::*member, T fallback) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member](JsonWriter& writer, const Record& record) { writer.set(key, record.*member); },
            [key = QString::fromLatin1(key), member, fallback = std::move(fallback)](JsonReader& reader, Record& record) {
                record.*member = reader.optional<T>(key, fallback);
            });
    }

    // Always written; absent (or null) leaves the member as the record type starts it, a wrong
    // kind fails the record.
    template <typename T, typename Owner>
    RecordFields&& defaulted(const char* key, T Owner::*member) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member](JsonWriter& writer, const Record& record) { writer.set(key, record.*member); },
            [key = QString::fromLatin1(key), member](JsonReader& reader, Record& record) {
                if (std::optional<T> value = reader.optional<T>(key)) {
                    record.*member = std::move(*value);
                }
            });
    }

    // Always written; absent (or null) leaves the member as the record type starts it, and a
    // value of the wrong kind reads as absent instead of failing the record.
    template <typename T, typename Owner>
    RecordFields&& lenient(const char* key, T Owner::*member) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member](JsonWriter& writer, const Record& record) { writer.set(key, record.*member); },
            [key = QString::fromLatin1(key), member](JsonReader& reader, Record& record) {
                if (const std::optional<JsonNode> node = reader.member(key)) {
                    if (std::optional<T> value = JsonCodec<T>::decode(*node)) {
                        record.*member = std::move(*value);
                    }
                }
            });
    }

    // An enumeration by its case names; another text fails the record.
    template <typename Names, typename Owner>
    RecordFields&& requiredEnum(const char* key, EnumOf<Names> Owner::*member, const Names& names) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member, &names](JsonWriter& writer, const Record& record) {
                writer.setEnum(key, record.*member, names);
            },
            [key = QString::fromLatin1(key), member, &names](JsonReader& reader, Record& record) {
                record.*member = reader.requiredEnum(key, names);
            });
    }

    // An enumeration always written; absent (or null) leaves the member as the record type starts
    // it, another text fails the record.
    template <typename Names, typename Owner>
    RecordFields&& defaultedEnum(const char* key, EnumOf<Names> Owner::*member, const Names& names) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member, &names](JsonWriter& writer, const Record& record) {
                writer.setEnum(key, record.*member, names);
            },
            [key = QString::fromLatin1(key), member, &names](JsonReader& reader, Record& record) {
                if (auto value = reader.optionalEnum(key, names)) {
                    record.*member = *value;
                }
            });
    }

    template <typename Names, typename Owner>
    RecordFields&& optionalEnum(const char* key, std::optional<EnumOf<Names>> Owner::*member, const Names& names) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member, &names](JsonWriter& writer, const Record& record) {
                writer.setOptionalEnum(key, record.*member, names);
            },
            [key = QString::fromLatin1(key), member, &names](JsonReader& reader, Record& record) {
                record.*member = reader.optionalEnum(key, names);
            });
    }

    // A value stored by its name: `toText` names it, `fromText` gives nothing for a name it does
    // not know, which fails the record (a missing key too).
    template <typename T, typename ToText, typename FromText, typename Owner>
    RecordFields&& named(const char* key, T Owner::*member, ToText toText, FromText fromText) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member, toText](JsonWriter& writer, const Record& record) {
                writer.set(key, toText(record.*member));
            },
            [key = QString::fromLatin1(key), member, fromText](JsonReader& reader, Record& record) {
                const QString text = reader.required<QString>(key);
                if (const std::optional<T> value = fromText(text)) {
                    record.*member = *value;
                } else if (reader.ok()) {
                    reader.fail(QStringLiteral("key \"%1\" has the unknown value \"%2\"").arg(key, text));
                }
            });
    }

    // A nested record, read and written by the nested type's field list; its failure fails this
    // record.
    template <typename Nested, typename Owner>
    RecordFields&& record(const char* key, Nested Owner::*member, const RecordFields<Nested>& nested) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member, &nested](JsonWriter& writer, const Record& record) {
                writer.setRecord(key, record.*member, nested);
            },
            [key = QString::fromLatin1(key), member, &nested](JsonReader& reader, Record& record) {
                record.*member = reader.requiredRecord(key, nested);
            });
    }

    // A nested record read and written by the nested type's static encode and decode.
    template <typename Nested, typename NestedEncode, typename NestedDecode, typename Owner>
    RecordFields&& record(const char* key, Nested Owner::*member, NestedEncode encode, NestedDecode decode) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member, encode](JsonWriter& writer, const Record& record) {
                writer.setRecord(key, record.*member, encode);
            },
            [key = QString::fromLatin1(key), member, decode](JsonReader& reader, Record& record) {
                record.*member = reader.requiredRecord(key, decode);
            });
    }

    // A nested record written only when present, by the nested type's encoder and decoder (its
    // static encode and decode, or its field list passed twice); its failure fails this record.
    template <typename Nested, typename NestedEncode, typename NestedDecode, typename Owner>
    RecordFields&& optionalRecord(const char* key, std::optional<Nested> Owner::*member, NestedEncode encode,
        NestedDecode decode) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member, encode](JsonWriter& writer, const Record& record) {
                writer.setOptionalRecord(key, record.*member, encode);
            },
            [key = QString::fromLatin1(key), member, decode](JsonReader& reader, Record& record) {
                record.*member = reader.optionalRecord(key, decode);
            });
    }

    // A list of nested records, all of which must decode.
    template <typename Nested, typename NestedEncode, typename NestedDecode, typename Owner>
    RecordFields&& records(const char* key, QList<Nested> Owner::*member, NestedEncode encode, NestedDecode decode) &&
    {
        return std::move(*this).add(
            [key = QString::fromLatin1(key), member, encode](JsonWriter& writer, const Record& record) {
                writer.setRecords(key, record.*member, encode);
            },
            [key = QString::fromLatin1(key), member, decode](JsonReader& reader, Record& record) {
                record.*member = reader.requiredRecords(key, decode);
            });
    }

    template <typename Nested, typename Owner>
    RecordFields&& records(const char* key, QList<Nested> Owner::*member, const RecordFields<Nested>& nested) &&
    {
        return std::move(*this).records(key, member, std::cref(nested), std::cref(nested));
    }

    // A rule of the record's own (a clamp, a status worked out from several keys, text that
    // must parse): run in list order with the fields.
    RecordFields&& rule(Encode encode, Decode decode) && { return std::move(*this).add(std::move(encode), std::move(decode)); }

    void encode(JsonWriter& writer, const Record& record) const
    {
        for (const Field& field : m_fields) {
            if (field.encode) {
                field.encode(writer, record);
            }
        }
    }

    void decodeInto(JsonReader& reader, Record& record) const
    {
        for (const Field& field : m_fields) {
            if (field.decode) {
                field.decode(reader, record);
            }
        }
    }

    Record decode(JsonReader& reader) const
    {
        Record record{};
        decodeInto(reader, record);
        return record;
    }

    void operator()(JsonWriter& writer, const Record& record) const { encode(writer, record); }
    Record operator()(JsonReader& reader) const { return decode(reader); }

private:
    struct Field {
        Encode encode;
        Decode decode;
    };

    RecordFields&& add(Encode encode, Decode decode) &&
    {
        m_fields.push_back({std::move(encode), std::move(decode)});
        return std::move(*this);
    }

    QList<Field> m_fields;
};

} // namespace kestovane
