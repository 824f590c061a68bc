#pragma once

#include <sys/types.h>

namespace kestovane {

// How far below normal the threads of bulk background work run (a niceness): the window's thread
// and the audio come first when they compete for a processor with them, while on a machine busy
// with other work they still get a fair share (a quarter of normal, rather than the near nothing
// of an idle class).
inline constexpr int kBackgroundNiceness = 5;

// Lowers the calling thread to kBackgroundNiceness; threads it starts afterwards inherit it. A
// thread cannot be raised again without privileges, so only threads kept for background work may
// call this, never a shared pool's; on the process's first thread it does nothing. Cheap after the
// first call on a thread.
void enterBackgroundPriority();

// The niceness of one of this process's threads, by its kernel id (gettid()).
int threadNiceness(pid_t threadId);

} // namespace kestovane
