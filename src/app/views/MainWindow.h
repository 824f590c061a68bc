#pragma once

#include "app/views/HandOverFade.h"

#include <QImage>
#include <QMainWindow>
#include <QPixmap>

#include <functional>
#include <QPointer>
#include <QSize>
#include <QString>

class QStackedWidget;

namespace kestovane {

class AppMenus;
class KestovaneApp;
class MainAppView;
class MenuBarExtra;
class SettingsWindow;
class StudioWarmUp;

// The main window: one page per screen of the application's root (the launch notice, onboarding,
// the loading view, the main content), switched whenever the root's screen changes. Its first
// show wires the services; once laid out it reports itself as the primary window.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The hand-over from the loading view to the main content fades in over this time.
    static constexpr double kHandOverSeconds = 0.3;
    // About a frame at 60 Hz, between two steps that each hold the main thread for a good part of a
    // frame (the notice's first frame and the warm-up; the pictures made ahead, the studio drawn
    // ahead, the loading view's last look and the studio shown), so the input that came during one
    // is answered before the next begins.
    static constexpr double kGapForInputSeconds = 0.016;
    // The first launch's size, before the operator has sized the window; shrunk to fit the screen.
    static constexpr QSize kDefaultSize{1280, 800};
    // The window's frame (x y width height) as the operator left it.
    static inline const QString kFrameKey = QStringLiteral("mainWindowFrame");

    explicit MainWindow(KestovaneApp& app, QWidget* parent = nullptr);
    ~MainWindow() override;

    QWidget* currentPage() const;
    // Opens the settings window, making it on first use.
    SettingsWindow* openSettingsWindow();
    AppMenus& menus() const { return *m_menus; }
    MenuBarExtra& menuBarExtra() const { return *m_menuBarExtra; }
    // Places the window within `area` (a screen's available area): where the operator left it when
    // that still fits, else at the default size, shrunk to fit and centred.
    void placeWithin(const QRect& area);

protected:
    void showEvent(QShowEvent* event) override;
    // Closing the main window ends the application: it is a quit request like any other.
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillWindowPictureBeforeMapping();
    void render();
    // The hand-over waits for a studio still being made behind the loading view.
    bool holdsLoadingViewForStudio();
    QWidget* pageForCurrentScreen();
    // The studio, made whole at once when nothing hides it while it is made.
    MainAppView* mainPage();
    // Starts making the main content behind the current page, a pane a pass, and builds its rows;
    // `rowsShown` runs once they hold the library as it is then.
    void prepareMainContent(std::function<void()> rowsShown);
    // The same, once the loading view has drawn its first frame and the warm-up has finished.
    void prepareMainContentOnceLoadingShows();
    void drawStudioOnceAhead();
    void readyHandOverPictures();
    void takeHandOverPictures(const HandOverFade::CanvasShape& shape, QImage studio, QImage loading);
    QPixmap loadingViewsLook();
    void rememberFrame();

    KestovaneApp& m_app;
    QStackedWidget* m_pages = nullptr;
    QPointer<QWidget> m_notice;
    QPointer<QWidget> m_onboarding;
    QPointer<QWidget> m_loading;
    QPointer<MainAppView> m_main;
    QPointer<SettingsWindow> m_settingsWindow;
    AppMenus* m_menus = nullptr;
    MenuBarExtra* m_menuBarExtra = nullptr;
    StudioWarmUp* m_warmUp = nullptr;
    bool m_wasShown = false;
    bool m_handOverWaitsForStudio = false;
    // Made ahead of the hand-over (drawStudioOnceAhead): the picture the studio is drawn into and
    // the picture the loading view's last look is drawn into, both on a worker, then that drawing
    // a band at a time, a band a pass (the hand-over draws into it again).
    static constexpr int kStudioBandsDrawnAhead = 8;
    bool m_handOverPicturesAsked = false;
    int m_studioBandsDrawn = 0;
    QPixmap m_studioCanvas;
    QPixmap m_studioPicture;
    QPixmap m_loadingPicture;
    // The loading view's last look, drawn on the pass before the studio is shown.
    QPixmap m_loadingLook;
};

} // namespace kestovane
