#pragma once

#include <sys/types.h>

namespace kestovane {

// How far below normal the threads of bulk background work run (a niceness): when they compete
// with the window's thread for a processor, it comes first. Mild on purpose: on a machine busy
// with other work in the same session, a niceness of 5 left the import about half the processor
// and doubled its time, while 2 kept it as fast as at normal priority.
inline constexpr int kBackgroundNiceness = 2;

// Lowers the calling thread to kBackgroundNiceness; threads it starts afterwards inherit it. A
// thread cannot be raised again without privileges, so only threads kept for background work may
// call this, never a shared pool's; on the process's first thread it does nothing. Cheap after the
// first call on a thread.
void enterBackgroundPriority();

// The niceness of one of this process's threads, by its kernel id (gettid()).
int threadNiceness(pid_t threadId);

} // namespace kestovane
