/*
 * Thins out progress updates by comparing the count of finished files, and the clock, with the
 * last update shown.
 */
#include "imaging/ImagingImportThrottle.h"

namespace kestovane {

ImagingImportThrottle::ImagingImportThrottle(int alreadyDone, int filesToRead)
    : m_alreadyDone(alreadyDone)
    , m_total(alreadyDone + filesToRead)
    , m_stride(filesToRead < 120 ? 1 : filesToRead / 120)
    , m_completed(alreadyDone)
    , m_lastPublishedCount(alreadyDone)
{
}

bool ImagingImportThrottle::finishOne(double now)
{
    ++m_completed;
    // With 40 files done and 600 to read the stride is 5, so 41, 46, 51 and so on up to 640 are
    // shown.
    const bool publish = m_completed == m_total || m_completed == m_alreadyDone + 1
        || m_completed - m_lastPublishedCount >= m_stride
        || (m_lastPublishTime >= 0 && now - m_lastPublishTime >= kPublishInterval);
    if (publish) {
        m_lastPublishedCount = m_completed;
        m_lastPublishTime = now;
    }
    return publish;
}

} // namespace kestovane
