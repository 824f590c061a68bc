/*
 * Derives the number of parallel analyses from memory and processors; the overload without
 * arguments only reads the machine and passes both values on.
 */
#include "maintenance/AnalysisWorkerCount.h"

#include <QThread>

#include <algorithm>

#include <unistd.h>

namespace kestovane {

namespace {

constexpr std::int64_t kGiB = std::int64_t(1) << 30;
constexpr std::int64_t kMemoryPerWorker = 192 * (std::int64_t(1) << 20);
constexpr int kFewestWorkers = 16;
constexpr int kMostWorkers = 96;
constexpr int kProcessorsForMostWorkers = 24;

std::int64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // When sysconf cannot tell, it returns -1; the 0 given here then leads to the fewest workers.
    return pages > 0 && pageSize > 0 ? std::int64_t(pages) * std::int64_t(pageSize) : 0;
}

} // namespace

int recommendedAnalysisWorkerCount()
{
    return recommendedAnalysisWorkerCount(physicalMemoryBytes(), QThread::idealThreadCount());
}

int recommendedAnalysisWorkerCount(std::int64_t physicalMemoryBytes, int activeProcessorCount)
{
    if (physicalMemoryBytes < 3 * kGiB) {
        return kFewestWorkers;
    }
    // With 8 GiB and 8 processors the limits are 42 and 32, giving 32. From 3 GiB on this limit is
    // at least 16.
    const std::int64_t memoryLimit = physicalMemoryBytes / kMemoryPerWorker;
    const std::int64_t processorLimit = activeProcessorCount >= kProcessorsForMostWorkers
        ? kMostWorkers
        : std::max<std::int64_t>(4 * std::int64_t(activeProcessorCount), kFewestWorkers);
    return int(std::min(memoryLimit, processorLimit));
}

} // namespace kestovane
