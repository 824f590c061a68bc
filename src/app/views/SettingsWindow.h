#pragma once

#include "settings/SettingsWindowModel.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace kestovane {

class AudioEngine;
class AutoSegueScanSheet;
class BroadcastProfileStore;
class ImagingFolderCategorySuggestionSheet;
class KestovaneApp;
class LibrariesPage;
class LibrariesPageModel;
struct LibrariesPageHooks;
class LibraryMaintenanceService;
class MicEditorView;
class ProductWebRequests;
class ScanningPage;
class SeguePointSetupSheet;
class SettingsView;

// The settings window: a top-level window of its own, made on first open and kept while hidden.
// Each time it is shown it is made resizable with a minimum of kMinimumWidth x kMinimumHeight; the
// first time it is also fitted into the available area of its screen and centred there. It opens at
// the size the operator last gave it, at first its ideal size; Escape and Ctrl+W close it. It holds one SettingsView made
// from the application's services: each show is that view's "appear", each hide its "disappear"
// (which cancels the library maintenance run). It owns the maintenance service, the Scans page and
// the device lists of its settings view.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 860;
    static constexpr int kMinimumHeight = 620;
    // The size of the first opening, before the operator has sized the window.
    static constexpr int kIdealWidth = 980;
    static constexpr int kIdealHeight = 720;
    // The window's size (width height) as the operator left it.
    static inline const QString kSizeKey = QStringLiteral("settingsWindowSize");

    // The available area of the screen to centre on; an empty rectangle when there is none.
    using ScreenArea = std::function<QRect(const QWidget& window)>;

    explicit SettingsWindow(KestovaneApp& app, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    void setScreenArea(ScreenArea screenArea) { m_screenArea = std::move(screenArea); }
    bool didPrepareWindow() const { return m_didPrepareWindow; }
    // The window's preparation; runs when the window is shown.
    void prepareSettingsWindow();

    LibraryMaintenanceService& maintenance() const { return *m_maintenance; }
    SettingsView& settingsView() const { return *m_settingsView; }
    AudioEngine& audioEngine() const { return *m_audioEngine; }
    ScanningPage& scanningPage() const { return *m_scanningPage; }
    LibrariesPageModel& librariesModel() const { return *m_librariesModel; }
    BroadcastProfileStore& broadcastProfiles() const { return *m_broadcastProfiles; }
    // The feedback, documentation and changelog requests with their page state.
    ProductWebRequests& webRequests() const { return *m_webRequests; }
    // The imaging category sheet while the settings model offers categories, else null.
    ImagingFolderCategorySuggestionSheet* imagingCategorySheet() const { return m_imagingCategorySheet; }
    // Whether the segue point editor and the automatic segue scan sheet are asked for.
    // Setting the first shows the segue point editor (a new one each time); closing it clears it.
    bool showSeguePointSetup() const { return m_showSeguePointSetup; }
    void setShowSeguePointSetup(bool show);
    SeguePointSetupSheet* seguePointSetupSheet() const { return m_seguePointSetup; }
    bool showAutoSegueScan() const { return m_showAutoSegueScan; }
    // Presents the automatic segue scan sheet, or closes it; a new presentation starts "Ready".
    void setShowAutoSegueScan(bool show);
    AutoSegueScanSheet* autoSegueScanSheet() const;
    // The microphone editor while the Audio page asks for it, else null.
    MicEditorView* micEditorSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Escape closes the window only when nothing inside it took the key: an open list, the
    // search under way or a field's edit goes first.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void centerWindowOnScreen();
    QWidget* makePage(SettingsSection section);
    SettingsWindowHooks makeHooks(KestovaneApp& app);
    LibrariesPage* makeLibrariesPage();
    LibrariesPageHooks makeLibrariesHooks(KestovaneApp& app);
    void followImagingCategorySheet();
    void followMicEditorSheet();

    KestovaneApp& m_app;
    ScreenArea m_screenArea;
    bool m_didPrepareWindow = false;
    LibraryMaintenanceService* m_maintenance = nullptr;
    ScanningPage* m_scanningPage = nullptr;
    LibrariesPageModel* m_librariesModel = nullptr;
    LibrariesPage* m_librariesPage = nullptr;
    ProductWebRequests* m_webRequests = nullptr;
    ImagingFolderCategorySuggestionSheet* m_imagingCategorySheet = nullptr;
    AudioEngine* m_audioEngine = nullptr;
    BroadcastProfileStore* m_broadcastProfiles = nullptr;
    SettingsView* m_settingsView = nullptr;
    bool m_showSeguePointSetup = false;
    SeguePointSetupSheet* m_seguePointSetup = nullptr;
    bool m_showAutoSegueScan = false;
    QPointer<AutoSegueScanSheet> m_autoSegueScanSheet;
    QPointer<MicEditorView> m_micEditorSheet;
};

} // namespace kestovane
