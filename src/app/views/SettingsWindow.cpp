/*
 * Assembles the settings window: it makes the services and models the pages share, hands the
 * settings view a set of hooks and a page factory, and opens the sheets that belong to the window.
 * Two sheets follow flags in the settings model through its changed signal, while the two segue
 * sheets are opened by direct setter calls. Hooks reach the window's own members through `this`
 * when they run, because some are made after the settings view. Showing and hiding drive the
 * model's appear() and disappear(), and the size is kept in the user defaults.
 */
#include "app/views/SettingsWindow.h"
#include "platform/views/ScreenFit.h"

#include "app/AppUpdateMonitor.h"
#include "app/KestovaneApp.h"
#include "audio/AudioEngine.h"
#include "audio/AudioSettings.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "microphone/MicrophoneService.h"
#include "microphone/views/MicEditorView.h"
#include "onboarding/views/ImagingFolderCategorySuggestionSheet.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "recording/RecordingService.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/ChangelogEntry.h"
#include "settings/LibrariesPageModel.h"
#include "settings/ProductWebRequests.h"
#include "maintenance/LibraryMaintenanceService.h"
#include "settings/views/AboutPage.h"
#include "settings/views/AccessibilityPage.h"
#include "settings/views/AudioPage.h"
#include "settings/views/AutoSegueScanSheet.h"
#include "settings/views/BroadcastingPage.h"
#include "settings/views/DisplayPage.h"
#include "settings/views/DocsPage.h"
#include "settings/views/FeedbackPage.h"
#include "settings/views/HotspotsPage.h"
#include "settings/views/LibrariesPage.h"
#include "settings/views/OverviewPage.h"
#include "settings/views/RulesPage.h"
#include "settings/views/ScanningPage.h"
#include "segues/views/SeguePointSetupSheet.h"
#include "settings/views/SettingsView.h"
#include "streaming/BroadcastService.h"
#include "streaming/LameManager.h"
#include "streaming/StreamPasswordStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QShortcut>
#include <QHideEvent>
#include <QVBoxLayout>

