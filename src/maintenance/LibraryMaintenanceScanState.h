#pragma once

#include "maintenance/LibraryMaintenanceScanKind.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestovane {

// The progress of a maintenance run of the settings window, as its Scan page shows it. A run
// replaces the whole record when it starts; while it runs `completed` never falls and `total` is
// never lowered. Main thread only.
struct LibraryMaintenanceScanState {
    bool isRunning = false;
    std::int64_t completed = 0; // items finished over all stages, failures included
    std::int64_t total = 0;
    std::int64_t failed = 0;
    QString currentTitle; // the item finished last
    QString statusText = QStringLiteral("Ready");
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> finishedAt;
    std::optional<QString> lastSummary;
    std::optional<LibraryMaintenanceScanKind> activeKind;
    // Raised four times a second while a run is in progress so that the times shown advance;
    // wraps on overflow.
    std::int64_t progressPulse = 0;

    friend bool operator==(const LibraryMaintenanceScanState&, const LibraryMaintenanceScanState&) = default;

    // The estimated time left, at the clock's now.
    QString remainingText() const;
    // The time from the start to the end of the run, or to now while it has not ended.
    QString elapsedText() const;
};

} // namespace kestovane
