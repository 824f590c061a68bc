#pragma once

#include "maintenance/AutoSegueScan.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestovane {

class ElidedLabel;
class LibraryMaintenanceService;

// The window-modal sheet that starts an automatic segue scan over both libraries and follows it.
// A new sheet reads "Ready"; the scan it starts belongs to the maintenance service and runs on
// after "Close", unseen by a later sheet. Main thread only.
class AutoSegueScanSheet final : public QDialog {
    Q_OBJECT
public:
    // `dismiss` is the presenter's way of closing the sheet ("Close" calls it and nothing else).
    AutoSegueScanSheet(LibraryMaintenanceService& service, std::function<void()> dismiss, QWidget* parent = nullptr);

    const AutoSegueScanProgress& progress() const { return m_progress; }
    // "Start Scan": does nothing while a scan of this sheet runs.
    void startScan();
    // "Start Scan" is offered: no scan of this sheet runs and the libraries hold anything.
    bool canStartScan() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void follow();
    void render();

    LibraryMaintenanceService& m_service;
    std::function<void()> m_dismiss;
    QPointer<AutoSegueScan> m_scan;
    AutoSegueScanProgress m_progress;
    QProgressBar* m_bar = nullptr;
    ElidedLabel* m_status = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_start = nullptr;
};

} // namespace kestovane
