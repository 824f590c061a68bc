#include "app/views/MainWindow.h"

#include "app/KestovaneApp.h"
#include "app/QuitConfirmation.h"
#include "app/StartupSequence.h"
#include "app/views/AppMenus.h"
#include "app/views/MenuBarExtra.h"
#include "app/views/EarlyDevelopmentNoticeView.h"
#include "app/views/HandOverFade.h"
#include "app/views/ContentView.h"
#include "app/views/MainAppView.h"
#include "app/views/SettingsWindow.h"
#include "app/views/StartupLoadingView.h"
#include "app/views/StudioWarmUp.h"
#include "library/views/LibraryView.h"
#include "onboarding/views/KestovaneOnboardingView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkerThreadPool.h"
#include "platform/views/ScreenFit.h"

#include <QAction>
#include <QBackingStore>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

namespace kestovane {

MainWindow::MainWindow(KestovaneApp& app, QWidget* parent)
    : QMainWindow(parent)
    , m_app(app)
{
    setWindowTitle(QStringLiteral("Kestovane"));
    // The previewer belongs to the window's views; the first window to need it makes it.
    m_app.previewer();

    m_menus = new AppMenus(app, [this] { openSettingsWindow(); }, [this] { m_app.quitConfirmation().requestQuit(this); }, this);
    m_menus->fill(*menuBar());
    m_menuBarExtra = new MenuBarExtra(app.audioSettings(), app.broadcastService(), m_menus->programMuteAction(), this);

    std::vector<StudioWarmUp::Step> warmUpSteps = StudioWarmUp::studioSteps();
    // The loading view's backdrop first: it is the next thing the window shows.
    warmUpSteps.insert(warmUpSteps.begin(), [this] {
        if (!m_loading) {
            StartupLoadingView::prepareLook(m_pages->size(), devicePixelRatioF());
        }
    });
    m_warmUp = new StudioWarmUp(std::move(warmUpSteps), this);
    m_pages = new QStackedWidget(this);
    setCentralWidget(m_pages);
    connect(&m_app, &KestovaneApp::rootScreenChanged, this, &MainWindow::render);
    // "Library Updated" comes once the songs it announces are in the main content's rows, made
    // behind the loading view, so they are there when the report is dismissed.
    m_app.startupSequence().setBeforeImportReport([window = QPointer<MainWindow>(this)](std::function<void()> ready) {
        if (!window) {
            ready();
            return;
        }
        window->prepareMainContent(std::move(ready));
    });
    render();
    placeWithin(ScreenFit::availableArea(*this));
}

void MainWindow::placeWithin(const QRect& area)
{
    // Frames here are the window's position (its decorations' corner) and its inner size.
    const QMargins margins = ScreenFit::frameMargins(*this);
    const QSize decorations(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize least = minimumSizeHint().expandedTo(minimumSize());
    const QStringList stored = UserDefaults::standard().stringForKey(kFrameKey).value_or(QString()).split(QLatin1Char(' '));
    QRect frame;
    if (stored.size() == 4) {
        frame = QRect(stored[0].toInt(), stored[1].toInt(), stored[2].toInt(), stored[3].toInt());
    }
    const bool fits = frame.width() >= least.width() && frame.height() >= least.height()
        && (area.isEmpty() || area.contains(QRect(frame.topLeft(), frame.size() + decorations)));
    if (!fits) {
        QRect outer(QPoint(), kDefaultSize.expandedTo(least) + decorations);
        outer = ScreenFit::fitted(outer, area, least + decorations);
        if (!area.isEmpty()) {
            outer.moveCenter(area.center());
            outer = ScreenFit::fitted(outer, area, least + decorations);
        }
        frame = QRect(outer.topLeft(), outer.size() - decorations);
    }
    resize(frame.size());
    move(frame.topLeft());
    rememberFrame();
}

void MainWindow::rememberFrame()
{
    if (!isVisible() || isMaximized() || isMinimized() || isFullScreen()) {
        return;
    }
    UserDefaults::standard().setString(kFrameKey, QStringLiteral("%1 %2 %3 %4").arg(x()).arg(y()).arg(width()).arg(height()));
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    rememberFrame();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    rememberFrame();
}

MainWindow::~MainWindow()
{
    delete m_settingsWindow;
}

QWidget* MainWindow::currentPage() const
{
    return m_pages->currentWidget();
}

SettingsWindow* MainWindow::openSettingsWindow()
{
    if (!m_settingsWindow) {
        m_settingsWindow = new SettingsWindow(m_app);
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    return m_settingsWindow;
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_wasShown) {
        return;
    }
    m_wasShown = true;
    fillWindowPictureBeforeMapping();
    m_app.wireServices();
    // Reported after the layout pass of the first show, as a window accessor would.
    QTimer::singleShot(0, this, [this] { m_app.handlePrimaryWindowChange(this); });
}

// The first frame draws into a picture of the whole window, shared with the display, and the
// first fill of that picture faults its memory in a page at a time: with the frame's own drawing,
// the longest turn of a start on a busy machine. It is made and filled here, while the window is
// not yet mapped, so the first frame finds it ready. A window mapped at another size has it made
// again, as before.
void MainWindow::fillWindowPictureBeforeMapping()
{
    QBackingStore* store = backingStore();
    if (!store || size().isEmpty()) {
        return;
    }
    store->resize(size());
    const QRect whole(QPoint(0, 0), size());
    store->beginPaint(whole);
    if (QPaintDevice* device = store->paintDevice()) {
        QPainter painter(device);
        painter.fillRect(whole, palette().color(QPalette::Window));
    }
    store->endPaint();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QuitConfirmation& quit = m_app.quitConfirmation();
    if (quit.isTerminating()) {
        event->accept();
        return;
    }
    event->ignore();
    quit.requestQuit(this);
}

void MainWindow::render()
{
    if (holdsLoadingViewForStudio()) {
        return;
    }
    QWidget* page = pageForCurrentScreen();
    if (page != m_notice) {
        m_app.readLibraryNow();
    }
    if (m_pages->indexOf(page) < 0) {
        m_pages->addWidget(page);
    }
    const bool handOver = m_pages->currentWidget() == m_loading && page == m_main && m_loading;
    if (handOver && isVisible() && m_loadingLook.isNull()) {
        // The loading view's last look, for the studio to fade in over, is drawn on a pass of its
        // own: the input that came meanwhile is answered before the studio is shown.
        m_loadingLook = loadingViewsLook();
        Clock::shared().after(kGapForInputSeconds, [this] { render(); }, this);
        return;
    }
    QPixmap loadingLook = std::exchange(m_loadingLook, QPixmap());
    if (!handOver || loadingLook.deviceIndependentSize().toSize() != m_pages->size()) {
        loadingLook = QPixmap();
    }
    m_pages->setCurrentWidget(page);
    if (handOver) {
        HandOverFade::start(std::move(loadingLook), *m_pages, kHandOverSeconds, std::exchange(m_studioPicture, QPixmap()));
    }
    if (page == m_loading) {
        m_app.startStartupSequenceIfNeeded();
        prepareMainContentOnceLoadingShows();
    }
}

bool MainWindow::holdsLoadingViewForStudio()
{
    const bool loadingShows = m_loading && m_pages->currentWidget() == m_loading;
    if (m_app.rootScreen() != KestovaneApp::Screen::main || !loadingShows) {
        return false;
    }
    if (!m_main) {
        prepareMainContent({});
    }
    if (m_main->contentView()->isWhole()) {
        return false;
    }
    if (!std::exchange(m_handOverWaitsForStudio, true)) {
        m_main->contentView()->whenWhole([this] {
            m_handOverWaitsForStudio = false;
            render();
        });
    }
    return true;
}

// Making the studio's widgets holds the main thread for a while: it waits until the loading view
// has drawn its first frame, so the click that brought the view up and that frame come first, and
// until what the warm-up loads is in the caches.
void MainWindow::prepareMainContentOnceLoadingShows()
{
    if (m_main) {
        prepareMainContent({});
        return;
    }
    m_loading->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_notice && event->type() == QEvent::Paint) {
        m_notice->removeEventFilter(this);
        // After this frame: the song cache's decoding keeps every core busy, and begun earlier it
        // would slow the very frame it waits for. Begun with the warm-up it would stretch the
        // warm-up's steps on a busy machine, so it waits for them too, unless a click on the
        // notice asks for the songs first. The warm-up's first step waits a frame more, so the
        // event loop answers the input that came while the notice was drawn before that step runs.
        QMetaObject::invokeMethod(this, [this] {
            Clock::shared().after(kGapForInputSeconds, [this] {
                m_warmUp->whenFinished([this] { m_app.readLibraryNow(); });
            }, this);
        }, Qt::QueuedConnection);
    }
    if (watched == m_loading && event->type() == QEvent::Paint) {
        m_loading->removeEventFilter(this);
        // The fonts and icons first, a step per pass, then the widgets on a pass of their own.
        m_warmUp->whenFinished([this] { prepareMainContent({}); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::prepareMainContent(std::function<void()> rowsShown)
{
    // Made behind the loading view, its rows follow the library from the start (the songs of the
    // song cache come before the folders are checked), so the hand-over finds them in place.
    if (!m_main) {
        m_main = new MainAppView(m_app, nullptr, nullptr, ContentView::Making::inPasses);
        m_pages->addWidget(m_main);
    }
    ContentView* content = m_main->contentView();
    content->whenWhole([content = QPointer<ContentView>(content), rowsShown = std::move(rowsShown)]() mutable {
        if (content) {
            content->libraryView()->whenRowsShown(rowsShown ? std::move(rowsShown) : [] {});
        }
    });
    content->whenWhole([this] { Clock::shared().after(kGapForInputSeconds, [this] { drawStudioOnceAhead(); }, this); });
}

// The studio's first drawing loads glyphs, lays out the rows and draws the symbols: made here,
// behind the loading view, so the hand-over's drawing finds all of it ready. Each band of the
// drawing takes a pass of its own: the whole first drawing holds the main thread several frames
// on a busy machine.
void MainWindow::drawStudioOnceAhead()
{
    if (!m_main || m_pages->currentWidget() != m_loading || !m_studioPicture.isNull() || m_pages->size().isEmpty()) {
        return;
    }
    if (m_studioCanvas.isNull() || m_loadingPicture.isNull()) {
        readyHandOverPictures();
        return;
    }
    m_main->resize(m_pages->size());
    HandOverFade::drawBand(*m_main, m_studioCanvas, m_studioBandsDrawn, kStudioBandsDrawnAhead);
    if (++m_studioBandsDrawn == kStudioBandsDrawnAhead) {
        m_studioPicture = std::exchange(m_studioCanvas, QPixmap());
        return;
    }
    Clock::shared().after(kGapForInputSeconds, [this] { drawStudioOnceAhead(); }, this);
}

// The picture the studio is drawn into and the one the loading view's last look will be drawn
// into are made on a worker: a window-sized picture's fresh memory faults in a page at a time on
// its first write, several frames of the main thread on a busy machine. They are taken over
// here without a copy, and the drawing goes on a pass later.
void MainWindow::readyHandOverPictures()
{
    if (std::exchange(m_handOverPicturesAsked, true)) {
        return;
    }
    const HandOverFade::CanvasShape shape = HandOverFade::canvasShapeFor(*m_pages);
    // Ahead of the library work queued on the pool: the hand-over may be only a few frames away.
    constexpr int kAheadOfQueuedWork = 1;
    workerThreadPool().start([shape, window = QPointer<MainWindow>(this)] {
        auto studio = std::make_shared<QImage>(HandOverFade::blankImage(shape));
        auto loading = std::make_shared<QImage>(HandOverFade::blankImage(shape));
        runOnMainThread([window, shape, studio, loading] {
            if (window) {
                window->takeHandOverPictures(shape, std::move(*studio), std::move(*loading));
            }
        });
    }, kAheadOfQueuedWork);
}

void MainWindow::takeHandOverPictures(const HandOverFade::CanvasShape& shape, QImage studio, QImage loading)
{
    m_handOverPicturesAsked = false;
    if (HandOverFade::canvasShapeFor(*m_pages) != shape) {
        // The window changed meanwhile: pictures of its new size are asked for.
        drawStudioOnceAhead();
        return;
    }
    m_studioCanvas = HandOverFade::canvasFromImage(std::move(studio), shape.ratio);
    m_loadingPicture = HandOverFade::canvasFromImage(std::move(loading), shape.ratio);
    Clock::shared().after(kGapForInputSeconds, [this] { drawStudioOnceAhead(); }, this);
}

QPixmap MainWindow::loadingViewsLook()
{
    return HandOverFade::drawn(*m_pages, std::exchange(m_loadingPicture, QPixmap()));
}

MainAppView* MainWindow::mainPage()
{
    if (!m_main) {
        m_main = new MainAppView(m_app);
    }
    m_main->contentView()->finishMaking();
    return m_main;
}

QWidget* MainWindow::pageForCurrentScreen()
{
    switch (m_app.rootScreen()) {
    case KestovaneApp::Screen::notice:
        if (!m_notice) {
            m_notice = new EarlyDevelopmentNoticeView([this] { m_app.acceptEarlyDevelopmentNotice(); });
            // While the operator reads the notice, the studio's fonts and icons are loaded bit by bit.
            m_notice->installEventFilter(this);
        }
        return m_notice;
    case KestovaneApp::Screen::onboarding:
        if (!m_onboarding) {
            m_onboarding = new KestovaneOnboardingView(m_app.libraryManager(), m_app.imagingManager(), m_app.audioSettings(),
                [this] { m_app.finishOnboarding(); });
        }
        return m_onboarding;
    case KestovaneApp::Screen::loading:
        if (!m_loading) {
            m_loading = new StartupLoadingView(m_app.libraryManager(), m_app.imagingManager());
        }
        return m_loading;
    case KestovaneApp::Screen::main:
        return mainPage();
    }
    return nullptr;
}

} // namespace kestovane
