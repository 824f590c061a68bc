#pragma once

namespace kestovane {

// One analysis job of a maintenance pool: it reports its result once, on the main thread, some
// time after it was started. Main thread only.
class AnalysisJob {
public:
    virtual ~AnalysisJob() = default;
    // Stops a job that no worker is decoding for yet: true when it ended now and will report
    // nothing; false when it will still report (its file is being decoded).
    virtual bool withdraw() = 0;
};

} // namespace kestovane
