#pragma once

#include "analysis/SilenceScanResult.h"
#include "library/Song.h"
#include "maintenance/AnalysisJob.h"
#include "maintenance/LibrarySilenceTrimScanOutcome.h"
#include "maintenance/ScanCancellation.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

// What the silence job of one song found: a scan, or the reason it has none.
struct SilenceTrimJobResult {
    QUuid id;
    QString title;
    std::optional<SilenceScanResult> scan;
    std::optional<QString> reason;
};

// The reasons a silence job gives.
inline constexpr const char* kSilenceTrimFileMissing = "File is missing from disk.";
inline constexpr const char* kSilenceTrimNoReadPermission = "No read permission for this file.";
inline constexpr const char* kSilenceTrimDecodeFailed = "Unsupported format or failed audio decode.";
inline constexpr const char* kSilenceTrimUnknownError = "Unknown analysis error.";

// The silence job of one song: checks off the main thread that its file exists and that this
// process may read it, then asks the shared analysis requests for its scan at user-initiated
// priority. Reports once on the main thread. Main thread.
std::unique_ptr<AnalysisJob> analyzeSilenceTrimSong(const Song& song, std::function<void(SilenceTrimJobResult)> finished);

// Called after each result with the number of songs finished so far and the song's title.
using SilenceTrimProgress = std::function<void(std::int64_t completed, const QString& title)>;

// Silence-scans the songs with at most `workerCount` jobs in flight (1 when below 1), in list
// order; the decoding itself runs on the analysis workers in priority order. `done` gets the
// outcome once every job started has ended, after this call returned. A cancelled scan takes no
// result after the cancellation, withdraws the jobs still waiting for a worker and ends once the
// decodes already running have finished, with what it had gathered. Main thread only.
void runLibrarySilenceTrimScan(const QList<Song>& songs, int workerCount, SilenceTrimProgress progress,
    std::function<void(LibrarySilenceTrimScanOutcome)> done, std::shared_ptr<ScanCancellation> cancellation = nullptr);

} // namespace kestovane
