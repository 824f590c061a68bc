#include "platform/foundation/KeyedRecords.h"

#include "platform/foundation/SharedTextPool.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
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

void decodeInOrder(qsizetype chunks, int helpers, const std::function<void(qsizetype)>& decode,
    const std::function<void(qsizetype)>& take, const std::function<void()>& allDecoded)
{
    if (chunks <= 0) {
        allDecoded();
        return;
    }
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> decodedCount{0};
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
            const std::lock_guard lock(mutex);
            ready[std::size_t(chunk)] = true;
        }
        decoded.notify_one(); // only the calling thread ever waits
        if (decodedCount.fetch_add(1) + 1 == chunks) {
            allDecoded();
        }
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
                decoded.wait(lock, [&] { return bool(ready[std::size_t(chunk)]); });
                break;
            }
        }
        take(chunk);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

} // namespace kestovane::keyed_records_detail
