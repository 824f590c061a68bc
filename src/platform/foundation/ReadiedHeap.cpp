#include "platform/foundation/ReadiedHeap.h"

#include "platform/foundation/HugePages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sys/mman.h>

namespace kestovane {

namespace {

// Below the heap's own-mapping threshold (1 MB, fixHeapThresholds): the blocks come from the heap.
constexpr std::size_t kBlockBytes = 512 * 1024;
constexpr std::size_t kLeastBytesWorthIt = 4 * 1024 * 1024;

} // namespace

ReadiedHeap::ReadiedHeap(std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (bytes < kLeastBytesWorthIt) {
        return;
    }
    std::vector<void*> blocks;
    blocks.reserve(bytes / kBlockBytes + 1);
    auto low = std::uintptr_t(-1);
    std::uintptr_t high = 0;
    for (std::size_t taken = 0; taken < bytes; taken += kBlockBytes) {
        void* block = std::malloc(kBlockBytes);
        if (!block) {
            break;
        }
        blocks.push_back(block);
        low = std::min(low, reinterpret_cast<std::uintptr_t>(block));
        high = std::max(high, reinterpret_cast<std::uintptr_t>(block) + kBlockBytes);
    }
    if (blocks.empty()) {
        return;
    }
    // A fresh heap carves them one after another off its top. Where some came from free memory
    // further away, the span between them is left alone: it may be far larger than was asked.
    if (high - low <= 2 * bytes) {
        populatePages(reinterpret_cast<const void*>(low), high - low);
    }
    m_lastBlock = blocks.back();
    blocks.pop_back();
    for (void* block : blocks) {
        std::free(block);
    }
#else
    (void)bytes;
#endif
}

ReadiedHeap::~ReadiedHeap()
{
    std::free(m_lastBlock);
}

} // namespace kestovane
