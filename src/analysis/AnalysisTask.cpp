#include "analysis/AnalysisTask.h"

#include <QThread>

#include <algorithm>

namespace kestovane {

QThreadPool& analysisThreadPool()
{
    // Analyses are disk- and CPU-bound: a few at a time keeps playback's own decoding responsive.
    // At exit the pool lets running computations finish; their results then go nowhere.
    static QThreadPool pool;
    static const bool configured = [] {
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
        return true;
    }();
    (void)configured;
    return pool;
}

} // namespace kestovane
