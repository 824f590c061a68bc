#pragma once

#include "platform/foundation/BackgroundTaskRunner.h"

#include <deque>

namespace kestovane::test {

// Background work runs when the test says so, publications straight after.
class HeldTaskRunner final : public BackgroundTaskRunner {
public:
    void start(Job job) override { jobs.push_back(std::move(job)); }
    // Runs every held job in order (and the jobs they start); gives how many ran.
    int runAll()
    {
        int ran = 0;
        while (!jobs.empty()) {
            Job job = std::move(jobs.front());
            jobs.pop_front();
            if (Continuation continuation = job()) {
                continuation();
            }
            ++ran;
        }
        return ran;
    }
    std::deque<Job> jobs;
};

} // namespace kestovane::test
