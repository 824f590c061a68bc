#pragma once

#include <cstddef>

namespace kestovane {

// Asks the kernel to back the whole 2 MB pages inside a large buffer with huge pages, so that
// filling it costs one page fault per 2 MB instead of one per 4 KB (the loads of the big stores
// spent a third of their time in page faults). Only advice: where huge pages are off or short,
// nothing changes. Call it before the buffer is first written.
void adviseHugePages(const void* start, std::size_t bytes);

// Gives the whole pages inside [start, start + bytes) of a buffer this process owns back to the
// kernel at once: they stay mapped and read as zeros from then on. For a large buffer whose front
// has been read for the last time while the rest is still being read.
void discardPages(const void* start, std::size_t bytes);

// Has the kernel back the whole pages inside [start, start + bytes) of memory this process owns
// with written pages in one call, instead of one page fault per page as they are first written.
// Only a hint: on a kernel without the call nothing changes.
void populatePages(const void* start, std::size_t bytes);

} // namespace kestovane
