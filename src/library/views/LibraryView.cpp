/*
 * Shows the tabs of the library and opens its sheets, driven by the state in LibraryPaneModel. A
 * click on a tab just calls selectTab; activeTabChanged then leads to syncTabs for the buttons and
 * syncPage for the page. sheetsChanged runs five sync methods, which compare what the pane asks
 * for with the sheets that are open. Until makePages has run, syncPage does nothing and
 * whenRowsShown queues its callers. Other pages are made when first needed, and the voice track
 * and saved segue pages are thrown away on leaving.
 */
#include "library/views/LibraryView.h"

#include "imaging/views/ImagingLibraryView.h"
#include "library/views/MusicImportProgressView.h"
#include "library/views/LibraryToolsSheet.h"
#include "library/views/MusicBucketEditorSheet.h"
#include "library/views/MusicTabView.h"
#include "library/views/SpotifyTrackInfoSheet.h"
#include "library/views/SavedSeguesLibraryView.h"
#include "library/views/charts/SpotifyPlaylistImportSheet.h"
#include "library/views/voicetracks/VoiceTrackLengthCache.h"
#include "library/views/voicetracks/VoiceTrackLibraryView.h"
#include "library/views/TrackLibraryEditorSheet.h"
#include "platform/views/FileManagerReveal.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QTableView>
#include <QVBoxLayout>

namespace kestovane {
namespace {

struct TabButtonInfo {
    LibraryTab tab;
    const char* label;
    const char* symbol;
};

// The order is that of the buttons from left to right. savedSegues must stay in the table, because
// syncTabs uses its button directly.
constexpr TabButtonInfo kTabs[] = {
    {LibraryTab::music, "Music", "music.note"},
    {LibraryTab::imaging, "Imaging", "waveform"},
    {LibraryTab::voiceTracks, "Voice Tracks", "mic.fill"},
    {LibraryTab::savedSegues, "Saved Segues", "bookmark"},
};

} // namespace

LibraryView::LibraryView(LibraryPaneModel::Services services, std::shared_ptr<BackgroundTaskRunner> runner,
    QWidget* parent, Making making)
    : QWidget(parent)
    , m_pane(new LibraryPaneModel(std::move(services), std::move(runner), this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::appBackground));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeTabHeader());

    m_pages = new QStackedWidget(this);
    // The cache belongs to this view and is handed to each saved segue page, so it outlives those
    // pages, which are deleted on leaving their tab.
    m_voiceTrackLengths = new VoiceTrackLengthCache(audioFileDuration, BackgroundTaskRunner::threadPool(), this);
    column->addWidget(m_pages, 1);

    connect(m_pane, &LibraryPaneModel::activeTabChanged, this, [this] {
        syncTabs();
        syncPage();
    });
    connect(m_pane, &LibraryPaneModel::savedSeguesChanged, this, &LibraryView::syncTabs);
    connect(m_pane, &LibraryPaneModel::sheetsChanged, this, &LibraryView::syncTrackEditor);
    connect(m_pane, &LibraryPaneModel::sheetsChanged, this, &LibraryView::syncToolsSheet);
    connect(m_pane, &LibraryPaneModel::sheetsChanged, this, &LibraryView::syncBucketEditor);
    connect(m_pane, &LibraryPaneModel::sheetsChanged, this, &LibraryView::syncTrackInfoSheet);
    connect(m_pane, &LibraryPaneModel::sheetsChanged, this, &LibraryView::syncPlaylistImporter);
    // The pane may have no library, and then there is no import to follow.
    if (MusicLibraryManager* library = m_pane->library()) {
        connect(library, &MusicLibraryManager::isImportingChanged, this, &LibraryView::syncPage);
        connect(library, &MusicLibraryManager::isCheckingShownSongsChanged, this, &LibraryView::syncPage);
    }
    // The signals tell of later changes, so the buttons are brought to the present state once by
    // hand.
    syncTabs();
    // With another value the stack stays empty until makePages is called.
    if (making == Making::whole) {
        makePages();
    }
}

