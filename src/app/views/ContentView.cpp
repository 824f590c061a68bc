#include "app/views/ContentView.h"

#include "app/KestovaneApp.h"
#include "app/SafetyStreamProfileReader.h"
#include "app/views/ToolbarView.h"
#include "audio/AudioSettings.h"
#include "library/MusicLibraryManager.h"
#include "library/views/LibraryView.h"
#include "library/views/MusicTabView.h"
#include "microphone/views/MicrophoneStrip.h"
#include "platform/foundation/Clock.h"
#include "statistics/views/StatisticsView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/NamedColor.h"
#include "playout/PersistLiveSeguePoint.h"
#include "playout/views/PlayoutLogSegueEditing.h"
#include "playout/views/PlayoutLogView.h"
#include "segues/views/SegueEditorWindow.h"
#include "shows/AutomationBuildInputs.h"
#include "shows/AutomationController.h"
#include "shows/AutomationSongKeyCache.h"
#include "shows/views/PlayoutAutomationEditorSheet.h"
#include "shows/views/ShowManagerSheet.h"
#include "studio/OnAirSafetyCenter.h"
#include "studio/HotspotManager.h"
#include "studio/views/HotspotGridMetrics.h"
#include "studio/views/HotspotPad.h"
#include "studio/views/HotspotsView.h"
#include "studio/views/OnAirSafetyCenterView.h"
#include "studio/views/OnAirStrip.h"

#include <QHeaderView>
#include <QLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestovane {
namespace {

const QString kLogSideKey = QStringLiteral("appearancePlayoutLogSide");

// Asks for the whole wall's height, so the wall shows all its rows whenever the column has room.
class HotspotWallScroller final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        return {QScrollArea::sizeHint().width(), widget() ? widget()->height() : 0};
    }
};

// Tells the studio after each of its resizes, once it has shared the new height out.
class LibraryColumnSplit final : public QSplitter {
public:
    LibraryColumnSplit(QWidget* parent, std::function<void()> resized)
        : QSplitter(Qt::Vertical, parent)
        , m_resized(std::move(resized))
    {
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QSplitter::resizeEvent(event);
        m_resized();
    }

private:
    std::function<void()> m_resized;
};

} // namespace

bool ContentView::logPaneIsSecond(const QString& side)
{
    return side == QStringLiteral("right");
}

ContentView::ContentView(KestovaneApp& app, QWidget* parent, Making making)
    : QWidget(parent)
    , m_app(app)
    , m_safetyCenter(std::make_shared<OnAirSafetyCenter>(UserDefaults::standard()))
{
    m_safetyCenter->setPlayoutEngine(&app.playoutEngine());
    m_safetyCenter->setPreviewer(&app.previewer());
    m_safetyCenter->setSelectedProfileEnabledReader([]() -> std::optional<bool> {
        const auto profile = SafetyStreamProfileReader::selectedSafetyBroadcastConfig(UserDefaults::standard());
        return profile ? std::optional<bool>(profile->enabled) : std::nullopt;
    });
    m_safetyCenter->setSelectedStreamConfigReader([] { return SafetyStreamProfileReader::selectedStreamConfig(UserDefaults::standard()); });
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::appBackground));
    setPalette(palette);

    m_studio = new QVBoxLayout(this);
    m_studio->setContentsMargins(0, 0, 0, 0);
    m_studio->setSpacing(0);
    m_making = new StudioWarmUp(makingSteps(), this);
    if (making == Making::whole) {
        m_making->finishNow();
    } else {
        m_making->start();
    }
}

// A pane a step; in order, as each adds itself below the one before.
std::vector<StudioWarmUp::Step> ContentView::makingSteps()
{
    return {
        // The wall's service reads its stored pads; the banner and the wall both use it.
        [this] { m_app.hotspotManager(); },
        [this] { makeStrips(); },
        [this] { makeLogPane(); },
        [this] { makeLibraryView(); },
        [this] { m_libraryView->makePages(); },
        [this] { makeHotspotWall(); },
        [this] { followPreferences(); },
    };
}

