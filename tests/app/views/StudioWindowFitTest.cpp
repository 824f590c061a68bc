// The studio window on the screens it meets: it opens within the screen, fits a laptop at its
// minimum, its transport holds still whatever plays, and no control lies on another or is cut at
// any of the sizes an operator uses.

#include "../AppFixture.h"
#include "EventLoopWait.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "app/views/ContentView.h"
#include "app/views/MainWindow.h"
#include "library/MusicLibraryManager.h"
#include "library/views/LibraryView.h"
#include "library/views/MusicTabView.h"
#include "library/views/voicetracks/VoiceTrackLibraryView.h"
#include "platform/views/LibraryTabHeading.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/ScreenFit.h"
#include "playout/PlayoutEngine.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"
#include "platform/views/TintedButton.h"
#include "studio/views/HotspotPad.h"
#include "studio/views/HotspotsView.h"
#include "studio/views/OnAirStrip.h"

#include <QHeaderView>
#include <QToolButton>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>

namespace kestovane::test {
namespace {

class StudioWindowFitTest : public AppTest {
protected:
    // A started application with the microphone strip on and a song playing at its intro.
    std::unique_ptr<KestovaneApp> startedApp()
    {
        UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
        auto app = makeApp();
        app->acceptEarlyDevelopmentNotice();
        completeStartup(*app);
        app->audioSettings().setInputEnabled(true);
        return app;
    }

    static PlayoutItem song(const QString& title, PlayoutItem::PlayoutStatus status, bool intro = true)
    {
        PlayoutItem item;
        item.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(title));
        item.title = title;
        item.artist = QStringLiteral("An Artist With A Long Name");
        item.albumName = QStringLiteral("An Album");
        item.duration = QStringLiteral("3:30");
        if (intro) {
            item.introPointSeconds = 20;
        }
        item.status = status;
        return item;
    }

    static void play(PlayoutEngine& engine, double at, bool intro = true)
    {
        engine.setItems({song(QStringLiteral("A Song With A Rather Long Title For The Strip"), PlayoutItem::PlayoutStatus::playing, intro),
            song(QStringLiteral("The Next Song"), PlayoutItem::PlayoutStatus::queued)});
        engine.setCurrentIndex(0);
        engine.setCurrentPlaybackDuration(210);
        engine.setCurrentPlaybackTime(at);
        processEvents();
    }

    // A window maximised on a screen of this size: the screen less a top panel and a title bar.
    static QSize maximisedOn(QSize screen) { return screen - QSize(0, kPanelAndTitleBar); }
    static constexpr int kPanelAndTitleBar = 60;

    static void fillLibrary(KestovaneApp& app)
    {
        QList<Song> songs;
        for (int i = 0; i < 40; ++i) {
            Song song;
            song.url = QUrl::fromLocalFile(QStringLiteral("/music/Song %1.mp3").arg(i));
            song.title = QStringLiteral("Song %1").arg(i);
            song.artist = QStringLiteral("Artist %1").arg(i);
            song.durationSeconds = 200;
            songs.push_back(song);
        }
        app.libraryManager().setSongs(songs);
    }

    // The song rows the operator sees whole in the music table.
    static int wholeSongRowsShown(const ContentView& content)
    {
        const QTableView* table = content.libraryView()->musicTab()->table();
        if (!table->isVisible()) {
            return 0;
        }
        const int viewport = table->viewport()->height();
        int rows = 0;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const int top = table->rowViewportPosition(row);
            rows += top >= 0 && top + table->rowHeight(row) <= viewport ? 1 : 0;
        }
        return rows;
    }

    // Drags the border between the library and the hotspot wall by `dy` pixels, as the operator does.
    static void dragLibraryBorder(const ContentView& content, int dy)
    {
        QSplitterHandle* handle = content.librarySplit()->handle(1);
        const QPoint from = handle->rect().center();
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(0, dy), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(0, dy), Qt::NoButton);
        processEvents();
    }
};