LibraryView::~LibraryView() = default;

void LibraryView::makePages()
{
    if (hasPages()) {
        return;
    }
    m_musicTab = new MusicTabView(*m_pane, m_pages);
    // Applies what setCompact stored before the page existed.
    m_musicTab->setCompact(m_compact);
    m_pages->addWidget(m_musicTab);
    syncPage();
    // The waiting list is emptied before its entries run. They come after the music tab is made,
    // since whenRowsShown now reads its table instead of queuing them again.
    for (auto& done : std::exchange(m_waitingForRows, {})) {
        whenRowsShown(std::move(done));
    }
}

void LibraryView::setCompact(bool compact)
{
    // Kept for pages made later: makePages, imagingPage and syncVoiceTracksTab read it when they
    // create theirs.
    m_compact = compact;
    m_tabHeaderLayout->setContentsMargins(12, compact ? 2 : 8, 12, compact ? 2 : 8);
    if (m_musicTab) {
        m_musicTab->setCompact(compact);
    }
    if (m_imagingTab) {
        m_imagingTab->setCompact(compact);
    }
    if (m_voiceTracksTab) {
        m_voiceTracksTab->setCompact(compact);
    }
}

QWidget* LibraryView::importProgressPage()
{
    // Made for the first import and then kept. syncPage asks for it only while a library is
    // importing, so the library passed on from there is not null.
    if (!m_importProgress) {
        m_importProgress = new MusicImportProgressView(m_pane->library(), m_pages);
        m_pages->addWidget(m_importProgress);
    }
    return m_importProgress;
}

ImagingLibraryView* LibraryView::imagingPage()
{
    // Unlike the voice track and saved segue pages, this one is kept after the first visit;
    // syncPage resets its state on leaving instead.
    if (!m_imagingTab) {
        m_imagingTab = new ImagingLibraryView({m_pane->imaging(), m_pane->engine(), m_pane->preview()},
            &m_pane->selectedImagingCategory, m_pages);
        // Made late, it starts from the keyboard state it would have followed all along.
        m_imagingTab->model().setKeyboardActive(m_pane->isKeyboardActive());
        m_imagingTab->setCompact(m_compact);
        connect(m_pane, &LibraryPaneModel::tabFocusRequestsChanged, m_imagingTab,
            [this] { m_imagingTab->model().setSearchFocusRequest(m_pane->imagingSearchFocusRequest()); });
        m_pages->addWidget(m_imagingTab);
    }
    return m_imagingTab;
}

QWidget* LibraryView::makeTabHeader()
{
    auto* header = new QWidget(this);
    auto* outer = new QHBoxLayout(header);
    m_tabHeaderLayout = outer;
    outer->setContentsMargins(12, 8, 12, 8);
    auto* capsule = new QWidget(header);
    capsule->setObjectName(QStringLiteral("libraryTabCapsule"));
    // The id selector limits the style to the capsule. A rule without it would also apply to the
    // buttons inside.
    capsule->setStyleSheet(QStringLiteral("#libraryTabCapsule { background: %1; border-radius: 7px; }")
                               .arg(namedColor(NamedColor::controlBackground).name()));
    auto* row = new QHBoxLayout(capsule);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(4);
    for (const TabButtonInfo& info : kTabs) {
        auto* button = new QToolButton(capsule);
        button->setText(QString::fromUtf8(info.label));
        // Kept on the button because syncTabs draws the icon again in the colour of the active or
        // inactive state.
        button->setProperty("symbol", QString::fromUtf8(info.symbol));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setMinimumWidth(112);
        button->setCheckable(true);
        button->setAutoRaise(true);
        QFont font = button->font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        button->setFont(font);
        const LibraryTab tab = info.tab;
        connect(button, &QToolButton::clicked, this, [this, tab] { m_pane->selectTab(tab); });
        m_tabButtons.insert(int(tab), button);
        row->addWidget(button);
    }
    // Equal stretches on both sides keep the capsule centred.
    outer->addStretch(1);
    outer->addWidget(capsule);
    outer->addStretch(1);
    return header;
}