bool ContentView::isWhole() const
{
    return m_making->isFinished();
}

void ContentView::whenWhole(std::function<void()> then)
{
    if (isWhole()) {
        then();
        return;
    }
    m_making->whenFinished(std::move(then));
}

void ContentView::finishMaking()
{
    m_making->finishNow();
}

void ContentView::makeStrips()
{
    KestovaneApp& app = m_app;
    m_toolbar = new ToolbarView({app.recordingService(), app.broadcastService(), app.audioSettings(), app.updateMonitor()},
        [this] { openStatistics(); }, this);
    m_studio->addWidget(m_toolbar);
    m_safetyBanner = new OnAirSafetyCenterView({*m_safetyCenter, app.playoutEngine(), app.audioSettings(), app.microphoneService(),
                                                   app.recordingService(), app.broadcastService(), UserDefaults::standard(),
                                                   &app.hotspotManager(), &app.previewer(),
                                                   [this] { m_toolbar->quickBroadcast().startQuickBroadcast(); }},
        this);
    m_onAirStrip = new OnAirStrip(app.playoutEngine(), this);
    m_onAirStrip->setObjectName(QStringLiteral("onAirStrip"));
    m_microphoneStrip = new MicrophoneStrip(app.microphoneService(), app.audioSettings(), this);
    m_microphoneStrip->setObjectName(QStringLiteral("microphoneStrip"));
    m_studio->addWidget(m_safetyBanner);
    m_studio->addWidget(m_onAirStrip);
    m_studio->addWidget(m_microphoneStrip);
}

