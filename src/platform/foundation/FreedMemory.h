#pragma once

namespace kestovane {

// Gives the pages that the heap holds free back to the system. Work that makes and drops
// hundreds of thousands of small values (an import of a large library, the save of its song
// cache) leaves them strewn over the heaps of the threads that did it; without this they stay
// counted against the process. Takes a few milliseconds; any thread.
void returnFreedMemoryToSystem();

} // namespace kestovane