void LibraryView::syncTabs()
{
    for (const TabButtonInfo& info : kTabs) {
        QToolButton* button = m_tabButtons.value(int(info.tab));
        const bool active = m_pane->activeTab() == info.tab;
        button->setChecked(active);
        const QColor text = namedColor(active ? NamedColor::primaryLabel : NamedColor::secondaryLabel);
        button->setIcon(SymbolIcons::icon(button->property("symbol").toString(), text));
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 5px 12px; border-radius: 5px; border: none; "
                                             "background: %2; }")
                                  .arg(text.name(QColor::HexArgb),
                                      active ? namedColor(NamedColor::accent, 0.22).name(QColor::HexArgb)
                                             : QStringLiteral("transparent")));
    }
    // Hides just the button; the active tab stays as the pane has it.
    m_tabButtons.value(int(LibraryTab::savedSegues))->setVisible(m_pane->hasSavedSegues());
}

void LibraryView::syncPage()
{
    if (!hasPages()) {
        return;
    }
    // Must run before the switch below, while the stack still shows the page being left. The test
    // on the current widget limits the reset to the moment of leaving, as syncPage is also called
    // for import changes.
    if (m_imagingTab && m_pages->currentWidget() == m_imagingTab && m_pane->activeTab() != LibraryTab::imaging) {
        // Leaving the tab ends its own state; the category filter lives in the pane and stays.
        m_imagingTab->model().resetTabState();
    }
    // Both calls come before the switch: they drop the page of a tab that was left and make the
    // page of the one now active, so the pointers used in the last two cases are not null.
    syncSavedSeguesTab();
    syncVoiceTracksTab();
    switch (m_pane->activeTab()) {
    case LibraryTab::music: {
        // A start that shows the library as last known while it checks the folders keeps the
        // songs in view; an import that brings songs shows its progress.
        const MusicLibraryManager* library = m_pane->library();
        const bool importing = library && library->isImporting() && !library->isCheckingShownSongs();
        m_pages->setCurrentWidget(importing ? importProgressPage() : m_musicTab);
        return;
    }
    case LibraryTab::imaging:
        m_pages->setCurrentWidget(imagingPage());
        // A search request made before the tab was made reaches it once it shows.
        m_imagingTab->model().setSearchFocusRequest(m_pane->imagingSearchFocusRequest());
        return;
    case LibraryTab::voiceTracks:
        m_pages->setCurrentWidget(m_voiceTracksTab);
        return;
    case LibraryTab::savedSegues:
        m_pages->setCurrentWidget(m_savedSeguesTab);
        return;
    }
}

void LibraryView::syncSavedSeguesTab()
{
    const bool active = m_pane->activeTab() == LibraryTab::savedSegues;
    if (!active && m_savedSeguesTab) {
        // Leaving the tab ends it: coming back starts from All, an empty search and a new selection.
        m_pages->removeWidget(m_savedSeguesTab);
        m_savedSeguesTab->hide();
        // The deletion waits until control is back in the event loop, so a call still running
        // inside the page can finish. The pointer is cleared at once, so that the next visit makes
        // a new page.
        m_savedSeguesTab->deleteLater();
        m_savedSeguesTab = nullptr;
    }
    // Import signals call syncPage too, so this can run again while the tab is shown, and the
    // existing page must then be kept with its state.
    if (!active || m_savedSeguesTab) {
        return;
    }
    m_savedSeguesTab = new SavedSeguesLibraryView(m_pane->savedSegueStore(), m_pane->engine(), m_voiceTrackLengths, m_pages);
    m_savedSeguesTab->setPreviewer(m_pane->preview().previewer);
    SavedSeguesLibraryModel& model = m_savedSeguesTab->model();
    model.setSearchFocusRequest(m_pane->savedSegueSearchFocusRequest());
    model.setKeyboardActive(m_pane->isKeyboardActive());
    // The model is the context object, so the connection ends when the model is destroyed and the
    // captured reference is not used after that.
    connect(m_pane, &LibraryPaneModel::tabFocusRequestsChanged, &model,
        [this, &model] { model.setSearchFocusRequest(m_pane->savedSegueSearchFocusRequest()); });
    connect(m_pane, &LibraryPaneModel::keyboardActiveChanged, &model,
        [this, &model] { model.setKeyboardActive(m_pane->isKeyboardActive()); });
    m_pages->addWidget(m_savedSeguesTab);
}

