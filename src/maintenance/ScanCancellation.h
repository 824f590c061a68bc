#pragma once

#include <functional>
#include <vector>

namespace kestovane {

// How the caller of a maintenance scan stops it: the caller keeps the token and cancels it; the
// scan watches it. Main thread only.
class ScanCancellation {
public:
    // Runs every watcher once; later calls do nothing.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // `watcher` runs when the token is cancelled, at once when it already is.
    void whenCancelled(std::function<void()> watcher);

private:
    bool m_cancelled = false;
    std::vector<std::function<void()>> m_watchers;
};

} // namespace kestovane
