/*
 * Keeps recent analyses and scans in hash tables, with a separate key list per kind that records
 * use from oldest to newest. Lookups and stores end in the touch methods, which move the key to
 * the newest end and evict from the front. An analysis also puts its scan in the scan table, so
 * each eviction consults the other side before dropping a scan. The in-flight tables are
 * independent of these limits.
 */
#include "analysis/AudioAnalysisCache.h"

namespace kestovane {

std::optional<AudioAnalysis> AudioAnalysisCache::cachedAnalysis(const QString& key)
{
    const auto found = m_analyses.constFind(key);
    if (found == m_analyses.cend()) {
        return std::nullopt;
    }
    std::optional<AudioAnalysis> analysis = *found;
    touchAnalysis(key);
    return analysis;
}

std::optional<SilenceScanResult> AudioAnalysisCache::cachedScan(const QString& key)
{
    if (const auto analysis = m_analyses.constFind(key); analysis != m_analyses.cend()) {
        std::optional<SilenceScanResult> scan = analysis->scan;
        touchAnalysis(key);
        // The key may have lost its place in the scan order while its analysis kept the scan
        // alive; this gives it a place again.
        touchScan(key);
        return scan;
    }
    if (const auto scan = m_scans.constFind(key); scan != m_scans.cend()) {
        std::optional<SilenceScanResult> found = *scan;
        touchScan(key);
        return found;
    }
    return std::nullopt;
}

void AudioAnalysisCache::storeAnalysis(const AudioAnalysis& analysis, const QString& key)
{
    m_analysisTasks.remove(key);
    m_analyses.insert(key, analysis);
    m_scans.insert(key, analysis.scan);
    touchAnalysis(key);
    touchScan(key);
}

void AudioAnalysisCache::storeScan(const SilenceScanResult& scan, const QString& key)
{
    m_scanTasks.remove(key);
    m_scans.insert(key, scan);
    touchScan(key);
}

void AudioAnalysisCache::setAnalysisTask(const QString& key, std::shared_ptr<AnalysisComputation> task)
{
    m_analysisTasks.insert(key, std::move(task));
}

void AudioAnalysisCache::removeAnalysisTask(const QString& key, const AnalysisComputation* task)
{
    if (const auto found = m_analysisTasks.constFind(key); found != m_analysisTasks.cend() && found->get() == task) {
        m_analysisTasks.erase(found);
    }
}

void AudioAnalysisCache::setScanTask(const QString& key, std::shared_ptr<ScanComputation> task)
{
    m_scanTasks.insert(key, std::move(task));
}

void AudioAnalysisCache::removeScanTask(const QString& key, const ScanComputation* task)
{
    if (const auto found = m_scanTasks.constFind(key); found != m_scanTasks.cend() && found->get() == task) {
        m_scanTasks.erase(found);
    }
}

void AudioAnalysisCache::touchAnalysis(const QString& key)
{
    // Removing before appending keeps each key in the list once, so the size counts distinct keys.
    // The touched key ends up last and cannot be the one evicted.
    m_analysisOrder.removeAll(key);
    m_analysisOrder.append(key);
    while (m_analysisOrder.size() > maxAnalyses) {
        const QString evicted = m_analysisOrder.takeFirst();
        m_analyses.remove(evicted);
        // Its scan stays while the scan order still holds it; one that lost its place there was
        // kept only for this analysis.
        if (!m_scanOrder.contains(evicted)) {
            m_scans.remove(evicted);
        }
    }
}

void AudioAnalysisCache::touchScan(const QString& key)
{
    m_scanOrder.removeAll(key);
    m_scanOrder.append(key);
    while (m_scanOrder.size() > maxScans) {
        const QString evicted = m_scanOrder.takeFirst();
        // A scan skipped here has no place in the order any more and is removed by touchAnalysis
        // when its analysis goes. The scan table can therefore reach 768 + 96 = 864 entries.
        if (!m_analyses.contains(evicted)) {
            m_scans.remove(evicted);
        }
    }
}

} // namespace kestovane