VoiceTrackLibraryView* LibraryView::voiceTracksTab() const
{
    return m_voiceTracksTab;
}

// The tab lives while it is shown: each visit starts with an empty search and no selection, while
// the chosen category stays in the pane.
void LibraryView::syncVoiceTracksTab()
{
    const bool active = m_pane->activeTab() == LibraryTab::voiceTracks;
    if (!active && m_voiceTracksTab) {
        m_pages->removeWidget(m_voiceTracksTab);
        m_voiceTracksTab->hide();
        m_voiceTracksTab->deleteLater();
        m_voiceTracksTab = nullptr;
    }
    if (!active || m_voiceTracksTab) {
        return;
    }
    const LibraryPaneModel::Services::VoiceTracks& services = m_pane->voiceTracks();
    m_voiceTracksTab = new VoiceTrackLibraryView({services.manager, services.recorder, services.microphone,
                                                     services.audioSettings, m_pane->engine(), m_pane->preview()},
        &m_pane->selectedVoiceTrackCategory, m_pages);
    m_voiceTracksTab->setCompact(m_compact);
    VoiceTrackLibraryModel& model = m_voiceTracksTab->model();
    // The value reached before the page existed goes in as the baseline; later changes arrive
    // through setSearchFocusRequest.
    model.setSearchFocusRequestBaseline(m_pane->voiceTrackSearchFocusRequest());
    connect(m_pane, &LibraryPaneModel::tabFocusRequestsChanged, &model,
        [this, &model] { model.setSearchFocusRequest(m_pane->voiceTrackSearchFocusRequest()); });
    m_pages->addWidget(m_voiceTracksTab);
}

TrackLibraryEditorSheet* LibraryView::trackEditor() const
{
    return m_trackEditor;
}

void LibraryView::syncTrackEditor()
{
    // sheetsChanged is shared by the sheets, so this also runs when no editor is wanted or one is
    // already open.
    if (!m_pane->editingTrackSong || m_trackEditor) {
        return;
    }
    TrackLibraryEditorSheet::Services services;
    services.previewer = m_pane->preview();
    // The sheet is a child of the window and not of this view, so the callback holds a guarded
    // pointer. With the library gone the edits are dropped.
    services.applyEdits = [library = QPointer<MusicLibraryManager>(m_pane->library())](
                              const TrackLibraryEdits& edits, const Song& song, std::optional<double> analysedDuration) {
        if (library) {
            library->applyTrackEdits(edits, song.id, analysedDuration);
        }
    };
    m_trackEditor = new TrackLibraryEditorSheet(*m_pane->editingTrackSong, std::move(services), window());
    // finished comes for accept and reject alike. The chosen song is cleared here, or the next
    // sheetsChanged could open the editor for it again.
    connect(m_trackEditor, &QDialog::finished, this, [this] {
        m_pane->editingTrackSong.reset();
        if (m_trackEditor) {
            m_trackEditor->deleteLater();
        }
    });
    // open() makes the sheet modal to its window and returns at once, so the outcome is handled in
    // finished and not after this line.
    m_trackEditor->open();
}

SpotifyTrackInfoSheet* LibraryView::trackInfoSheet() const
{
    return m_trackInfoSheet;
}

