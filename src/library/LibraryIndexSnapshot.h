#pragma once

#include "library/LibrarySongIndex.h"
#include "library/LibrarySortOption.h"

#include <QList>

#include <array>
#include <mutex>
#include <vector>

namespace kestovane {

// One built index, shared read-only by the refreshes that captured it. For each sort option it
// works out once, when first asked, the rank of every record: records that sort as equal share a
// rank. Sorting a filtered list by rank, then by index position, gives the same order as a stable
// sort with libraryIndexPrecedes, in either direction. Any thread.
class LibraryIndexSnapshot {
public:
    explicit LibraryIndexSnapshot(QList<LibrarySongIndex> records);

    const QList<LibrarySongIndex>& records() const { return m_records; }
    const std::vector<int>& ranks(LibrarySortOption option) const;

private:
    QList<LibrarySongIndex> m_records;
    mutable std::array<std::vector<int>, 5> m_ranks;
    mutable std::array<std::once_flag, 5> m_ranked;
};

} // namespace kestovane
