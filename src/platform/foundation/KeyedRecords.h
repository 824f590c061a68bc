#pragma once

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonTree.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/ReadiedHeap.h"

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <atomic>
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
// SharedTextPool of its own open. Returns when every chunk is taken.
void decodeInOrder(qsizetype chunks, int helpers, const std::function<void(qsizetype)>& decode,
    const std::function<void(qsizetype)>& take);

struct NoChunkSeer {
    void begin(qsizetype) {}
    template <typename Members>
    void chunk(qsizetype, const Members&)
    {
    }
};

inline constexpr qsizetype kMembersPerChunk = 1024;

// Where the text of one JSON object may be cut into pieces of about `pieceBytes` bytes between its
// members: after each piece's bytes, at the next `},"`, which is how a compact file ends one
// record and starts the next member. Each piece is [first, end) of the text, the object's braces
// left out. None when there is no such place, or when the text does not start with `{` and end
// with `}` (white space aside): the text is then read as a whole.
//
// The cuts are a guess: a string or a record may hold the same bytes. Wherever a cut falls inside
// one, the text up to it does not end between two members, so the piece before it is not JSON
// once given its braces; pieces that all parse are the object's members.
struct MemberPiece {
    qsizetype first = 0;
    qsizetype end = 0;
};
std::vector<MemberPiece> memberPieces(const QByteArray& text, qsizetype pieceBytes);

// What a table of `members` records takes on the heap: its nodes with the room its buckets leave
// free and the copies made as they grow.
template <typename Record>
std::size_t tableBytes(qsizetype members)
{
    return std::size_t(members) * (sizeof(QString) + sizeof(Record)) * 8 / 5;
}

// Decodes the chunks 0 .. chunkCount - 1 with `decodeOne(chunk, members)` on a few threads and
// puts their members, in chunk order, into the table. With no `expectedMembers`, the table makes
// room for the first chunk's members times the chunks.
template <typename Record, typename DecodeOne, typename Seer>
KeyedRecords<Record> decodeChunks(qsizetype chunkCount, int helpers, std::optional<qsizetype> expectedMembers,
    const DecodeOne& decodeOne, Seer& seer)
{
    KeyedRecords<Record> file;
    // The table's nodes are allocated on this thread as it fills it, the one part of the read no
    // other thread can share; a large table's fresh pages are readied first.
    std::optional<ReadiedHeap> readied;
    const auto makeRoom = [&file, &readied](qsizetype members) {
        readied.emplace(tableBytes<Record>(members));
        file.entries.reserve(members);
        file.order.reserve(members);
    };
    if (expectedMembers) {
        makeRoom(*expectedMembers);
    }
    std::vector<Chunk<Record>> chunks(static_cast<std::size_t>(chunkCount));
    seer.begin(chunkCount);
    decodeInOrder(
        chunkCount, helpers,
        [&](qsizetype chunk) {
            decodeOne(chunk, chunks[std::size_t(chunk)]);
            seer.chunk(chunk, chunks[std::size_t(chunk)].members);
        },
        [&](qsizetype chunk) {
            if (chunk == 0 && !expectedMembers) {
                makeRoom(qsizetype(chunks.front().members.size()) * chunkCount);
            }
            for (auto& member : chunks[std::size_t(chunk)].members) {
                if (member.record) {
                    file.order.append(member.key);
                    file.entries.emplace(std::move(member.key), std::move(*member.record));
                } else if (file.skipped++ == 0) {
                    file.firstError = std::move(member.error);
                }
            }
            chunks[std::size_t(chunk)].members = {};
        });
    readied.reset();
    return file;
}

int decodingHelpers(qsizetype chunks);

// The object read as one tree: its members decoded a chunk at a time on a few threads.
template <typename Record, typename Decode, typename Seer>
std::optional<KeyedRecords<Record>> decodeKeyedRecordsAsOneTree(const QByteArray& bytes, const Decode& decode, Seer& seer)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    const JsonNode root = tree->root();
    if (!tree->ok() || !root.isObject()) {
        return std::nullopt;
    }
    const qsizetype count = root.size();
    const qsizetype chunks = (count + kMembersPerChunk - 1) / kMembersPerChunk;
    return decodeChunks<Record>(chunks, decodingHelpers(chunks), count,
        [&](qsizetype chunk, Chunk<Record>& members) {
            decodeChunk(root, chunk * kMembersPerChunk, std::min(count, (chunk + 1) * kMembersPerChunk), decode, members);
        },
        seer);
}

// The object cut into pieces of about `pieceBytes` (memberPieces), each parsed and decoded on its
// own; read as one tree when a piece is not JSON.
template <typename Record, typename Decode, typename Seer>
std::optional<KeyedRecords<Record>> decodeKeyedRecordsInPieces(const QByteArray& bytes, qsizetype pieceBytes,
    const Decode& decode, Seer& seer)
{
    const std::vector<MemberPiece> pieces = memberPieces(bytes, pieceBytes);
    if (pieces.empty()) {
        return decodeKeyedRecordsAsOneTree<Record>(bytes, decode, seer);
    }
    const qsizetype chunks = qsizetype(pieces.size());
    std::atomic<bool> pieceUnreadable{false};
    KeyedRecords<Record> file = decodeChunks<Record>(chunks, decodingHelpers(chunks), std::nullopt,
        [&](qsizetype index, Chunk<Record>& chunk) {
            const MemberPiece& piece = pieces[std::size_t(index)];
            QByteArray text;
            text.reserve(piece.end - piece.first + 2);
            text.append('{').append(bytes.constData() + piece.first, piece.end - piece.first).append('}');
            const std::shared_ptr<const JsonTree> tree = JsonTree::parse(std::move(text));
            const JsonNode root = tree->root();
            if (!tree->ok() || !root.isObject()) {
                pieceUnreadable = true;
                return;
            }
            decodeChunk(root, 0, root.size(), decode, chunk);
        },
        seer);
    if (pieceUnreadable) {
        return decodeKeyedRecordsAsOneTree<Record>(bytes, decode, seer);
    }
    return file;
}

inline constexpr qsizetype kPieceBytes = 192 * 1024;

} // namespace keyed_records_detail

// Nothing when the bytes are not one JSON object; a member that is not a readable record is
// skipped and counted. A key written twice keeps its last record, as a JSON object does.
// A large file is cut between its members into pieces that are parsed and decoded on a few threads
// at once, while the calling thread puts the decoded pieces in order into the table: the parse is
// no longer one thread's work before any record can be decoded. When a piece is not JSON the whole
// text is read again as one tree, which reads or refuses it as a small file is.
//
// `seer` sees each chunk of members on the thread that decoded it, before its records go into the
// table: `seer.begin(chunkCount)`, then `seer.chunk(index, members)` (each member's `key` and, when
// it is a readable record, its `record`) from several threads at once. When a piece is not JSON
// the seer is begun again, for the chunks of the whole tree.
template <typename Record, typename Decode, typename Seer = keyed_records_detail::NoChunkSeer>
std::optional<KeyedRecords<Record>> decodeKeyedRecords(const QByteArray& bytes, const Decode& decode, Seer&& seer = {})
{
    return keyed_records_detail::decodeKeyedRecordsInPieces<Record>(bytes, keyed_records_detail::kPieceBytes, decode, seer);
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
