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
    // Records are read straight from the parsed tree: going through a QJsonObject first costs
    // more than the parse itself for a library of tens of thousands of songs.
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    const JsonNode root = tree->root();
    if (!tree->ok() || !root.isObject()) {
        return std::nullopt;
    }
    MetadataCacheFile file;
    const qsizetype count = root.size();
    file.entries.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const JsonNode value = root.valueAt(i);
        QString error;
        if (!value.isObject()) {
            error = QStringLiteral("the entry of \"%1\" is not an object").arg(root.keyAt(i).toString());
        } else if (std::optional<SongCache> record = decodeRecord(value, SongCache::decode, &error)) {
            // A key written twice keeps its last record, as a JSON object does.
            file.entries.emplace(root.keyAt(i).toString(), std::move(*record));
            continue;
        } else {
            error = QStringLiteral("the entry of \"%1\": %2").arg(root.keyAt(i).toString(), error);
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
