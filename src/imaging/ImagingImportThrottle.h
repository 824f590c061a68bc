#pragma once

namespace kestovane {

// Decides which finished reads of a scan are shown in the progress fields: the first and the last
// always, then one every `stride` results (stride 1 below 120 files to read, else files / 120),
// and any result that comes 0.12 s or more after the last one shown. Plain value; one per scan.
class ImagingImportThrottle {
public:
    static constexpr double kPublishInterval = 0.12;

    // `alreadyDone` files count as finished before the first read (the cached ones of a full scan).
    ImagingImportThrottle(int alreadyDone, int filesToRead);

    int stride() const { return m_stride; }
    int completed() const { return m_completed; }

    // Counts one more finished read at `now` (seconds on a monotonic clock); true when it is to
    // be shown, in which case it also becomes the last one shown.
    bool finishOne(double now);

private:
    int m_alreadyDone;
    int m_total;
    int m_stride;
    int m_completed;
    int m_lastPublishedCount;
    double m_lastPublishTime = -1;
};

} // namespace kestovane
