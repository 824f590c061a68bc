#include "platform/foundation/BackgroundPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace kestovane {

void enterBackgroundPriority()
{
    static thread_local bool entered = false;
    // Never the process's first thread, the window's: a job whose future it waits for may be
    // taken back from the pool and run there.
    if (entered || gettid() == getpid()) {
        return;
    }
    entered = true;
    // On Linux the niceness is the thread's own (the PRIO_PROCESS of a thread id), not the
    // process's. Failing leaves the thread where it was, which only costs the window's turns.
    if (threadNiceness(gettid()) < kBackgroundNiceness) {
        setpriority(PRIO_PROCESS, id_t(gettid()), kBackgroundNiceness);
    }
}

int threadNiceness(pid_t threadId)
{
    return getpriority(PRIO_PROCESS, id_t(threadId));
}

} // namespace kestovane
