/*
 * Supplies the collation behind sorted lists: a collator kept per thread, and sort keys made with
 * it. A short list is handled on the calling thread; a long one is cut into chunks whose keys are
 * made in parallel and then joined in the original order.
 */
#include "platform/foundation/TextCollation.h"

#include "platform/foundation/ParallelChunks.h"

#include <QLocale>

#include <algorithm>
#include <iterator>
#include <memory>

namespace kestovane {

const QCollator& caseInsensitiveCollator()
{
    // One per thread, so no lock is needed. The returned reference holds until this thread calls
    // again after a change of locale, which replaces the collator.
    thread_local std::unique_ptr<QCollator> collator;
    thread_local QString localeName;
    QLocale locale;
    if (locale.language() == QLocale::C) {
        // The C locale's collation is byte order, which would tell "abba" from "ABBA".
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    if (!collator || localeName != locale.name()) {
        collator = std::make_unique<QCollator>(locale);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        collator->setNumericMode(false);
        localeName = locale.name();
    }
    return *collator;
}

namespace {

// Below this many texts the keys are made on the calling thread: handing out chunks would cost
// more than it saves.
constexpr qsizetype kTextsPerKeyChunk = 4096;

std::vector<QCollatorSortKey> sortKeysOfRange(const QStringList& texts, qsizetype first, qsizetype end)
{
    const QCollator& collator = caseInsensitiveCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(std::size_t(end - first));
    for (qsizetype i = first; i < end; ++i) {
        keys.push_back(collator.sortKey(texts.at(i)));
    }
    return keys;
}

} // namespace

std::vector<QCollatorSortKey> caseInsensitiveSortKeys(const QStringList& texts)
{
    if (texts.size() <= kTextsPerKeyChunk) {
        return sortKeysOfRange(texts, 0, texts.size());
    }
    // Rounds up, so 4097 texts give two chunks, the second with a single text.
    std::vector<std::vector<QCollatorSortKey>> chunks(std::size_t((texts.size() + kTextsPerKeyChunk - 1) / kTextsPerKeyChunk));
    forEachChunkInParallel(texts.size(), kTextsPerKeyChunk, [&](qsizetype first, qsizetype end) {
        // Each chunk fills its own slot, found from its first index (8192 / 4096 is slot 2), so
        // the threads need no lock and the order of finishing does not matter.
        chunks[std::size_t(first / kTextsPerKeyChunk)] = sortKeysOfRange(texts, first, end);
    });
    std::vector<QCollatorSortKey> keys;
    keys.reserve(std::size_t(texts.size()));
    for (std::vector<QCollatorSortKey>& chunk : chunks) {
        std::move(chunk.begin(), chunk.end(), std::back_inserter(keys));
    }
    return keys;
}

} // namespace kestovane
