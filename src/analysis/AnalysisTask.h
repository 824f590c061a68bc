#pragma once

#include "platform/foundation/SerialQueue.h"

#include <QThreadPool>

#include <functional>
#include <memory>
#include <utility>

namespace kestovane {

// The worker threads that decode and scan audio files for analysis. Decoding blocks for as long as
// a file takes, so it never runs on the main thread; each computation runs whole on one worker,
// and its result comes back on the main thread.
QThreadPool& analysisThreadPool();

// Which waiting computation a free worker takes first: the highest priority, then the oldest.
enum class AnalysisPriority { background = 0, utility = 1, userInitiated = 2 };

// Runs `work` on an analysis worker, then `onMainThread` with its result on the main thread's event
// loop. The computation runs to its end even when nobody waits for it any more.
template <typename Result>
void runAnalysisTask(std::function<Result()> work, std::function<void(Result)> onMainThread,
    AnalysisPriority priority = AnalysisPriority::utility)
{
    analysisThreadPool().start(
        [work = std::move(work), onMainThread = std::move(onMainThread)]() mutable {
            auto result = std::make_shared<Result>(work());
            runOnMainThread([onMainThread = std::move(onMainThread), result] { onMainThread(std::move(*result)); });
        },
        int(priority));
}

} // namespace kestovane