namespace kestovane {
namespace {

// Reads back the "width height" text that resizeEvent stores. A missing or malformed value leaves
// an invalid size of -1 by -1, and a part that is not a number reads as 0, so both fall below the
// minimum. One side too small is enough to drop the whole stored size for the ideal one.
QSize rememberedSize()
{
    const QStringList stored = UserDefaults::standard().stringForKey(SettingsWindow::kSizeKey).value_or(QString()).split(QLatin1Char(' '));
    const QSize size = stored.size() == 2 ? QSize(stored[0].toInt(), stored[1].toInt()) : QSize();
    if (size.width() < SettingsWindow::kMinimumWidth || size.height() < SettingsWindow::kMinimumHeight) {
        return {SettingsWindow::kIdealWidth, SettingsWindow::kIdealHeight};
    }
    return size;
}

} // namespace

// The order of construction matters: the settings view already asks makePage for its first page
// while it is being built, so what that factory may hand out or pass on is made before it. The
// libraries model and the web requests come after, since they need the model the view owns.
SettingsWindow::SettingsWindow(KestovaneApp& app, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_app(app)
    , m_screenArea(ScreenFit::availableArea)
{
    setWindowTitle(QStringLiteral("Settings"));
    // Not written back to the defaults: resizeEvent stores nothing until the window is visible and
    // prepared.
    resize(rememberedSize());
    auto* close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    // Window context lets the shortcut work whichever child of this window has the focus.
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    setAutoFillBackground(true);
    // The settings pages use the previewer and the pads: the first window to need them makes them.
    app.previewer();
    app.hotspotManager();
    m_maintenance = new LibraryMaintenanceService(app.libraryManager(), app.imagingManager(), this);
    m_scanningPage = new ScanningPage(*m_maintenance, app.libraryManager(), app.imagingManager(),
        [this] { setShowSeguePointSetup(true); });
    m_scanningPage->setOpenAutomaticSegueScan([this] { setShowAutoSegueScan(true); });
    // Kept in the window until the Scans page is first shown, which takes it over.
    m_scanningPage->setParent(this);
    // An explicit hide keeps Qt from showing this child together with the window, on top of the
    // settings view; makePage shows it again when its section is asked for.
    m_scanningPage->hide();
    m_audioEngine = new AudioEngine(this);
    m_broadcastProfiles = new BroadcastProfileStore(UserDefaults::standard(), Clock::shared(), StreamPasswordStore::shared(), this);
    m_settingsView = new SettingsView(UserDefaults::standard(), &app.audioSettings(), makeHooks(app),
        [this](SettingsSection section) { return makePage(section); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_settingsView);
    m_librariesModel = new LibrariesPageModel(m_settingsView->model(), makeLibrariesHooks(app), this);
    m_webRequests = new ProductWebRequests(m_settingsView->model(), builtInChangelog(), this);
    // The signal does not say what changed, so each follower compares its own flag with its own
    // sheet and does nothing when they agree.
    connect(&m_settingsView->model(), &SettingsWindowModel::changed, this, &SettingsWindow::followImagingCategorySheet);
    connect(&m_settingsView->model(), &SettingsWindowModel::changed, this, &SettingsWindow::followMicEditorSheet);
}

MicEditorView* SettingsWindow::micEditorSheet() const
{
    return m_micEditorSheet.data();
}

// A window-modal sheet while the model asks for it; closing it clears the model's flag.
void SettingsWindow::followMicEditorSheet()
{
    SettingsWindowModel& model = m_settingsView->model();
    const bool shown = model.isSheetShown(SettingsWindowModel::Sheet::micEditor);
    // Flag and sheet already agree: both on, or both off. Past this point exactly one of them is
    // on, so the sheet has to be either closed or made.
    if (shown == !m_micEditorSheet.isNull()) {
        return;
    }
    if (!shown) {
        // Closing the dialog emits finished, and the handler connected below then drops the
        // pointer.
        m_micEditorSheet->close();
        return;
    }
    m_micEditorSheet = new MicEditorView(m_app.microphoneService(), m_app.audioSettings(), this);
    m_micEditorSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_micEditorSheet->setWindowModality(Qt::WindowModal);
    connect(m_micEditorSheet, &QDialog::finished, this, [this, &model] {
        // The pointer is cleared before the flag, so a changed signal raised by the next line
        // finds no sheet left and does not try to close this one a second time.
        m_micEditorSheet = nullptr;
        model.setSheetShown(SettingsWindowModel::Sheet::micEditor, false);
    });
    m_micEditorSheet->open();
}

// Binds the libraries page's actions to the managers. The hooks hold plain pointers to the
// application's services, so those must outlive the model that keeps the hooks.
LibrariesPageHooks SettingsWindow::makeLibrariesHooks(KestovaneApp& app)
{
    LibrariesPageHooks hooks;
    MusicLibraryManager* library = &app.libraryManager();
    ImagingManager* imaging = &app.imagingManager();
    hooks.scanMusicFolders = [library](const QList<QUrl>& folders) { library->scanMusicFolders(folders); };
    // The number handed to the callback is ignored here, as it is for imaging below: the page
    // learns of new songs from the manager's signals, connected in makeLibrariesPage.
    hooks.scanForNewSongs = [library](const QList<QUrl>& folders) { library->scanForNewSongs(folders, [](qint64) {}); };
    hooks.rebuildMusicLibrary = [library] { library->rebuildLibrary(); };
    hooks.clearMusicLibrary = [library] { library->clearLibrary(); };
    hooks.scanForNewImaging = [imaging](const QList<QUrl>& folders) { imaging->scanForNewImaging(folders, [](int) {}); };
    hooks.rebuildImagingLibrary = [imaging] { imaging->rebuildLibrary(); };
    PlayoutEngine* engine = &app.playoutEngine();
    hooks.writeNowPlayingFile = [engine] { engine->writeNowPlayingFile(); };
    hooks.runLibraryMaintenanceScans = [this](const QList<LibraryMaintenanceScanKind>& kinds) {
        m_maintenance->runLibraryMaintenanceScans(kinds);
    };
    hooks.showSeguePointSetup = [this] { setShowSeguePointSetup(true); };
    // The generic parameter takes whatever callback type the hook declares, and moving it passes
    // it on without a copy.
    hooks.folderCategorySuggestions = [imaging](const QUrl& folder, auto answer) {
        imaging->folderCategorySuggestions(folder, std::move(answer));
    };
    return hooks;
}

// The page pulls its figures through reader functions, and the services' signals merely tell it to
// read again. Each connection has the page as its receiver, so it ends when the page is deleted.
LibrariesPage* SettingsWindow::makeLibrariesPage()
{
    MusicLibraryManager* library = &m_app.libraryManager();
    ImagingManager* imaging = &m_app.imagingManager();
    const auto readMusic = [library] { return LibrariesPageModel::musicActivity(*library); };
    const auto readImaging = [imaging] { return LibrariesPageModel::imagingActivity(*imaging); };
    auto* page = new LibrariesPage(m_settingsView->model(), *m_librariesModel, UserDefaults::standard(), readMusic, readImaging);
    RecordingService* recorder = &m_app.recordingService();
    page->setLastSavedRecordingReader([recorder] { return recorder->lastSavedRecordingName(); });
    connect(recorder, &RecordingService::lastSavedRecordingNameChanged, page, &LibrariesPage::scheduleRefresh);
    LibraryMaintenanceService* maintenance = m_maintenance;
    page->setMaintenanceCountsReader([maintenance] { return maintenance->counts(); });
    connect(maintenance, &LibraryMaintenanceService::countsChanged, page, &LibrariesPage::scheduleRefresh);
    // Fills the page once at the start, as no signal has reached it yet; the readers are set
    // before this so that the first reading includes them.
    page->refresh();
    // The list deduces one member pointer type, so these signals must share a signature; one with
    // other parameters needs a connect of its own.
    for (auto signal : {&MusicLibraryManager::songsChanged, &MusicLibraryManager::isImportingChanged,
             &MusicLibraryManager::isScanningChanged, &MusicLibraryManager::importProgressChanged,
             &MusicLibraryManager::importCurrentChanged}) {
        connect(library, signal, page, &LibrariesPage::scheduleRefresh);
    }
    for (auto signal : {&ImagingManager::itemsChanged, &ImagingManager::isImportingChanged,
             &ImagingManager::importProgressChanged, &ImagingManager::importCurrentChanged}) {
        connect(imaging, signal, page, &LibrariesPage::scheduleRefresh);
    }
    return page;
}

// Makes the sheet when the model's flag goes on and removes it when the flag goes off. The sheet's
// two answers go to the model, and this method waits for the resulting change instead of closing
// the sheet itself.
void SettingsWindow::followImagingCategorySheet()
{
    SettingsWindowModel& model = m_settingsView->model();
    const bool shown = model.isSheetShown(SettingsWindowModel::Sheet::imagingCategorySuggestions);
    if (!shown) {
        if (m_imagingCategorySheet) {
            m_imagingCategorySheet->hide();
            // Deleted later, not at once, because the change may come from one of the sheet's own
            // answers, whose handler is then still running.
            m_imagingCategorySheet->deleteLater();
            m_imagingCategorySheet = nullptr;
        }
        return;
    }
    // A sheet that is already open keeps the suggestions it was made with; later changes of the
    // model do not rebuild it.
    if (m_imagingCategorySheet) {
        return;
    }
    m_imagingCategorySheet = new ImagingFolderCategorySuggestionSheet(model.pendingImagingCategorySuggestions(),
        [&model] { model.useImagingFolderCategories(); }, [&model] { model.skipImagingFolderCategories(); }, this);
    m_imagingCategorySheet->open();
}

// Runs while the arguments of the settings view's constructor are being evaluated, so
// m_settingsView and m_webRequests are still null. The lambdas therefore capture `this` and read
// the members when called; copying those pointers here would keep the null.
SettingsWindowHooks SettingsWindow::makeHooks(KestovaneApp& app)
{
    SettingsWindowHooks hooks;
    MicrophoneService* microphone = &app.microphoneService();
    hooks.requestMicrophonePermission = [microphone] { microphone->requestPermission(); };
    hooks.refreshMicrophonePermissionState = [microphone] { microphone->refreshPermissionState(); };
    hooks.applyMicrophoneSettings = [microphone](bool force) { microphone->applySettings(force); };
    hooks.loadBroadcastConfigs = [this] { m_broadcastProfiles->loadBroadcastConfigs(); };
    hooks.refreshLameAvailability = [] { LameManager::shared().refreshAvailability(false); };
    PlayoutEngine* engine = &app.playoutEngine();
    hooks.writeNowPlayingFile = [engine] { engine->writeNowPlayingFile(); };
    hooks.cancelMaintenanceScans = [this] { m_maintenance->cancelMaintenanceScans(); };
    ImagingManager* imaging = &app.imagingManager();
    hooks.scanImagingFolders = [imaging](const QList<QUrl>& folders) { imaging->scanImagingFolders(folders); };
    hooks.clearImagingLibrary = [imaging] { imaging->clearLibrary(); };
    hooks.applyImagingFolderCategories = [imaging](const QList<ImagingFolderCategorySuggestion>& suggestions,
                                             const QUrl& folder) { imaging->applyFolderCategorySuggestions(suggestions, folder); };
    KestovaneApp* application = &app;
    hooks.onResetApp = [application] { application->resetApplication(); };
    hooks.onWipeAllAppDataAndQuit = [application] { application->wipeApplication(); };
    hooks.fetchDocs = [this] { m_webRequests->fetchDocs(); };
    hooks.fetchPublishedChangelog = [this] { m_webRequests->fetchPublishedChangelog(); };
    return hooks;
}

// The factory the settings view calls with a section. Pages are made without a parent, for the
// caller to place, except the scans page, which exists since construction and is handed over as it
// is. A section with no branch here yields null, so a new section needs one added.
QWidget* SettingsWindow::makePage(SettingsSection section)
{
    if (section == SettingsSection::scanning) {
        m_scanningPage->show();
        return m_scanningPage;
    }
    if (section == SettingsSection::library) {
        m_librariesPage = makeLibrariesPage();
        return m_librariesPage;
    }
    if (section == SettingsSection::general) {
        // The first page is made while the settings view is being built: the actions are looked
        // up in its hooks when a confirmation calls them.
        const auto hook = [this](std::function<void()> SettingsWindowHooks::*which) {
            // `which` picks a field of the hooks, such as onResetApp, and is resolved at the
            // click; a hook that is not set makes the click do nothing.
            return [this, which] {
                if (const auto& action = m_settingsView->model().hooks().*which) {
                    action();
                }
            };
        };
        return new OverviewPage(hook(&SettingsWindowHooks::onResetApp), hook(&SettingsWindowHooks::onWipeAllAppDataAndQuit));
    }
    if (section == SettingsSection::rules) {
        return new RulesPage(UserDefaults::standard());
    }
    if (section == SettingsSection::hotspots) {
        return new HotspotsPage(m_app.hotspotManager());
    }
    if (section == SettingsSection::appearance) {
        return new DisplayPage(UserDefaults::standard());
    }
    if (section == SettingsSection::accessibility) {
        return new AccessibilityPage(UserDefaults::standard());
    }
    if (section == SettingsSection::audio) {
        MicrophoneService* microphone = &m_app.microphoneService();
        // The page's last argument opens the microphone editor indirectly: it sets the model's
        // flag, and followMicEditorSheet makes the sheet when the model reports the change.
        return new AudioPage(m_app.audioSettings(), *m_audioEngine, &m_app.previewer(),
            [microphone](bool force) { microphone->applySettings(force); }, microphone,
            [this] { m_settingsView->model().setSheetShown(SettingsWindowModel::Sheet::micEditor, true); });
    }
    if (section == SettingsSection::broadcasting) {
        return new BroadcastingPage(*m_broadcastProfiles,
            BroadcastingPage::Services{m_app.broadcastService(), LameManager::shared(), m_app.audioSettings()});
    }
    if (section == SettingsSection::feedback) {
        return new FeedbackPage(*m_webRequests);
    }
    if (section == SettingsSection::docs) {
        return new DocsPage(*m_webRequests, m_settingsView->model());
    }
    if (section == SettingsSection::about) {
        AppUpdater* updater = &m_app.updater();
        return new AboutPage(*m_webRequests, appVersionText(),
            {[updater] { return updater->canCheckForUpdates(); }, [updater] { updater->checkForUpdates(); }});
    }
    return nullptr;
}

// Opens or closes the segue point sheet. Asking for it while it is open keeps the existing sheet
// and whatever was done in it, unlike setShowAutoSegueScan, which replaces its sheet.
void SettingsWindow::setShowSeguePointSetup(bool show)
{
    m_showSeguePointSetup = show;
    if (!show) {
        if (m_seguePointSetup) {
            m_seguePointSetup->close();
        }
        return;
    }
    if (m_seguePointSetup) {
        return;
    }
    m_seguePointSetup = new SeguePointSetupSheet(m_app.libraryManager(), m_app.imagingManager(), m_app.previewer(), this);
    m_seguePointSetup->setAttribute(Qt::WA_DeleteOnClose);
    // Runs however the dialog is finished, by the user or by the close() above, so that the next
    // request makes a new sheet instead of finding a pointer to one being deleted.
    connect(m_seguePointSetup, &QDialog::finished, this, [this] {
        m_seguePointSetup = nullptr;
        m_showSeguePointSetup = false;
    });
    m_seguePointSetup->show();
}

SettingsWindow::~SettingsWindow()
{
    // The service is a child of this window and is deleted after this body, by the base class, so
    // it can still be called here.
    m_maintenance->cancelMaintenanceScans();
}

AutoSegueScanSheet* SettingsWindow::autoSegueScanSheet() const
{
    return m_autoSegueScanSheet.data();
}

// Removes any open sheet first, so true always ends with a fresh sheet and false with none.
void SettingsWindow::setShowAutoSegueScan(bool show)
{
    m_showAutoSegueScan = show;
    if (m_autoSegueScanSheet) {
        // Closing a sheet never stops its scan: the service keeps it until it ends.
        m_autoSegueScanSheet->hide();
        // The sheet's own close callback calls this method, so deleting it at once would destroy
        // it in the middle of its own call.
        m_autoSegueScanSheet->deleteLater();
        m_autoSegueScanSheet = nullptr;
    }
    if (show) {
        m_autoSegueScanSheet = new AutoSegueScanSheet(*m_maintenance, [this] { setShowAutoSegueScan(false); }, this);
        m_autoSegueScanSheet->open();
    }
}

// The counterpart of showEvent: disappear() here answers appear() there, and both skip events that
// come from the window system, so the two calls stay paired across minimising and restoring.
void SettingsWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window is hidden by the window system, not closed: its run goes on.
    if (!event->spontaneous()) {
        m_broadcastProfiles->savePendingPasswords();
        m_settingsView->model().disappear();
    }
}

void SettingsWindow::keyPressEvent(QKeyEvent* event)
{
    // Reached when the focused child has not used the key itself. A plain QWidget window does not
    // close on Escape as a QDialog does, and Escape with a modifier is passed on.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    prepareSettingsWindow();
    if (!event->spontaneous()) {
        m_settingsView->model().appear();
    }
}

// Sets the size limits on each show, but centres the window on the first one alone, so a window
// the user has moved stays where it was when shown again.
void SettingsWindow::prepareSettingsWindow()
{
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    if (!m_didPrepareWindow) {
        m_didPrepareWindow = true;
        centerWindowOnScreen();
    }
}

void SettingsWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Sizes set before the window is first shown and prepared are not the user's choice and are
    // not stored. A window of 900 by 650 is stored as "900 650", the form rememberedSize splits at
    // the space.
    if (isVisible() && m_didPrepareWindow) {
        UserDefaults::standard().setString(kSizeKey, QStringLiteral("%1 %2").arg(width()).arg(height()));
    }
}

// Fits the window into the screen's available area and centres its outer frame there. Without an
// area, or without a function to ask for one, the window stays where the system put it.
void SettingsWindow::centerWindowOnScreen()
{
    const QRect area = m_screenArea ? m_screenArea(*this) : QRect();
    if (area.isNull()) {
        return;
    }
    ScreenFit::fitWindow(*this, area);
    // Measured after the fit, which may have changed the size that the centring is worked out
    // from.
    QRect frame = ScreenFit::outerFrame(*this);
    // For an area of 1920 by 1040 at the origin, QRect's centre is (959, 519), so a frame of 800
    // by 600 goes to (559, 219).
    frame.moveTo(area.center().x() - frame.width() / 2, area.center().y() - frame.height() / 2);
    ScreenFit::moveFrameTo(*this, ScreenFit::fitted(frame, area).topLeft());
}

} // namespace kestovane