// The library column is a split of the library over the pads: on a laptop screen the studio is
// compact enough that the library shows four whole song rows at the default border and the
// operator moves the border down for eight (1366x768) or six (1280x720), the wall keeping one
// whole row of its pads and scrolling to the others; on a desktop the border also moves up for
// every pad. Playing moves no row, and the next studio opens with the border where it was left.
TEST_F(StudioWindowFitTest, OnLaptopScreensTheBorderBetweenLibraryAndPadsGivesTheLibraryItsRows)
{
    auto app = startedApp();
    fillLibrary(*app);
    struct Case {
        const char* name;
        QSize screen;
        int rowsByDefault;
        int rowsWhenMoved;
    };
    for (const Case& c : {Case{"1366x768", {1366, 768}, 4, 8}, Case{"1280x720", {1280, 720}, 4, 6}, Case{"1600x1000", {1600, 1000}, 5, 6}}) {
        UserDefaults::standard().removeObject(ContentView::kHotspotWallHeightKey);
        int remembered = 0;
        QSize contentSize;
        {
            MainWindow window(*app);
            window.show();
            window.resize(maximisedOn(c.screen));
            processEvents();
            processEvents(); // the border placed after the resize is laid out on the next pass
            auto* content = window.findChild<ContentView*>();
            ASSERT_NE(content, nullptr);
            contentSize = content->size();
            const auto* wall = content->findChild<QScrollArea*>(QStringLiteral("hotspotScroller"));
            ASSERT_TRUE(wall->isVisible()) << c.name;
            ASSERT_TRUE(processEventsUntil([&] { return content->libraryView()->musicTab()->table()->model()->rowCount() == 40; }));
            processEvents();
            EXPECT_EQ(content->isCompact(), c.screen.height() < 800) << c.name;
            saveScreenshot(window, QStringLiteral("studio-library-%1").arg(QString::fromLatin1(c.name)));
            const int byDefault = wholeSongRowsShown(*content);
            EXPECT_GE(byDefault, c.rowsByDefault) << c.name << ": the default border";
            play(app->playoutEngine(), 4);
            saveScreenshot(window, QStringLiteral("studio-library-%1-playing").arg(QString::fromLatin1(c.name)));
            EXPECT_EQ(wholeSongRowsShown(*content), byDefault) << c.name << ": playing moves no row";
            app->playoutEngine().setItems({});
            processEvents();

            if (c.screen.height() > 800) {
                dragLibraryBorder(*content, -1000);
                EXPECT_EQ(wall->height(), content->hotspotsView()->height()) << c.name << ": up, every pad";
                EXPECT_LE(wholeSongRowsShown(*content), byDefault) << c.name << ": up, fewer rows";
            }

            dragLibraryBorder(*content, 1000);
            saveScreenshot(window, QStringLiteral("studio-library-%1-moved").arg(QString::fromLatin1(c.name)));
            EXPECT_GE(wholeSongRowsShown(*content), std::max(byDefault, c.rowsWhenMoved)) << c.name << ": down, more rows";
            EXPECT_EQ(wall->height(), content->hotspotWallLeastHeight()) << c.name << ": a row of pads left";
            const QWidget* firstPad = content->hotspotsView()->pads().first();
            EXPECT_LE(firstPad->mapTo(wall->viewport(), QPoint(0, firstPad->height())).y(), wall->viewport()->height())
                << c.name << ": the row of pads whole";
            EXPECT_EQ(wall->verticalScrollBar()->maximum() > 0, content->hotspotsView()->height() > wall->height())
                << c.name << ": the other pads scroll";
            remembered = wall->height();
            EXPECT_EQ(UserDefaults::standard().integerForKey(ContentView::kHotspotWallHeightKey), remembered) << c.name;
        }

        // The next studio opens with the border where it was left.
        ContentView again(*app);
        again.resize(contentSize);
        again.show();
        processEvents();
        EXPECT_EQ(again.findChild<QScrollArea*>(QStringLiteral("hotspotScroller"))->height(), remembered) << c.name;
    }
}

