#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace kestovane {

class AutoSegueScanSheet;
class KestovaneApp;
class LibraryMaintenanceService;
class ScanningPage;
class SeguePointSetupSheet;

// The settings window: a top-level window of its own, made on first open. Each time it is shown
// it is made resizable with a minimum of kMinimumWidth x kMinimumHeight; the first time it is also
// centred on the available area of its screen. It owns the library maintenance service, whose run
// it cancels when it is closed, and shows the Scans page.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 860;
    static constexpr int kMinimumHeight = 620;

    // The available area of the screen to centre on; an empty rectangle when there is none.
    using ScreenArea = std::function<QRect(const QWidget& window)>;

    explicit SettingsWindow(KestovaneApp& app, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    void setScreenArea(ScreenArea screenArea) { m_screenArea = std::move(screenArea); }
    bool didPrepareWindow() const { return m_didPrepareWindow; }
    // The window's preparation; runs when the window is shown.
    void prepareSettingsWindow();

    LibraryMaintenanceService& maintenance() const { return *m_maintenance; }
    ScanningPage& scanningPage() const { return *m_scanningPage; }
    // Whether the segue point editor and the automatic segue scan sheet are asked for.
    // Setting the first shows the segue point editor (a new one each time); closing it clears it.
    bool showSeguePointSetup() const { return m_showSeguePointSetup; }
    void setShowSeguePointSetup(bool show);
    SeguePointSetupSheet* seguePointSetupSheet() const { return m_seguePointSetup; }
    bool showAutoSegueScan() const { return m_showAutoSegueScan; }
    // Presents the automatic segue scan sheet, or closes it; a new presentation starts "Ready".
    void setShowAutoSegueScan(bool show);
    AutoSegueScanSheet* autoSegueScanSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void centerWindowOnScreen();

    KestovaneApp& m_app;
    ScreenArea m_screenArea;
    bool m_didPrepareWindow = false;
    LibraryMaintenanceService* m_maintenance = nullptr;
    ScanningPage* m_scanningPage = nullptr;
    bool m_showSeguePointSetup = false;
    SeguePointSetupSheet* m_seguePointSetup = nullptr;
    bool m_showAutoSegueScan = false;
    QPointer<AutoSegueScanSheet> m_autoSegueScanSheet;
};

} // namespace kestovane