// One sheet at a time, for the song the row menu chose; closing it clears the choice.
void LibraryView::syncTrackInfoSheet()
{
    if (!m_pane->spotifyLookupSong || m_trackInfoSheet) {
        return;
    }
    m_trackInfoSheet = new SpotifyTrackInfoSheet(*m_pane->spotifyLookupSong, window());
    m_trackInfoSheet->setAttribute(Qt::WA_DeleteOnClose);
    // Emptying the choice keeps a later sheetsChanged from opening the sheet again for the same
    // song.
    connect(m_trackInfoSheet, &QDialog::finished, this, [this] { m_pane->spotifyLookupSong.reset(); });
    m_trackInfoSheet->open();
}

MusicBucketEditorSheet* LibraryView::bucketEditor() const
{
    return m_bucketEditor;
}

void LibraryView::syncBucketEditor()
{
    if (!m_pane->showBucketEditor || m_bucketEditor) {
        return;
    }
    const QPointer<LibraryPaneModel> pane(m_pane);
    // The save callback gives false once the pane is gone.
    m_bucketEditor = new MusicBucketEditorSheet(
        m_pane->editingBucket, [pane](const MusicCustomBucket& bucket) { return pane && pane->saveEditedFolder(bucket); }, window());
    m_bucketEditor->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet can still be read in this handler, because WA_DeleteOnClose deletes it later,
    // through the event loop.
    connect(m_bucketEditor, &QDialog::finished, this, [this] {
        // The caller's working copy keeps what was typed, as the sheet left it.
        m_pane->editingBucket = m_bucketEditor->workingCopy();
        m_pane->showBucketEditor = false;
    });
    m_bucketEditor->open();
}

SpotifyPlaylistImportSheet* LibraryView::playlistImporter() const
{
    return m_playlistImporter;
}

void LibraryView::syncPlaylistImporter()
{
    if (!m_pane->showSpotifyPlaylistImporter || m_playlistImporter) {
        return;
    }
    const QPointer<LibraryPaneModel> pane(m_pane);
    m_playlistImporter = new SpotifyPlaylistImportSheet(m_pane->chartStore(), m_pane->bearerToken(),
        [pane](const QString& id) {
            if (pane) {
                pane->spotifyPlaylistAdded(id);
            }
        },
        window());
    m_playlistImporter->setAttribute(Qt::WA_DeleteOnClose);
    // No signal is sent: with the flag lowered, the next sheetsChanged finds nothing to open.
    connect(m_playlistImporter, &QDialog::finished, this, [this] { m_pane->showSpotifyPlaylistImporter = false; });
    m_playlistImporter->open();
}

LibraryToolsSheet* LibraryView::toolsSheet() const
{
    return m_toolsSheet;
}

void LibraryView::syncToolsSheet()
{
    // This sheet can also be closed from the pane: lowering the flag and sending sheetsChanged
    // shuts it.
    if (!m_pane->showLibraryTools) {
        if (m_toolsSheet) {
            m_toolsSheet->close();
        }
        return;
    }
    if (m_toolsSheet) {
        return;
    }
    const QPointer<MusicLibraryManager> library(m_pane->library());
    const QPointer<LibraryPaneModel> pane(m_pane);
    // The sheet calls loadTrackCount and loadResults in its constructor, so the functions must be
    // complete here. The entries have to keep the order in which Functions declares them, as C++
    // requires. With the library gone the counts are 0.
    LibraryToolsSheet::Functions functions{
        .loadResults =
            [library](std::function<void(QList<LibraryToolResult>)> done) {
                if (library) {
                    library->runLibraryTools(std::move(done));
                }
            },
        .loadTrackCount = [library] { return library ? qint64(library->songs().size()) : qint64(0); },
        .onInferMetadataFromFilenames = [library](const QSet<QUuid>& ids) { return library ? library->inferMetadataFromFilenames(ids) : 0; },
        .onRemoveSongsFromLibrary = [library](const QSet<QUuid>& ids) { return library ? library->removeSongsFromLibrary(ids) : 0; },
        .onRefreshMetadata =
            [library](const QSet<QUuid>& ids, std::function<void(qint64)> done) {
                if (library) {
                    library->refreshMetadata(ids, std::move(done));
                }
            },
        .onEditSong = [pane](const Song& song) { if (pane) pane->editSongFromTools(song); },
        .onRevealSong = [](const Song& song) { FileManagerReveal::reveal(song.url.toLocalFile()); },
        .onSelectSong = [pane](const Song& song) { if (pane) pane->selectSongFromTools(song); },
    };
    m_toolsSheet = new LibraryToolsSheet(std::move(functions), window());
    m_toolsSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_toolsSheet, &QDialog::finished, this, [this] {
        // Closing by hand finds the flag still set, lowers it and sends the signal. If the pane
        // lowered it first, nothing is sent. The flag goes down before the emit because the emit
        // runs syncToolsSheet again, which would otherwise see a sheet still wanted.
        if (m_pane->showLibraryTools) {
            m_pane->showLibraryTools = false;
            emit m_pane->sheetsChanged();
        }
    });
    m_toolsSheet->open();
}