void ContentView::makeLogPane()
{
    KestovaneApp& app = m_app;
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
    m_studio->addWidget(m_split, 1);
    m_logPane = new PlayoutLogView(app.playoutEngine(), app.savedSegueStore(), m_split);
    m_logPane->setMinimumWidth(kLogPaneMinimumWidth);
    m_logPane->setMaximumWidth(kLogPaneMaximumWidth);
    m_logPane->setShowManager([this, &app] {
        auto* sheet = new ShowManagerSheet(app.playoutEngine(), window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    m_logPane->segueEditing().audioSettings = &app.audioSettings();
    m_logPane->segueEditing().microphoneService = &app.voiceTakeRecorder();
    m_logPane->segueEditing().voiceTrackManager = &app.voiceTakeLibrary();
    m_logPane->setSegueEditorWindow([](SegueEditorRequest request) { openSegueEditorWindow(std::move(request)); });
    m_logPane->setAutomationEditor([this, &app] {
        auto* sheet = new PlayoutAutomationEditorSheet(app.playoutEngine(), app.libraryManager(), app.imagingManager(),
            m_logPane->automation(), window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    // The songs' rule keys are made on a worker as soon as the songs change and kept between builds.
    auto songKeys = std::make_shared<AutomationSongKeyCache>(BackgroundTaskRunner::threadPool());
    songKeys->songsChanged(app.libraryManager().songs());
    connect(&app.libraryManager(), &MusicLibraryManager::songsChanged, this,
        [songKeys, &app] { songKeys->songsChanged(app.libraryManager().songs()); });
    m_logPane->automation().setBuildInputsSource([&app, songKeys](const PlayoutAutomationSettings& settings) {
        return AutomationBuildInputs::from(
            settings, app.playoutEngine(), app.libraryManager(), app.imagingManager(), *songKeys);
    });
    m_logPane->setLiveSeguePointWriteBack([&app](const PlayoutEngine::LiveSeguePointResult& result) {
        persistLiveSeguePoint(result, app.libraryManager(), app.imagingManager());
    });
}

// The library view's frame and model first; its pages on the next step.
void ContentView::makeLibraryView()
{
    KestovaneApp& app = m_app;
    m_libraryColumn = new LibraryColumnSplit(m_split, [this] { placeLibrarySplit(); });
    m_libraryColumn->setObjectName(QStringLiteral("libraryColumn"));
    m_libraryColumn->setMinimumWidth(kLibraryColumnMinimumWidth);
    m_libraryColumn->setChildrenCollapsible(false);
    m_libraryColumn->setHandleWidth(5);
    LibraryPaneModel::Services services;
    services.library = &app.libraryManager();
    services.engine = &app.playoutEngine();
    services.savedSegueStore = &app.savedSegueStore();
    services.preview = LibraryPaneModel::PreviewSeam::of(&app.previewer());
    services.imaging = &app.imagingManager();
    services.voiceTracks = {&app.voiceTrackManager(), &app.voiceTrackRecorder(), &app.microphoneService(), &app.audioSettings()};
    m_libraryView = new LibraryView(std::move(services), BackgroundTaskRunner::threadPool(), m_libraryColumn,
        LibraryView::Making::pagesLater);
    m_libraryColumn->addWidget(m_libraryView);
    // A taller or shorter window changes the library's share; the wall keeps its height.
    m_libraryColumn->setStretchFactor(0, 1);
}

void ContentView::makeHotspotWall()
{
    // Made inside the column, never as a window of its own, then handed to its scroller.
    m_hotspots = new HotspotsView(m_app.hotspotManager(), m_libraryColumn);
    holdLibraryLeastHeight();
    m_libraryColumn->addWidget(makeHotspotScroller(m_libraryColumn));
    m_libraryColumn->setStretchFactor(1, 0);
    connect(m_libraryColumn, &QSplitter::splitterMoved, this, [this] {
        UserDefaults::standard().setInteger(kHotspotWallHeightKey, m_hotspotScroller->height());
    });
}

void ContentView::followPreferences()
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.observe(kLogSideKey, this, [this] { applyLogSide(); });
    defaults.observe(KestovaneApp::kSafetyCenterHiddenKey, this, [this] { applySlots(); });
    connect(&m_app.audioSettings(), &AudioSettings::inputEnabledChanged, this, &ContentView::applySlots);
    applyLogSide();
    applySlots();
    placeDivider();
    applyCompact();
}

// The wall is given at most the height of all its rows and at least a strip of its pads; given
// less than all, it scrolls.
QWidget* ContentView::makeHotspotScroller(QWidget* column)
{
    m_hotspotScroller = new HotspotWallScroller(column);
    m_hotspotScroller->setObjectName(QStringLiteral("hotspotScroller"));
    m_hotspotScroller->setFrameShape(QFrame::NoFrame);
    m_hotspotScroller->setWidgetResizable(true);
    m_hotspotScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hotspotScroller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_hotspotScroller->setWidget(m_hotspots);
    m_hotspots->setHidden(!m_app.hotspotManager().isEnabled()); // the scroller shows what it is given
    m_hotspots->installEventFilter(this);
    followHotspotWall();
    return m_hotspotScroller;
}

int ContentView::hotspotWallLeastHeight() const
{
    if (!m_hotspots) {
        return 0;
    }
    const HotspotGridMetrics grid = m_hotspots->metrics();
    return int(std::ceil(grid.height(std::min(int(m_hotspots->pads().size()), grid.columns))));
}

// The library's least height is the music page's (a few whole song rows under its bars), taken
// before the other tabs' pages are made, so a taller page shown later never pushes the wall down.
// Taken again at the first show, once the page's layout has its rows.
void ContentView::holdLibraryLeastHeight()
{
    m_libraryView->setMinimumHeight(0);
    if (QLayout* layout = m_libraryView->layout()) {
        layout->activate();
    }
    m_libraryView->setMinimumHeight(m_libraryView->minimumSizeHint().height());
}

void ContentView::followHotspotWall()
{
    const int wall = m_hotspots->height();
    m_hotspotScroller->setMaximumHeight(wall);
    m_hotspotScroller->setMinimumHeight(std::min(wall, hotspotWallLeastHeight()));
    m_hotspotScroller->setVisible(!m_hotspots->isHidden());
    m_hotspotScroller->updateGeometry();
    placeLibrarySplit();
}

// The wall at the height the operator left it; until the border is first moved, the library keeps
// room for a few whole song rows and the wall takes what is left, up to all its rows.
void ContentView::placeLibrarySplit()
{
    if (!m_hotspotScroller || !m_libraryView->hasPages() || m_hotspotScroller->isHidden() || m_libraryColumn->height() <= 0) {
        return;
    }
    const int handle = m_libraryColumn->handleWidth();
    const int room = m_libraryColumn->height() - handle;
    UserDefaults& defaults = UserDefaults::standard();
    const bool moved = defaults.object(kHotspotWallHeightKey).isValid();
    const int wanted = moved ? int(std::clamp<qint64>(defaults.integerForKey(kHotspotWallHeightKey), 0, room))
                             : room - libraryHeightFor(kLibraryRowsByDefault);
    const int wall = std::clamp(wanted, m_hotspotScroller->minimumHeight(), m_hotspotScroller->maximumHeight());
    if (m_hotspotScroller->height() != wall || m_libraryView->height() != room - wall) {
        m_libraryColumn->setSizes({std::max(room - wall, 0), wall});
    }
}

// The library pane's height that shows `rows` song rows in its music table.
int ContentView::libraryHeightFor(double rows) const
{
    const QTableView* table = m_libraryView->musicTab()->table();
    const int chrome = m_libraryView->height() - table->viewport()->height();
    return chrome + int(std::ceil(rows * table->verticalHeader()->defaultSectionSize()));
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_hotspots && (event->type() == QEvent::Resize || event->type() == QEvent::ShowToParent
                                     || event->type() == QEvent::HideToParent)) {
        followHotspotWall();
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Starting the program mix takes a good part of a frame: it runs on a turn of its own, not on
    // the one that shows the studio. Only the first show's bind registers.
    Clock::shared().after(kWatchAfterShowSeconds, [this] { m_safetyCenter->bind(m_app.broadcastService()); }, this);
    if (m_hotspots && !m_heldLibraryLeastHeight) {
        m_heldLibraryLeastHeight = true;
        holdLibraryLeastHeight();
    }
    placeDivider();
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyCompact();
}

// Follows the studio's height; the strips and the library are made by then.
void ContentView::applyCompact()
{
    if (!m_hotspots) {
        return;
    }
    const bool compact = height() > 0 && height() < kCompactBelowHeight;
    if (compact == m_compact) {
        return;
    }
    m_compact = compact;
    static_cast<OnAirSafetyCenterView*>(m_safetyBanner)->setCompact(compact);
    static_cast<OnAirStrip*>(m_onAirStrip)->setCompact(compact);
    static_cast<MicrophoneStrip*>(m_microphoneStrip)->setCompact(compact);
    m_libraryView->setCompact(compact);
}

void ContentView::placeDivider()
{
    if (m_placedDivider || !m_split || !isVisible() || width() <= 0) {
        return;
    }
    // The log pane starts at its widest, so its header's controls show their titles whole.
    m_placedDivider = true;
    const int log = kLogPaneMaximumWidth;
    const int library = std::max(width() - log, kLibraryColumnMinimumWidth);
    m_split->setSizes(logPaneIsSecond(UserDefaults::standard().stringForKey(kLogSideKey).value_or(QString()))
            ? QList<int>{library, log}
            : QList<int>{log, library});
}

StatisticsView* ContentView::statisticsSheet() const
{
    return m_statistics;
}

void ContentView::openStatistics()
{
    if (m_statistics) {
        m_statistics->raise();
        return;
    }
    // A new sheet each time, so every opening starts from the empty snapshot.
    m_statistics = new StatisticsView(m_app.playoutEngine(), window());
    m_statistics->setAttribute(Qt::WA_DeleteOnClose);
    m_statistics->open();
}

void ContentView::applyLogSide()
{
    const bool second = logPaneIsSecond(UserDefaults::standard().stringForKey(kLogSideKey).value_or(QString()));
    m_split->insertWidget(second ? 1 : 0, m_logPane);
}

void ContentView::applySlots()
{
    m_safetyBanner->setVisible(!UserDefaults::standard().boolForKey(KestovaneApp::kSafetyCenterHiddenKey));
    // The microphone strip exists only while input is on.
    m_microphoneStrip->setVisible(m_app.audioSettings().inputEnabled());
}

} // namespace kestovane
