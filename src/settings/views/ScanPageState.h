#pragma once

#include "maintenance/LibraryMaintenanceCounts.h"
#include "maintenance/LibraryMaintenanceScanState.h"

#include <QString>

#include <optional>

namespace kestovane {

// Everything the Scan page shows, worked out from the run record, the libraries' counts and
// whether a folder import runs: the page only copies it into its widgets.
struct ScanPageState {
    bool running = false;
    bool busy = false; // running or importing
    double runFraction = 0; // 0...1
    QString silenceCountText;
    QString segueCountText;
    bool silenceComplete = false;
    bool seguePointsComplete = false;
    bool runAllEnabled = false;
    bool runSilenceEnabled = false;
    bool runSeguesEnabled = false;

    QString iconSymbol;
    QString title;
    QString statusText;
    QString progressText; // completed / total
    std::optional<QString> skippedText;
    QString elapsedText;
    QString remainingText; // the estimate while running, else "Ready"
    std::optional<QString> kindText;
    std::optional<QString> kindSymbol;
    // The current title while running (one line), else the last summary (wrapped).
    std::optional<QString> detailText;
    bool detailIsTitle = false;

    friend bool operator==(const ScanPageState&, const ScanPageState&) = default;

    static ScanPageState of(const LibraryMaintenanceScanState& run, const LibraryMaintenanceCounts& counts, bool importing);
};

} // namespace kestovane
