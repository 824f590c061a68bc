#pragma once

#include <cstddef>

namespace kestovane {

// Readies about `bytes` of the calling thread's heap before a large table is built in it. Each
// fresh 4 KB page costs a page fault on first write, and a table of tens of megabytes built by one
// thread spends most of its time in them. The memory is taken from the heap in blocks the
// allocator keeps there, its pages are populated by the kernel in one call, and the blocks go back
// to the heap, where the table's allocations find them. The last block is kept until this is
// destroyed, so that the heap does not give the others back to the system meanwhile.
//
// Only a hint: below a few megabytes, on a kernel without the call, or where the allocator places
// the table elsewhere, it changes nothing but the time it took.
class ReadiedHeap {
public:
    explicit ReadiedHeap(std::size_t bytes);
    ~ReadiedHeap();
    ReadiedHeap(const ReadiedHeap&) = delete;
    ReadiedHeap& operator=(const ReadiedHeap&) = delete;

private:
    void* m_lastBlock = nullptr;
};

} // namespace kestovane
