/*
 * Ranks records per sort option on first use; call_once makes concurrent callers wait for the same
 * result, which later calls reuse.
 */
#include "library/LibraryIndexSnapshot.h"

#include <algorithm>
#include <numeric>

namespace kestovane {

LibraryIndexSnapshot::LibraryIndexSnapshot(QList<LibrarySongIndex> records)
    : m_records(std::move(records))
{
}

const std::vector<int>& LibraryIndexSnapshot::ranks(LibrarySortOption option) const
{
    const auto slot = std::size_t(option);
    std::call_once(m_ranked[slot], [this, option, slot] {
        std::vector<int> order(std::size_t(m_records.size()));
        std::iota(order.begin(), order.end(), 0);
        // Ascending order only; one rank table serves both directions.
        const auto precedes = [this, option](int a, int b) {
            return libraryIndexPrecedes(m_records[a], m_records[b], option, true);
        };
        std::sort(order.begin(), order.end(), precedes);
        std::vector<int>& ranks = m_ranks[slot];
        ranks.assign(order.size(), 0);
        int rank = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            // The rank rises only where the sort key changes: keys b, a, a get ranks 1, 0, 0. Ties
            // share a rank, so the unstable sort does no harm.
            if (i > 0 && precedes(order[i - 1], order[i])) {
                ++rank;
            }
            ranks[std::size_t(order[i])] = rank;
        }
    });
    return m_ranks[slot];
}

} // namespace kestovane