// Whichever tab the library shows, the pads below it stay where the operator's hand expects them.
TEST_F(StudioWindowFitTest, ThePadWallHoldsStillWhicheverLibraryTabIsShown)
{
    auto app = startedApp();
    MainWindow window(*app);
    window.show();
    window.resize(maximisedOn({1366, 768}));
    processEvents();
    auto* content = window.findChild<ContentView*>();
    ASSERT_NE(content, nullptr);
    const auto padPlace = [&] { return content->hotspotsView()->pads().first()->mapTo(&window, QPoint()); };
    const QPoint first = padPlace();
    for (const LibraryTab tab : {LibraryTab::imaging, LibraryTab::voiceTracks, LibraryTab::savedSegues, LibraryTab::music}) {
        content->libraryView()->tabButton(tab)->click();
        processEvents();
        saveScreenshot(window, QStringLiteral("studio-1366x768-tab-%1").arg(int(tab)));
        EXPECT_EQ(padPlace(), first) << "tab " << int(tab);
        if (tab == LibraryTab::voiceTracks) {
            const QLabel* title = content->libraryView()->voiceTracksTab()->findChild<LibraryTabHeading*>()->titleLabel();
            EXPECT_EQ(title->text(), "All Voice Tracks");
            EXPECT_GE(title->width(), title->sizeHint().width()) << "the tab's title whole";
        }
    }
}

TEST_F(StudioWindowFitTest, TheTransportHoldsStillWhetherIdlePlayingOrAtAnIntro)
{
    auto app = startedApp();
    MainWindow window(*app);
    window.resize(1366, 768);
    window.show();
    processEvents();
    auto* content = window.findChild<ContentView*>();
    ASSERT_NE(content, nullptr);
    TintedButton* playStop = content->logPane()->header().playStopButton();
    const auto place = [&] { return playStop->mapTo(&window, QPoint()); };
    auto* strip = content->findChild<OnAirStrip*>();
    const QPoint idle = place();
    const int idleHeight = strip->height();

    PlayoutEngine& engine = app->playoutEngine();
    play(engine, 4); // inside the intro
    saveScreenshot(window, QStringLiteral("studio-1366x768-intro"));
    ASSERT_TRUE(strip->findChild<QWidget*>(QStringLiteral("introBlock"))->isVisibleTo(strip));
    EXPECT_EQ(strip->height(), idleHeight);
    EXPECT_EQ(place(), idle);
    play(engine, 40, false); // a song without an intro
    EXPECT_FALSE(strip->findChild<QWidget*>(QStringLiteral("introBlock"))->isVisibleTo(strip));
    EXPECT_EQ(place(), idle);
    engine.setItems({});
    processEvents();
    EXPECT_EQ(place(), idle) << "stopped again";
}

TEST_F(StudioWindowFitTest, TheWindowOpensWithinTheScreenWhereTheOperatorLeftIt)
{
    auto app = startedApp();
    MainWindow window(*app);
    window.show();
    processEvents();
    struct Case {
        const char* name;
        QString stored;
        QRect area;
        QSize size;
        std::optional<QPoint> place; // none: centred on the area
    };
    const QRect desktop(0, 0, 1600, 1000);
    const QRect laptop(0, 32, 1366, 736);
    const QSize extra = ScreenFit::outerFrame(window).size() - window.size(); // the title bar counted
    const Case cases[] = {
        {"first launch: the default size, centred", {}, desktop, MainWindow::kDefaultSize, std::nullopt},
        {"first launch on a laptop: shrunk to the screen", {}, laptop, QSize(1280, 736) - QSize(0, extra.height()), std::nullopt},
        {"where it was left", "100 50 1400 900", desktop, QSize(1400, 900), QPoint(100, 50)},
        {"a frame taller than this screen", "0 0 1600 1209", desktop, MainWindow::kDefaultSize, std::nullopt},
        {"a frame from a screen now gone", "2000 100 1200 800", desktop, MainWindow::kDefaultSize, std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.stored.isEmpty()) {
            UserDefaults::standard().removeObject(MainWindow::kFrameKey);
        } else {
            UserDefaults::standard().setString(MainWindow::kFrameKey, c.stored);
        }
        window.placeWithin(c.area);
        EXPECT_EQ(window.size(), c.size) << c.name;
        if (c.place) {
            EXPECT_EQ(window.pos(), *c.place) << c.name;
        } else {
            EXPECT_LE((ScreenFit::outerFrame(window).center() - c.area.center()).manhattanLength(), 2) << c.name;
        }
        EXPECT_TRUE(c.area.contains(ScreenFit::outerFrame(window))) << c.name;
    }
    const QString remembered = QStringLiteral("%1 %2 1280 800").arg(window.x()).arg(window.y());
    EXPECT_EQ(UserDefaults::standard().stringForKey(MainWindow::kFrameKey), remembered) << "the frame placed is the one remembered";
}

} // namespace
} // namespace kestovane::test
