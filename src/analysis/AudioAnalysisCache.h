#pragma once

#include "analysis/AudioAnalysis.h"
#include "analysis/SharedComputation.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestovane {

// The memory cache of analysis results, keyed by analysisCacheKey(): at most 96 full analyses and
// a use order of 768 scans, each evicting its least recently used key, plus the computations in
// flight, so that a file is analysed once even when several views ask for it together.
//
// A scan stays as long as its key is among the 768 most recently used scans or a cached analysis
// holds the same key; an analysis evicted from memory takes along a scan that no longer has a
// place in the scan order.
//
// Main thread only: the analysis requests run their steps there.
class AudioAnalysisCache {
public:
    static constexpr int maxAnalyses = 96;
    static constexpr int maxScans = 768;

    using AnalysisComputation = SharedComputation<std::optional<AudioAnalysis>>;
    using ScanComputation = SharedComputation<std::optional<SilenceScanResult>>;

    // A hit moves the key to the most recently used end of the analysis order.
    std::optional<AudioAnalysis> cachedAnalysis(const QString& key);
    // The scan of a cached analysis (touching the key in both orders), else a cached scan
    // (touching it in the scan order), else nothing.
    std::optional<SilenceScanResult> cachedScan(const QString& key);

    // Stores the analysis and its scan and touches the key in both orders. Drops the key's
    // analysis computation from the in-flight table (the computation itself runs on).
    void storeAnalysis(const AudioAnalysis& analysis, const QString& key);
    // Stores the scan and touches the key in the scan order. Drops the key's scan computation
    // from the in-flight table.
    void storeScan(const SilenceScanResult& scan, const QString& key);

    std::shared_ptr<AnalysisComputation> analysisTask(const QString& key) const { return m_analysisTasks.value(key); }
    void setAnalysisTask(const QString& key, std::shared_ptr<AnalysisComputation> task);
    // Removes the entry only while it is still `task`: a later registration for the same key
    // keeps its place.
    void removeAnalysisTask(const QString& key, const AnalysisComputation* task);

    std::shared_ptr<ScanComputation> scanTask(const QString& key) const { return m_scanTasks.value(key); }
    void setScanTask(const QString& key, std::shared_ptr<ScanComputation> task);
    void removeScanTask(const QString& key, const ScanComputation* task);

    int analysisCount() const { return int(m_analyses.size()); }
    int scanCount() const { return int(m_scans.size()); }
    // Least recently used first.
    const QStringList& analysisOrder() const { return m_analysisOrder; }
    const QStringList& scanOrder() const { return m_scanOrder; }

private:
    void touchAnalysis(const QString& key);
    void touchScan(const QString& key);

    QHash<QString, AudioAnalysis> m_analyses;
    QHash<QString, SilenceScanResult> m_scans;
    QHash<QString, std::shared_ptr<AnalysisComputation>> m_analysisTasks;
    QHash<QString, std::shared_ptr<ScanComputation>> m_scanTasks;
    QStringList m_analysisOrder;
    QStringList m_scanOrder;
};

} // namespace kestovane
