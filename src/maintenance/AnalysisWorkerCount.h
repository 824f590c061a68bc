#pragma once

#include <cstdint>

namespace kestovane {

// How many files library maintenance and the first-run silence scan analyse at once: 16 below
// 3 GiB of memory, else the smaller of one per 192 MiB of memory and four per processor (at least
// 16; 96 from 24 processors on). Always 16 to 96. Reads the machine each time; any thread.
int recommendedAnalysisWorkerCount();
// The same rule for a given memory size and processor count.
int recommendedAnalysisWorkerCount(std::int64_t physicalMemoryBytes, int activeProcessorCount);

} // namespace kestovane
