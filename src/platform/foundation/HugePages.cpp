/*
 * Passes paging advice to the kernel after shrinking a byte range to the whole pages inside it.
 * The results of madvise are ignored, so a refused request goes unreported.
 */
#include "platform/foundation/HugePages.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace kestovane {

void adviseHugePages(const void* start, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    // The start rounds up and the end down: a buffer from 3 MB to 9 MB gives 4 MB to 8 MB, two
    // huge pages.
    const std::uintptr_t begin = (first + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (first + bytes) & ~(kHugePage - 1);
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
#else
    (void)start;
    (void)bytes;
#endif
}

namespace {

// Gives `advice` for the whole pages inside [start, start + bytes).
void adviseWholePages(const void* start, std::size_t bytes, int advice)
{
    const auto pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t begin = (first + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t end = (first + bytes) & ~(pageSize - 1);
    // A range without a whole page stops here; otherwise the unsigned difference could wrap to a
    // huge length.
    if (end > begin) {
        madvise(reinterpret_cast<void*>(begin), end - begin, advice);
    }
}

} // namespace

void discardPages(const void* start, std::size_t bytes)
{
    // Rounding inwards matters most here, as a partly covered page may hold a neighbour's data.
    adviseWholePages(start, bytes, MADV_DONTNEED);
}

void populatePages(const void* start, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    adviseWholePages(start, bytes, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

} // namespace kestovane
