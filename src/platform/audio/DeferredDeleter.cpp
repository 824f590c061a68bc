#include "platform/audio/DeferredDeleter.h"

#include <algorithm>

namespace kestovane {

DeferredDeleter::~DeferredDeleter()
{
    // A destructor run here may retire something itself; keep going until nothing is left.
    while (!m_retired.empty()) {
        std::vector<Retired> retired = std::move(m_retired);
        m_retired.clear();
        retired.clear();
    }
}

void DeferredDeleter::retire(std::shared_ptr<const void> object)
{
    collect();
    if (!object) {
        return;
    }
    const std::uint64_t epoch = m_epoch.load(std::memory_order_seq_cst);
    if (epoch % 2 == 0) {
        return; // no render runs: the next one sees only the replacement
    }
    m_retired.push_back(Retired{epoch, std::move(object)});
}

void DeferredDeleter::collect()
{
    if (m_retired.empty()) {
        return;
    }
    const std::uint64_t now = m_epoch.load(std::memory_order_seq_cst);
    // Freed outside the list: a destructor may retire something itself.
    std::vector<std::shared_ptr<const void>> freeable;
    const auto kept = std::stable_partition(m_retired.begin(), m_retired.end(), [now](const Retired& r) { return r.epoch == now; });
    for (auto it = kept; it != m_retired.end(); ++it) {
        freeable.push_back(std::move(it->object));
    }
    m_retired.erase(kept, m_retired.end());
    freeable.clear(); // objects go out of scope here, on the main thread
}

} // namespace kestovane
