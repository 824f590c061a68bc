/*
 * Holds the parts of keyed JSON reading and writing that do not depend on the record type. On a
 * read, memberPieces() splits the text, decodingHelpers() picks the number of extra threads, and
 * decodeInOrder() shares the chunks among them and the calling thread. Flags guarded by one mutex
 * tell the calling thread when a chunk may be taken.
 */
#include "platform/foundation/KeyedRecords.h"

#include "platform/foundation/SharedTextPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace kestovane::keyed_records_detail {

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

std::vector<MemberPiece> memberPieces(const QByteArray& text, qsizetype pieceBytes)
{
    const std::string_view all(text.constData(), std::size_t(text.size()));
    const std::size_t open = all.find_first_not_of(" \t\n\r");
    const std::size_t close = all.find_last_not_of(" \t\n\r");
    if (open == std::string_view::npos || all[open] != '{' || all[close] != '}' || close == open) {
        return {};
    }
    constexpr std::string_view kBetweenMembers = "},\"";
    std::vector<MemberPiece> pieces;
    auto first = qsizetype(open + 1);
    const auto end = qsizetype(close);
    while (end - first > pieceBytes) {
        // The search starts pieceBytes in, so no piece but the last can be shorter than that. For
        // {"a":{},"b":{}} with pieceBytes 1 the match is at 6, giving [1, 7) and [8, 14) with the
        // comma between them left out.
        const std::size_t cut = all.substr(0, std::size_t(end)).find(kBetweenMembers, std::size_t(first + pieceBytes));
        if (cut == std::string_view::npos) {
            break;
        }
        const auto comma = qsizetype(cut + 1);
        pieces.push_back({first, comma});
        first = comma + 1;
    }
    if (pieces.empty()) {
        return {}; // one piece: the text is read as a whole
    }
    pieces.push_back({first, end});
    return pieces;
}

int decodingHelpers(qsizetype chunks)
{
    constexpr qsizetype kChunksPerHelper = 4;
    constexpr int kMostHelpers = 7;
    // 3 chunks give 0 helpers, so the calling thread decodes alone; 20 chunks on 8 hardware
    // threads give 5, and 100 give 7.
    return int(std::clamp<qsizetype>(std::min<qsizetype>(chunks / kChunksPerHelper, QThread::idealThreadCount() - 1), 0, kMostHelpers));
}

void decodeInOrder(qsizetype chunks, int helpers, const std::function<void(qsizetype)>& decode,
    const std::function<void(qsizetype)>& take)
{
    if (chunks <= 0) {
        return;
    }
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    std::condition_variable decoded;
    std::vector<bool> ready(std::size_t(chunks), false); // guarded by mutex
    const auto decodeNext = [&] {
        const qsizetype chunk = next.fetch_add(1);
        if (chunk >= chunks) {
            return false;
        }
        decode(chunk);
        {
            // Setting the flag under the mutex also makes what decode() wrote visible to the
            // thread that then sees the flag set.
            const std::lock_guard lock(mutex);
            ready[std::size_t(chunk)] = true;
        }
        decoded.notify_one(); // only the calling thread ever waits
        return true;
    };
    const auto isReady = [&](qsizetype chunk) {
        const std::lock_guard lock(mutex);
        return bool(ready[std::size_t(chunk)]);
    };

    std::vector<std::thread> threads;
    threads.reserve(std::size_t(helpers));
    for (int i = 0; i < helpers; ++i) {
        threads.emplace_back([&] {
            const SharedTextPool texts;
            while (decodeNext()) {
            }
        });
    }
    const SharedTextPool texts;
    for (qsizetype chunk = 0; chunk < chunks; ++chunk) {
        while (!isReady(chunk)) {
            if (!decodeNext()) {
                // Every chunk is taken by a thread: wait for this one.
                std::unique_lock lock(mutex);
                // The predicate is tested under the lock before sleeping, so a chunk finished just
                // before this point is not missed.
                decoded.wait(lock, [&] { return bool(ready[std::size_t(chunk)]); });
                break;
            }
        }
        take(chunk);
    }
    // The helpers use this function's locals by reference, so they must end before it returns.
    for (std::thread& thread : threads) {
        thread.join();
    }
}

} // namespace kestovane::keyed_records_detail
