#pragma once

#include "maintenance/LibrarySilenceTrimScanOutcome.h"
#include "maintenance/LibrarySilenceTrimSkippedDetail.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestovane {

// The progress of a stand-alone silence-trim scan over a list of songs, as the silence-trim
// progress sheet shows it; the settings window and the first-run wizard each hold one. Main
// thread only.
struct LibrarySilenceTrimState {
    bool isRunning = false;
    std::int64_t completed = 0; // songs analysed or failed so far
    std::int64_t total = 0;
    QString currentTitle;
    std::int64_t appliedCount = 0; // set when the scan ends
    std::int64_t failedCount = 0; // set when the scan ends
    QList<LibrarySilenceTrimSkippedDetail> skippedDetails; // set when the scan ends
    bool didFinish = false; // the scan ran to its end and its trims were written
    std::optional<QDateTime> startedAt;
    std::int64_t workerCount = 0; // concurrent analyses, as shown to the operator

    friend bool operator==(const LibrarySilenceTrimState&, const LibrarySilenceTrimState&) = default;

    // The record of a scan starting now over `songCount` songs with `workers` analyses at once
    // (shown as at most the number of songs, at least 1).
    static LibrarySilenceTrimState started(std::int64_t songCount, int workers);
    void reportProgress(std::int64_t completedCount, const QString& title);
    // The scan ended and its `appliedCount` results were written.
    void finish(std::int64_t applied, const LibrarySilenceTrimScanOutcome& outcome);
    // The operator cancelled: nothing was written.
    void cancel() { isRunning = false; }

    // The estimated time left, at the clock's now.
    QString remainingText() const;
    // The time since the start, counting on after the scan ended.
    QString elapsedText() const;
};

} // namespace kestovane
