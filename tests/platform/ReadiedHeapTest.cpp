#include "platform/foundation/FreedMemory.h"
#include "platform/foundation/ReadiedHeap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>

namespace kestovane {
namespace {

long pageFaultsOfThisThread()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

bool kernelPopulatesOnRequest()
{
#ifdef MADV_POPULATE_WRITE
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        return false;
    }
    const bool populated = madvise(page, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(page, 4096);
    return populated;
#else
    return false;
#endif
}

// What a large table built after it costs in page faults on the thread that builds it: the nodes
// are allocated a span's worth at a time and every page of them written, as a hash table's are.
long faultsOfATableBuiltIn(std::size_t readiedBytes)
{
    constexpr std::size_t kSpanBytes = 24 * 1024;
    constexpr std::size_t kSpans = 1000; // 24 MB in all
    long faults = 0;
    // On a thread of its own, so that the faults counted are the builder's alone.
    std::thread builder([&] {
        const ReadiedHeap readied(readiedBytes);
        const long before = pageFaultsOfThisThread();
        std::vector<char*> spans;
        spans.reserve(kSpans);
        for (std::size_t i = 0; i < kSpans; ++i) {
            spans.push_back(static_cast<char*>(std::malloc(kSpanBytes)));
            std::memset(spans.back(), 1, kSpanBytes);
        }
        faults = pageFaultsOfThisThread() - before;
        for (char* span : spans) {
            std::free(span);
        }
    });
    builder.join();
    return faults;
}

TEST(ReadiedHeapTest, ATableBuiltInAReadiedHeapFindsItsPagesThere)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "relies on how the GNU C library keeps freed blocks in its heaps";
#endif
    if (!kernelPopulatesOnRequest()) {
        GTEST_SKIP() << "the kernel does not populate pages on request";
    }
    fixHeapThresholds(); // as the application does
    constexpr long kPagesWritten = 24L * 1024 * 1000 / 4096;
    EXPECT_LT(faultsOfATableBuiltIn(32 * 1024 * 1024), kPagesWritten / 4);
}

} // namespace
} // namespace kestovane
