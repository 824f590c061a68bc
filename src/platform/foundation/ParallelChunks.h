#pragma once

#include <QtGlobal>

#include <functional>

class QThreadPool;

namespace kestovane {

// Calls `work(first, end)` for every chunk of `chunkSize` positions in [0, count), spread over
// the calling thread and the helpers the pool can spare, and returns when all chunks are done.
//
// The calling thread takes chunks itself and never waits for a helper that has not started: one
// still queued is taken back from the pool. So it is safe on a pool thread, with a pool whose
// threads are all busy or blocked, and on a single core (where a plain blocking map run from a
// pool thread waits for itself). No pool given: the worker pool. Any thread.
void forEachChunkInParallel(qsizetype count, qsizetype chunkSize, const std::function<void(qsizetype first, qsizetype end)>& work,
    QThreadPool* pool = nullptr);

} // namespace kestovane
