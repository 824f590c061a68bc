#include "library/MetadataCacheFile.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/KeyedRecords.h"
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
    std::optional<KeyedRecords<SongCache>> records = decodeKeyedRecords<SongCache>(bytes, SongCache::decode);
    if (!records) {
        return std::nullopt;
    }
    return MetadataCacheFile{std::move(records->entries), records->skipped, std::move(records->firstError)};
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
