#include "platform/foundation/FreedMemory.h"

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

} // namespace kestovane
