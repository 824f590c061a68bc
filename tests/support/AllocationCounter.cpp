/*
 * Replaces the global operator new and delete with malloc-based ones that count the allocations of
 * marked threads. Each form of operator new ends in allocate() or allocateAligned(), which count
 * before they ask for memory, so a failed request counts too; direct malloc calls and releases do
 * not. A thread-local depth, changed by AudioThreadMark, decides whether a call counts, while the
 * total is one number for the whole process and is never reset, so tests compare two readings.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialized, so allocations made while other globals are still being constructed find
// it ready.
std::atomic<std::uint64_t> g_audioThreadAllocations{0};
// Plain thread-local data: reading it allocates nothing, so operator new may look at it.
thread_local int t_audioThreadMarks = 0;

void countAllocation() noexcept
{
    if (t_audioThreadMarks > 0) {
        g_audioThreadAllocations.fetch_add(1, std::memory_order_relaxed);
    }
}

void* allocate(std::size_t size) noexcept
{
    countAllocation();
    // malloc(0) may return null, which callers would take for a failure, so an empty request asks
    // for one byte.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    countAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64 =
    // 128. A size of 0 stays 0 here and gets one whole alignment unit below.
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

void* allocateOrThrow(std::size_t size)
{
    if (void* memory = allocate(size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    if (void* memory = allocateAligned(size, alignment)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

namespace kestovane::test {

std::uint64_t audioThreadAllocationCount()
{
    // Relaxed order gives no ordering with other data: to see everything another thread allocated,
    // a test must first synchronize with it, for example by joining it.
    return g_audioThreadAllocations.load(std::memory_order_relaxed);
}

AudioThreadMark::AudioThreadMark()
{
    // The depth belongs to the current thread, so a mark must be destroyed on the thread that made
    // it. When the inner of two marks ends, the depth is still 1 and counting goes on.
    ++t_audioThreadMarks;
}

AudioThreadMark::~AudioThreadMark()
{
    --t_audioThreadMarks;
}

} // namespace kestovane::test

// Every form of the global allocation functions, so allocation and release always pair up.
void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

// free() takes memory from both malloc and aligned_alloc, so each form can ignore the size and
// alignment it is given.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
