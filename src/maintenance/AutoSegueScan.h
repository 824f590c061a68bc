#pragma once

#include "analysis/SilenceScanResult.h"
#include "maintenance/AutoSegueScanTarget.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>

namespace kestovane {

class LibraryMaintenanceService;
class ScanCancellation;

// What the automatic segue scan sheet shows of one scan.
struct AutoSegueScanProgress {
    bool isScanning = false;
    double progress = 0; // 0...1, falls back when the imaging pass adds its targets
    QString statusText = QStringLiteral("Ready");
    std::int64_t completedCount = 0; // finished jobs over both libraries
    std::int64_t scanCount = 0; // jobs handed out over both libraries

    friend bool operator==(const AutoSegueScanProgress&, const AutoSegueScanProgress&) = default;
};

// One automatic segue scan: gives every song, then every imaging item, that lacks a segue point
// one derived from its own silence scan and the next item's, and writes each library's points
// once. It runs to its end whether or not anyone watches: the maintenance service keeps it until
// then. Main thread only.
class AutoSegueScan final : public QObject {
    Q_OBJECT
public:
    explicit AutoSegueScan(LibraryMaintenanceService& service, QObject* parent = nullptr);
    ~AutoSegueScan() override;

    const AutoSegueScanProgress& progress() const { return m_progress; }
    // Says "Building scan list..." and goes on after this call returned.
    void start();

signals:
    void progressChanged();
    // The scan ended and wrote its points.
    void finished();

private:
    void scanMusic();
    void scanImaging();
    // Scans the targets at the segue pool's width, counting each finished job into the progress;
    // `done` gets the scans by id (at once, with nothing counted, for no targets).
    void scanTargets(const QList<AutoSegueScanTarget>& targets, const QString& kind,
        std::function<void(QHash<QUuid, SilenceScanResult>)> done);
    void finish();
    void change(const std::function<void(AutoSegueScanProgress&)>& edit);

    LibraryMaintenanceService& m_service;
    AutoSegueScanProgress m_progress;
    std::shared_ptr<ScanCancellation> m_cancellation;
};

} // namespace kestovane
