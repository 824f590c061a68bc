#pragma once

#include "platform/foundation/ParallelChunks.h"

#include <QThread>

#include <algorithm>
#include <vector>

namespace kestovane {

// Sorts `items` stably by `less`, as std::stable_sort does: a long list in runs sorted side by side
// (forEachChunkInParallel), then merged pairwise, each merge keeping the left run's element first
// on a tie. A short list is sorted on the calling thread. Any thread; `less` must be safe to call
// from several threads at once.
template <typename T, typename Less>
void parallelStableSort(std::vector<T>& items, Less less, qsizetype smallestRun = 4096)
{
    const auto count = qsizetype(items.size());
    if (count <= 2 * smallestRun) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    const qsizetype threads = std::max(1, QThread::idealThreadCount());
    const qsizetype run = std::max(smallestRun, (count + threads - 1) / threads);
    forEachChunkInParallel(count, run, [&](qsizetype first, qsizetype end) {
        std::stable_sort(items.begin() + first, items.begin() + end, less);
    });
    std::vector<T> merged(items.size());
    for (qsizetype width = run; width < count; width *= 2) {
        const qsizetype pairs = (count + 2 * width - 1) / (2 * width);
        forEachChunkInParallel(pairs, 1, [&](qsizetype pair, qsizetype) {
            const qsizetype first = pair * 2 * width;
            const qsizetype middle = std::min(first + width, count);
            const qsizetype end = std::min(first + 2 * width, count);
            std::merge(items.begin() + first, items.begin() + middle, items.begin() + middle, items.begin() + end,
                merged.begin() + first, less);
        });
        items.swap(merged);
    }
}

} // namespace kestovane
