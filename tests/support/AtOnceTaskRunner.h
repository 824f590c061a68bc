#pragma once

#include "platform/foundation/BackgroundTaskRunner.h"

namespace kestovane::test {

// Background work and its publication both run inside start(), on the calling thread: code that
// hands its work to a runner behaves in a test as if it had done the work itself.
class AtOnceTaskRunner final : public BackgroundTaskRunner {
public:
    void start(Job job) override
    {
        if (Continuation continuation = job()) {
            continuation();
        }
    }
};

} // namespace kestovane::test
