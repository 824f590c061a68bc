#pragma once

#include "maintenance/AnalysisJob.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace kestovane {

// The jobs a maintenance pool has running: it hands each result to the pool as the job reports it
// (in completion order) and can withdraw every job still waiting for a worker. Main thread only.
template <typename Result>
class AnalysisJobGroup {
public:
    using Finished = std::function<void(Result)>;
    // Starts one job that reports through the given callback, after it has returned.
    using Job = std::function<std::unique_ptr<AnalysisJob>(Finished)>;

    explicit AnalysisJobGroup(std::function<void(Result)> onResult) : m_onResult(std::move(onResult)) {}
    ~AnalysisJobGroup() { *m_alive = false; }

    AnalysisJobGroup(const AnalysisJobGroup&) = delete;
    AnalysisJobGroup& operator=(const AnalysisJobGroup&) = delete;

    void add(const Job& job)
    {
        const std::uint64_t id = ++m_lastId;
        m_jobs.emplace(id, job([this, id, alive = m_alive](Result result) {
            if (!*alive || m_jobs.erase(id) == 0) {
                return;
            }
            m_onResult(std::move(result));
        }));
    }

    // The jobs that are still to report afterwards are those being decoded now.
    void withdrawWaitingJobs()
    {
        for (auto job = m_jobs.begin(); job != m_jobs.end();) {
            job = job->second->withdraw() ? m_jobs.erase(job) : std::next(job);
        }
    }

    int size() const { return int(m_jobs.size()); }

private:
    std::function<void(Result)> m_onResult;
    std::map<std::uint64_t, std::unique_ptr<AnalysisJob>> m_jobs;
    std::uint64_t m_lastId = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kestovane
