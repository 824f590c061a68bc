#pragma once

#include "platform/foundation/SerialQueue.h"
#include "maintenance/AnalysisJobGroup.h"
#include "maintenance/ScanCancellation.h"

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace kestovane {

// The coordination both maintenance pools share: it starts the jobs of the first `width` inputs,
// then one more each time a job reports, so at most `width` analyses are in flight however long
// the list. Results are taken one at a time on the main thread, in completion order. When the
// cancellation fires, the jobs still waiting for a worker are withdrawn and no result is taken
// any more; the pool ends once the jobs being decoded have reported. `finish` then runs once,
// after the call that ended the pool has returned. Main thread only.
template <typename Result>
class BoundedScanPool : public std::enable_shared_from_this<BoundedScanPool<Result>> {
public:
    using Group = AnalysisJobGroup<Result>;

    struct Steps {
        qsizetype inputCount = 0;
        int width = 1;
        // Adds the job of input `next` to the group and moves `next` on.
        std::function<void(qsizetype& next, Group& group)> startNext;
        // Each result taken; it may cancel the run.
        std::function<void(Result)> take;
        std::function<void()> finish;
    };

    static void run(Steps steps, std::shared_ptr<ScanCancellation> cancellation)
    {
        auto pool = std::shared_ptr<BoundedScanPool>(new BoundedScanPool(std::move(steps), std::move(cancellation)));
        pool->start();
    }

private:
    BoundedScanPool(Steps steps, std::shared_ptr<ScanCancellation> cancellation)
        : m_steps(std::move(steps)),
          m_cancellation(cancellation ? std::move(cancellation) : std::make_shared<ScanCancellation>()),
          m_group([this](Result result) { take(std::move(result)); })
    {
    }

    void start()
    {
        m_self = this->shared_from_this();
        const qsizetype width = std::min<qsizetype>(std::max(m_steps.width, 1), m_steps.inputCount);
        while (m_next < width) {
            m_steps.startNext(m_next, m_group);
        }
        m_cancellation->whenCancelled([weak = this->weak_from_this()] {
            if (auto pool = weak.lock()) {
                pool->m_group.withdrawWaitingJobs();
                pool->endWhenIdle();
            }
        });
        endWhenIdle();
    }

    void take(Result result)
    {
        if (!m_cancellation->isCancelled()) {
            m_steps.take(std::move(result));
        }
        // The result's own handling may have cancelled the run: then nothing more starts.
        if (!m_cancellation->isCancelled() && m_next < m_steps.inputCount) {
            m_steps.startNext(m_next, m_group);
        }
        endWhenIdle();
    }

    void endWhenIdle()
    {
        const bool inputsLeft = !m_cancellation->isCancelled() && m_next < m_steps.inputCount;
        if (!m_self || m_group.size() > 0 || inputsLeft) {
            return;
        }
        runOnMainThread([self = std::move(m_self)] { self->m_steps.finish(); });
    }

    Steps m_steps;
    std::shared_ptr<ScanCancellation> m_cancellation;
    Group m_group;
    qsizetype m_next = 0;
    // The pool keeps itself until it has ended.
    std::shared_ptr<BoundedScanPool> m_self;
};

} // namespace kestovane
