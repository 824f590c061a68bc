#pragma once

#include <cstdint>

namespace kestovane {

// What the Scan page counts over the two libraries: their sizes, the songs silence-trimmed and
// the items whose cache entry holds a segue point.
struct LibraryMaintenanceCounts {
    std::int64_t songCount = 0;
    std::int64_t imagingCount = 0;
    std::int64_t silenceScannedSongCount = 0;
    std::int64_t musicSeguePointCount = 0;
    std::int64_t imagingSeguePointCount = 0;

    friend bool operator==(const LibraryMaintenanceCounts&, const LibraryMaintenanceCounts&) = default;
};

} // namespace kestovane
