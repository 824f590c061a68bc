#pragma once

#include "platform/foundation/BackgroundPriority.h"

#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <utility>

class QThreadPool;

namespace kestovane {

// The threads the music library's bulk work runs on: the song cache's read and decode, the
// walks, duplicate bookkeeping, the plans of an import. A pool of their own at background
// priority (kBackgroundNiceness), so that while a large library is read or imported the window's
// thread gets a processor first; the threads a job starts (the cache's decoders) inherit it. The
// application's shared pool stays at normal priority for everything else.
class LibraryWorkers {
public:
    static QThreadPool& pool();

    // Any thread.
    static void start(std::function<void()> job);

    template <typename Work>
    static auto run(Work work)
    {
        return QtConcurrent::run(&pool(), [work = std::move(work)]() mutable {
            enterBackgroundPriority();
            return work();
        });
    }
};

} // namespace kestovane
