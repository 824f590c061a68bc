#pragma once

namespace kestovane {

// Gives the pages that the heap holds free back to the system. Work that makes and drops
// hundreds of thousands of small values (an import of a large library, the save of its song
// cache) leaves them strewn over the heaps of the threads that did it; without this they stay
// counted against the process. Takes a few milliseconds; any thread.
void returnFreedMemoryToSystem();

// Fixes the heap's thresholds for the whole process; called once at start, before other threads.
// Left to itself, the C library raises them to the largest block freed so far (a large library's
// song cache file, tens of megabytes): after that, blocks of that size come from the heaps rather
// than mappings of their own, and freed memory stays with the process unless
// returnFreedMemoryToSystem() runs after it. Fixed, a block of a megabyte or more is a mapping
// of its own, unmapped when freed, and free memory at the top of a heap goes back when freed.
void fixHeapThresholds();

} // namespace kestovane
