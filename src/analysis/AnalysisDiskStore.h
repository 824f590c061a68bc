#pragma once

#include "analysis/AudioAnalysis.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kestovane {

// The contents of the analysis cache file "AudioAnalysisCache-v3.json": one JSON object with
//   "analyses": { key: AudioAnalysis }, "scans": { key: SilenceScanResult },
//   "analysisOrder": [key, …], "scanOrder": [key, …]   (oldest first)
// holding up to 1500 analyses and the 5000 most recently stored scans; a scan stays beyond that
// while an analysis of the same key is stored.
//
// A plain value: copies share their records, so taking a copy to write is cheap. Any thread, one
// at a time per copy.
class AnalysisDiskStore {
public:
    static constexpr int maxAnalyses = 1500;
    static constexpr int maxScans = 5000;

    struct Decoded;
    // Reads the file contents. Each of the four keys may be missing (an order list then follows
    // the stored entries). A single entry that does not decode is left out; text that is not a
    // JSON object, or a key that holds the wrong kind of value, gives nothing.
    static std::optional<Decoded> decode(const QByteArray& bytes);
    // Compact JSON text of the whole store.
    QByteArray encode() const;

    // The stored analysis; reading changes no order.
    std::optional<AudioAnalysis> analysis(const QString& key) const;
    // The scan of the stored analysis, else the stored scan.
    std::optional<SilenceScanResult> scan(const QString& key) const;

    // Stores the analysis and its scan, moves the key to the newest end of both orders and trims.
    // Waveform levels that are not finite are stored as 0; a record with any other number that
    // is not finite cannot be written to the file and is not stored (false).
    bool insertAnalysis(AudioAnalysis analysis, const QString& key);
    // Stores the scan, moves the key to the newest end of the scan order and trims; false, with
    // nothing stored, for a scan with a number that is not finite.
    bool insertScan(const SilenceScanResult& scan, const QString& key);

    int analysisCount() const { return int(m_analyses.size()); }
    int scanCount() const { return int(m_scans.size()); }
    const QStringList& analysisOrder() const { return m_analysisOrder; }
    const QStringList& scanOrder() const { return m_scanOrder; }

private:
    void trim();
    void normalizeOrders();

    QHash<QString, std::shared_ptr<const AudioAnalysis>> m_analyses;
    QHash<QString, SilenceScanResult> m_scans;
    QStringList m_analysisOrder;
    QStringList m_scanOrder;
};

struct AnalysisDiskStore::Decoded {
    AnalysisDiskStore store;
    // Entries left out because they did not decode, and the reason of the first.
    int skippedEntries = 0;
    QString firstError;
};

} // namespace kestovane