// Null while the stack is empty.
QWidget* LibraryView::currentPage() const
{
    return m_pages->currentWidget();
}

void LibraryView::whenRowsShown(std::function<void()> done)
{
    if (!hasPages()) {
        m_waitingForRows.push_back(std::move(done));
        return;
    }
    // Tells the pane what showEvent would tell it, so the wait does not depend on the view having
    // been shown.
    m_pane->setHostWindow(window());
    m_pane->paneDidAppear();
    // The handler has to end its own connection, which is known only after connect returns.
    // Sharing the handle lets it see the value filled in later; when called directly the handle is
    // still empty and disconnect does nothing.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // Runs at each visibleSongIDsChanged and returns while the rows do not match. It disconnects
    // before calling done, so done runs once.
    auto finishOnceShown = [this, connection, done = std::move(done)] {
        if (!rowsHoldTheLibrary()) {
            return;
        }
        QObject::disconnect(*connection);
        // The rows painted once, as the window will paint them.
        static_cast<void>(m_musicTab->table()->viewport()->grab());
        done();
    };
    // A list that already matches is answered at once, since no further signal may come for it.
    if (rowsHoldTheLibrary()) {
        finishOnceShown();
        return;
    }
    *connection = connect(m_pane, &LibraryPaneModel::visibleSongIDsChanged, this, finishOnceShown);
}

// Compares sizes, not songs. With 500 songs and a filter that leaves 40, the index must have 500
// records and both the visible ids and the rows must number 40; rows still at 0 do not pass.
// Without a library the index must be empty. It reads the music tab, so the pages must exist.
bool LibraryView::rowsHoldTheLibrary() const
{
    const MusicLibraryManager* library = m_pane->library();
    const qsizetype songs = library ? library->songs().size() : 0;
    const QAbstractItemModel* rows = m_musicTab->table()->model();
    // The visible list counts only once it answers the latest refresh: one still on a worker
    // leaves the rows as they were (none, before the first), which would pass for a match.
    return m_pane->libraryIndex()->records().size() == songs && m_pane->visibleSongsAreCurrent() && rows
        && rows->rowCount() == m_pane->visibleSongIDs().size();
}

void LibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimising. The pane
    // is told when the view itself is shown, not for these.
    if (event->spontaneous()) {
        return;
    }
    m_pane->setHostWindow(window());
    m_pane->reloadSavedSegues();
    m_pane->paneDidAppear();
}

void LibraryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising the window is spontaneous too, so the pane stays active through it.
    if (!event->spontaneous()) {
        m_pane->paneDidDisappear();
    }
}

bool LibraryView::event(QEvent* event)
{
    // A visible view given a new parent may now sit in another window. A hidden one needs nothing
    // here, since showEvent passes the window on when it next appears.
    if (event->type() == QEvent::ParentChange && isVisible()) {
        m_pane->setHostWindow(window());
    }
    return QWidget::event(event);
}

} // namespace kestovane
