#pragma once

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonTree.h"
#include "platform/foundation/JsonWriter.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kestovane {

// A stored file that is one JSON object whose member names are free keys (file paths, ids) and
// whose values are records of one type: the records with their keys, and what could not be read.
template <typename Record>
struct KeyedRecords {
    QHash<QString, Record> entries;
    // The keys of the readable records in the file's order.
    QStringList order;
    int skipped = 0; // members that were not readable records
    QString firstError;
};

namespace keyed_records_detail {

template <typename Record>
struct Chunk {
    struct Member {
        QString key;
        std::optional<Record> record;
        QString error;
    };
    std::vector<Member> members;
};

template <typename Record, typename Decode>
void decodeChunk(const JsonNode& root, qsizetype begin, qsizetype end, const Decode& decode, Chunk<Record>& chunk)
{
    chunk.members.reserve(std::size_t(end - begin));
    for (qsizetype i = begin; i < end; ++i) {
        typename Chunk<Record>::Member member{root.keyAt(i).toString(), std::nullopt, QString()};
        const JsonNode value = root.valueAt(i);
        if (!value.isObject()) {
            member.error = QStringLiteral("the entry of \"%1\" is not an object").arg(member.key);
        } else {
            QString error;
            member.record = decodeRecord(value, decode, &error);
            if (!member.record) {
                member.error = QStringLiteral("the entry of \"%1\": %2").arg(member.key, error);
            }
        }
        chunk.members.push_back(std::move(member));
    }
}

// Appends `text` as a JSON string (quotes, backslashes and control characters escaped).
void appendJsonString(QByteArray& out, const QString& text);

// Runs `decode(chunk)` for the chunks 0 .. chunks - 1 on `helpers` threads of its own and on the
// calling thread, and `take(chunk)` on the calling thread in chunk order, each as soon as that
// chunk is decoded: the calling thread fills the table while the others decode the chunks after
// it, and decodes one itself whenever the next to take is not ready. Each thread decodes with a
// SharedTextPool of its own open. `allDecoded()` runs once, on the thread that decoded the last
// chunk, while the calling thread may still take chunks (at once when there are none). Returns
// when every chunk is taken and `allDecoded()` has returned.
void decodeInOrder(qsizetype chunks, int helpers, const std::function<void(qsizetype)>& decode,
    const std::function<void(qsizetype)>& take, const std::function<void()>& allDecoded);

struct NoChunkSeer {
    void begin(qsizetype) {}
    template <typename Members>
    void chunk(qsizetype, const Members&)
    {
    }
    void allChunksSeen() {}
};

} // namespace keyed_records_detail

// Nothing when the bytes are not one JSON object; a member that is not a readable record is
// skipped and counted. A key written twice keeps its last record, as a JSON object does.
// Records are read straight from the parsed tree. A large file's members are decoded a chunk at
// a time on a few threads (the tree is only read) while the calling thread puts the decoded
// chunks in order into the table, so filling the table costs no time of its own.
//
// `seer` sees each chunk of members on the thread that decoded it, before its records go into the
// table: `seer.begin(chunkCount)` once, then `seer.chunk(index, members)` (each member's `key` and,
// when it is a readable record, its `record`) from several threads at once, then
// `seer.allChunksSeen()` once, on the thread that saw the last chunk, while the calling thread may
// still be filling the table.
template <typename Record, typename Decode, typename Seer = keyed_records_detail::NoChunkSeer>
std::optional<KeyedRecords<Record>> decodeKeyedRecords(const QByteArray& bytes, const Decode& decode, Seer&& seer = {})
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    const JsonNode root = tree->root();
    if (!tree->ok() || !root.isObject()) {
        return std::nullopt;
    }
    constexpr qsizetype kMembersPerChunk = 1024;
    constexpr qsizetype kMembersPerHelper = 4096;
    constexpr int kMostHelpers = 4;
    const qsizetype count = root.size();
    const qsizetype chunkCount = (count + kMembersPerChunk - 1) / kMembersPerChunk;
    const int helpers = int(std::clamp<qsizetype>(
        std::min<qsizetype>(count / kMembersPerHelper, QThread::idealThreadCount() - 1), 0, kMostHelpers));

    KeyedRecords<Record> file;
    file.entries.reserve(count);
    file.order.reserve(count);
    std::vector<keyed_records_detail::Chunk<Record>> chunks(static_cast<std::size_t>(chunkCount));
    seer.begin(chunkCount);
    keyed_records_detail::decodeInOrder(
        chunkCount, helpers,
        [&](qsizetype chunk) {
            keyed_records_detail::decodeChunk(root, chunk * kMembersPerChunk,
                std::min(count, (chunk + 1) * kMembersPerChunk), decode, chunks[std::size_t(chunk)]);
            seer.chunk(chunk, chunks[std::size_t(chunk)].members);
        },
        [&](qsizetype chunk) {
            for (auto& member : chunks[std::size_t(chunk)].members) {
                if (member.record) {
                    file.order.append(member.key);
                    file.entries.emplace(std::move(member.key), std::move(*member.record));
                } else if (file.skipped++ == 0) {
                    file.firstError = std::move(member.error);
                }
            }
            chunks[std::size_t(chunk)].members = {};
        },
        [&] { seer.allChunksSeen(); });
    return file;
}

// Compact JSON, the members in the order of `keys` (keys of `entries`, each once), each record as
// its encoder writes it. A record that cannot be written is left out and counted in `failed`.
template <typename Record, typename Encode>
QByteArray encodeKeyedRecordsInOrder(const QHash<QString, Record>& entries, const QStringList& keys, const Encode& encode,
    int* failed = nullptr)
{
    QByteArray out;
    out.reserve(entries.size() * 256);
    out.append('{');
    int failures = 0;
    bool first = true;
    for (const QString& key : keys) {
        const auto entry = entries.constFind(key);
        if (entry == entries.constEnd()) {
            continue;
        }
        std::optional<QJsonObject> object = encodeRecord(entry.value(), encode);
        if (!object) {
            ++failures;
            continue;
        }
        if (!first) {
            out.append(',');
        }
        first = false;
        keyed_records_detail::appendJsonString(out, entry.key());
        out.append(':').append(QJsonDocument(*object).toJson(QJsonDocument::Compact));
    }
    out.append('}');
    if (failed) {
        *failed = failures;
    }
    return out;
}

// The same in the table's order.
template <typename Record, typename Encode>
QByteArray encodeKeyedRecords(const QHash<QString, Record>& entries, const Encode& encode, int* failed = nullptr)
{
    return encodeKeyedRecordsInOrder(entries, entries.keys(), encode, failed);
}

} // namespace kestovane
