#pragma once

#include "analysis/AnalysisTask.h"
#include "analysis/AudioAnalysisRequests.h"
#include "maintenance/AnalysisJob.h"

#include <QPointer>
#include <QUrl>

#include <memory>

namespace kestovane {

// One loadSilenceScan request of the shared analysis requests as a pool job: withdrawing it
// withdraws the request, which succeeds until a worker decodes the file. Main thread only.
class SilenceScanRequest final : public AnalysisJob {
public:
    static std::unique_ptr<SilenceScanRequest> start(
        const QUrl& url, AnalysisPriority priority, AudioAnalysisRequests::ScanHandler done);

    bool withdraw() override;

private:
    SilenceScanRequest(AudioAnalysisRequests& requests, AudioAnalysisRequests::ScanRequestId id);

    QPointer<AudioAnalysisRequests> m_requests;
    AudioAnalysisRequests::ScanRequestId m_id;
};

} // namespace kestovane
