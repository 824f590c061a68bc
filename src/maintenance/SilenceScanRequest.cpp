/*
 * Files a silence scan with the shared analysis requests and keeps the id it gets back, which is
 * what withdraw() later needs to name that request.
 */
#include "maintenance/SilenceScanRequest.h"

namespace kestovane {

SilenceScanRequest::SilenceScanRequest(AudioAnalysisRequests& requests, AudioAnalysisRequests::ScanRequestId id)
    : m_requests(&requests), m_id(id)
{
}

std::unique_ptr<SilenceScanRequest> SilenceScanRequest::start(
    const QUrl& url, AnalysisPriority priority, AudioAnalysisRequests::ScanHandler done)
{
    AudioAnalysisRequests& requests = AudioAnalysisRequests::shared();
    const AudioAnalysisRequests::ScanRequestId id = requests.loadSilenceScan(url, std::move(done), priority);
    return std::unique_ptr<SilenceScanRequest>(new SilenceScanRequest(requests, id));
}

// The guarded pointer turns null when the requests object is destroyed, and that counts as a
// successful withdrawal.
bool SilenceScanRequest::withdraw()
{
    // Requests that went away answer nobody any more.
    return !m_requests || m_requests->withdrawSilenceScan(m_id);
}

} // namespace kestovane
