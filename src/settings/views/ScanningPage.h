#pragma once

#include "maintenance/LibraryMaintenanceScanKind.h"
#include "settings/views/ScanPageState.h"

#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kestovane {

class ElidedLabel;
class ImagingManager;
class LibraryMaintenanceService;
class MusicLibraryManager;
class RoundedPanel;

// The Scans page of the settings window: how much of the library is analysed, the maintenance
// run as it goes (status card), one card per kind of scan with its run button, and the way to the
// manual segue point editor. A picture of the service's run record and of the libraries' counts,
// refreshed on every change of them; it starts runs through the service and keeps no state.
class ScanningPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 24;
    static constexpr int kCardMinimumWidth = 260;
    static constexpr int kGridSpacing = 12;

    ScanningPage(LibraryMaintenanceService& maintenance, MusicLibraryManager& library, ImagingManager& imaging,
        std::function<void()> openSeguePointSetup, QWidget* parent = nullptr);

    void runAllMaintenanceScans();
    void runMaintenanceScan(LibraryMaintenanceScanKind kind);
    void openSeguePointSetup();
    // What "Automatic Scan..." asks of the presenter.
    void setOpenAutomaticSegueScan(std::function<void()> open) { m_openAutomaticSegueScan = std::move(open); }

    const ScanPageState& shownState() const { return m_shown; }
    int gridColumns() const { return m_gridColumns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ScanCard;
    QWidget* makeStatusCard();
    QWidget* makeScanCard(ScanCard& card, LibraryMaintenanceScanKind kind, const QString& title, const QString& description);
    QWidget* makeManualSegueCard();
    void refresh();
    void showScanCard(ScanCard& card, bool complete, const QString& countText, bool enabled);
    void layOutGrid();

    LibraryMaintenanceService& m_maintenance;
    MusicLibraryManager& m_library;
    ImagingManager& m_imaging;
    std::function<void()> m_openSeguePointSetup;
    std::function<void()> m_openAutomaticSegueScan;
    ScanPageState m_shown;

    QLabel* m_statusIcon = nullptr;
    RoundedPanel* m_statusIconTile = nullptr;
    QLabel* m_title = nullptr;
    ElidedLabel* m_statusText = nullptr;
    QPushButton* m_runAll = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    QWidget* m_skipped = nullptr;
    QLabel* m_skippedText = nullptr;
    QLabel* m_elapsedText = nullptr;
    QLabel* m_remainingText = nullptr;
    QWidget* m_kind = nullptr;
    QLabel* m_kindIcon = nullptr;
    QLabel* m_kindText = nullptr;
    ElidedLabel* m_detailTitle = nullptr;
    QLabel* m_detailSummary = nullptr;

    struct ScanCard {
        RoundedPanel* panel = nullptr;
        QLabel* statusIcon = nullptr;
        QLabel* countText = nullptr;
        QPushButton* button = nullptr;
        LibraryMaintenanceScanKind kind = LibraryMaintenanceScanKind::silence;
    };
    ScanCard m_silenceCard;
    ScanCard m_segueCard;
    QGridLayout* m_grid = nullptr;
    int m_gridColumns = 0;
};

} // namespace kestovane
