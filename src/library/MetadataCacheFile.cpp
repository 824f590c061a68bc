#include "library/MetadataCacheFile.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <QJsonDocument>

namespace kestovane {

namespace {

void appendJsonString(QByteArray& out, const QString& text)
{
    out.append('"');
    for (char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\').append(c);
        } else if (byte < 0x20) {
            out.append("\\u00").append(QByteArray::number(byte, 16).rightJustified(2, '0'));
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

} // namespace

std::optional<MetadataCacheFile> MetadataCacheFile::decode(const QByteArray& bytes)
{
    const std::optional<QJsonObject> object = parseJsonObject(bytes);
    if (!object) {
        return std::nullopt;
    }
    MetadataCacheFile file;
    file.entries.reserve(object->size());
    for (auto member = object->constBegin(); member != object->constEnd(); ++member) {
        QString error;
        if (!member.value().isObject()) {
            error = QStringLiteral("the entry of \"%1\" is not an object").arg(member.key());
        } else if (std::optional<SongCache> record = decodeRecord(member.value().toObject(), SongCache::decode, &error)) {
            file.entries.insert(member.key(), std::move(*record));
            continue;
        } else {
            error = QStringLiteral("the entry of \"%1\": %2").arg(member.key(), error);
        }
        if (file.skipped++ == 0) {
            file.firstError = error;
        }
    }
    return file;
}

QByteArray MetadataCacheFile::encode(const QHash<QString, SongCache>& entries, int* failed)
{
    QByteArray out;
    out.reserve(entries.size() * 256);
    out.append('{');
    int failures = 0;
    bool first = true;
    for (auto entry = entries.constBegin(); entry != entries.constEnd(); ++entry) {
        std::optional<QJsonObject> object = encodeRecord(entry.value(), SongCache::encode);
        if (!object) {
            ++failures;
            continue;
        }
        if (!first) {
            out.append(',');
        }
        first = false;
        appendJsonString(out, entry.key());
        out.append(':').append(QJsonDocument(*object).toJson(QJsonDocument::Compact));
    }
    out.append('}');
    if (failed) {
        *failed = failures;
    }
    return out;
}

} // namespace kestovane
