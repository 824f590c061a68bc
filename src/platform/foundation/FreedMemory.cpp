#include "platform/foundation/FreedMemory.h"

// Any C library header says which C library this is (__GLIBC__); without one the check below
// would always fail and the function would do nothing.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kestovane {

void returnFreedMemoryToSystem()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void fixHeapThresholds()
{
#ifdef __GLIBC__
    constexpr int kOwnMappingFrom = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
#endif
}

} // namespace kestovane
