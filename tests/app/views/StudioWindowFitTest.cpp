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
#include "imaging/ImagingLibraryFiles.h"
#include "imaging/views/ImagingLibraryView.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/views/KestovaneContentUnavailableView.h"
#include "TestFiles.h"
#include "platform/views/LibraryTabHeading.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/ScreenFit.h"
#include "playout/PlayoutEngine.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"
#include "settings/BroadcastingPageActions.h"
#include "streaming/BroadcastService.h"
#include "studio/views/OnAirSafetyCenterView.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/TintedButton.h"
#include "studio/views/HotspotPad.h"
#include "studio/views/HotspotsView.h"
#include "studio/views/OnAirStrip.h"

#include <QAbstractItemView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHeaderView>
#include <QLineEdit>
#include <QSlider>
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

    // Ten imaging carts and ten voice takes, written where their stores read them at start.
    void writeImagingAndTakes()
    {
        QJsonObject carts;
        QJsonArray takes;
        for (int i = 0; i < 10; ++i) {
            carts.insert(QStringLiteral("/I/%1.mp3").arg(i),
                QJsonObject{{"title", QStringLiteral("Station Sweeper Number %1").arg(i)}, {"type", "Sweepers"}, {"duration", "0:08"}});
            const QString file = QStringLiteral("vt-") + uuidText(QUuid::createUuid()) + QStringLiteral(".caf");
            putFile(QDir(VoiceTrackManager::defaultBaseDirectory()).filePath(file), "take");
            takes.append(QJsonObject{{"id", uuidText(QUuid::createUuid())}, {"title", QStringLiteral("Back announce %1").arg(i)},
                {"fileName", file}, {"createdAt", 100.0 + i}, {"durationSeconds", 12.0}, {"trimStartSeconds", 0.0},
                {"trimEndSeconds", 0.0}});
        }
        putFile(QDir(ImagingManager::defaultCacheDir()).filePath(kImagingMetadataFileName), QJsonDocument(carts).toJson());
        putFile(QDir(VoiceTrackManager::defaultBaseDirectory()).filePath(QStringLiteral("voiceTracks.json")),
            QJsonDocument(QJsonObject{{"items", takes}, {"categories", QJsonArray()}}).toJson());
    }

    // The rows the operator sees whole in a table.
    static int wholeRowsShown(const QTableView* table)
    {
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

    // The column headers cut by their sections, or pushed behind a horizontal scroll bar.
    static QStringList cutHeaders(const QTableView* table)
    {
        QStringList cut;
        const QHeaderView* header = table->horizontalHeader();
        QFont font = header->font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(font);
        for (int column = 0; column < header->count(); ++column) {
            const QString text = table->model()->headerData(column, Qt::Horizontal).toString();
            const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
            if (header->sectionSize(column) < metrics.horizontalAdvance(text) + 12 || right > table->viewport()->width() + 1) {
                cut.append(text);
            }
        }
        return cut;
    }

    // The song rows the operator sees whole in the music table.
    static int wholeSongRowsShown(const ContentView& content)
    {
        return wholeRowsShown(content.libraryView()->musicTab()->table());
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

// Where every control the operator may reach lies in the window: buttons, fields, sliders and the
// tables' rows.
std::map<const QWidget*, QRect> controlPlaces(const QWidget& window)
{
    std::map<const QWidget*, QRect> places;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const bool control = qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
            || qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractItemView*>(widget);
        if (control && widget->isVisibleTo(&window)) {
            places[widget] = QRect(widget->mapTo(&window, QPoint()), widget->size());
        }
    }
    return places;
}

// A state the banner tells in a whole sentence (a stream down, refused or switched off, a recording
// that cannot start) comes and goes without moving a control by a pixel, on both laptop screens.
TEST_F(StudioWindowFitTest, NoStateTheBannerTellsMovesAControl)
{
    auto app = startedApp();
    fillLibrary(*app);
    BroadcastService& broadcast = app->broadcastService();
    BroadcastStreamConfig noPassword;
    noPassword.host = QStringLiteral("127.0.0.1");
    struct State {
        const char* name;
        std::function<void()> set;
    };
    const State states[] = {
        {"stream dropped, reconnecting", [&] { broadcast.setStatusText(BroadcastService::kReconnectingStatus); }},
        {"Go Live without a host", [&] { broadcast.startStreaming(BroadcastStreamConfig{}); }},
        {"Go Live without a password", [&] { broadcast.startStreaming(noPassword); }},
        {"Start on a switched-off server", [&] { broadcast.setStatusText(BroadcastingPageActions::kProfileDisabledStatus); }},
        {"Record without a folder", [&] { app->recordingService().startRecording(); }},
        {"both at once", [&] {
             broadcast.setStatusText(BroadcastingPageActions::kProfileDisabledStatus);
             app->recordingService().startRecording();
         }},
    };
    const auto clear = [&] {
        broadcast.setStatusText(BroadcastService::kNotConnectedStatus);
        // A folder chosen takes the recording's problem away; the next Record without one brings it back.
        UserDefaults::standard().setData(RecordingService::kFolderKey, *Bookmarks::create(QUrl::fromLocalFile(QDir::tempPath())));
        UserDefaults::standard().removeObject(RecordingService::kFolderKey);
    };
    // The banner redraws on its clock's next turn.
    const auto settle = [&] {
        clock.advance(OnAirSafetyCenterView::kRefreshInterval * 2);
        processEvents();
    };
    for (const QSize screen : {QSize(1366, 768), QSize(1280, 720)}) {
        MainWindow window(*app);
        window.show();
        window.resize(maximisedOn(screen));
        processEvents();
        processEvents();
        auto* banner = window.findChild<OnAirSafetyCenterView*>();
        ASSERT_NE(banner, nullptr);
        clear();
        settle();
        const std::map<const QWidget*, QRect> calm = controlPlaces(window);
        for (const State& state : states) {
            const std::string name = std::to_string(screen.width()) + ": " + state.name;
            state.set();
            settle();
            EXPECT_TRUE(banner->notice()->isVisible()) << name;
            EXPECT_FALSE(banner->notice()->shownText().isEmpty()) << name;
            EXPECT_EQ(banner->notice()->toolTip(), banner->notice()->text()) << name << ": the whole text one hover away";
            saveScreenshot(window, QStringLiteral("studio-state-%1-%2").arg(screen.width()).arg(QString::fromLatin1(state.name).replace(u' ', u'-')));
            EXPECT_EQ(controlPlaces(window), calm) << name << ": shown";
            clear();
            settle();
            EXPECT_FALSE(banner->notice()->isVisible()) << name;
            EXPECT_EQ(controlPlaces(window), calm) << name << ": gone again";
        }
    }
}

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

// With ten items each, the Imaging and Voice Tracks tabs show at least four whole rows above the
// pads at the default border on both laptop screens, every column header and the heading whole,
// with no sideways scrolling; a search that finds nothing reads whole as well.
TEST_F(StudioWindowFitTest, EveryCategoryTabShowsFourWholeRowsItsHeadersAndItsHeading)
{
    writeImagingAndTakes();
    auto app = startedApp();
    app->imagingManager().publishCachedCarts({QUrl::fromLocalFile(QStringLiteral("/I"))});
    ASSERT_EQ(app->imagingManager().items().size(), 10);
    ASSERT_EQ(app->voiceTrackManager().items().size(), 10);
    for (const QSize screen : {QSize(1366, 768), QSize(1280, 720)}) {
        UserDefaults::standard().removeObject(ContentView::kHotspotWallHeightKey);
        MainWindow window(*app);
        window.show();
        window.resize(maximisedOn(screen));
        processEvents();
        processEvents();
        auto* content = window.findChild<ContentView*>();
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(content->hotspotsView()->isVisible());
        for (const LibraryTab tab : {LibraryTab::imaging, LibraryTab::voiceTracks}) {
            content->libraryView()->tabButton(tab)->click();
            processEvents();
            processEvents();
            CategoryTabFrame* frame = tab == LibraryTab::imaging ? static_cast<CategoryTabFrame*>(content->libraryView()->imagingTab())
                                                                 : content->libraryView()->voiceTracksTab();
            ASSERT_NE(frame, nullptr);
            const std::string name = std::to_string(screen.width()) + (tab == LibraryTab::imaging ? " imaging" : " voice tracks");
            saveScreenshot(window, QStringLiteral("studio-%1-tab-%2").arg(screen.width()).arg(int(tab)));
            EXPECT_GE(wholeRowsShown(frame->table()), 4) << name;
            EXPECT_EQ(cutHeaders(frame->table()).join(u',').toStdString(), "") << name;
            const QLabel* title = frame->headerTitleLabel();
            EXPECT_GE(title->width(), title->sizeHint().width()) << name << ": the heading whole";
            EXPECT_EQ(layoutGeometryFaults(*frame).join(QLatin1Char('\n')).toStdString(), "") << name;
        }
        // A search that finds nothing: the empty state's lines read whole in the table's room.
        VoiceTrackLibraryView* takes = content->libraryView()->voiceTracksTab();
        takes->searchField()->setText(QStringLiteral("no such take"));
        processEvents();
        saveScreenshot(window, QStringLiteral("studio-%1-voice-tracks-no-match").arg(screen.width()));
        for (const char* line : {"title", "description"}) {
            const QLabel* label = nullptr;
            for (const auto* empty : takes->findChildren<KestovaneContentUnavailableView*>()) {
                if (empty->isVisibleTo(takes)) {
                    label = empty->findChild<QLabel*>(QString::fromLatin1(line));
                }
            }
            ASSERT_NE(label, nullptr) << line;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << screen.width() << ": the " << line << " whole";
            EXPECT_TRUE(QRect(QPoint(), takes->table()->viewport()->size()).contains(QRect(label->mapTo(takes->table()->viewport(), QPoint()), label->size())))
                << screen.width() << ": the " << line << " within the table";
        }
        takes->searchField()->clear();
        content->libraryView()->tabButton(LibraryTab::music)->click();
        processEvents();
    }
}

// Shrunk to its least size the studio still shows song rows above the pads, which scroll.
TEST_F(StudioWindowFitTest, AtItsLeastSizeTheLibraryKeepsSongRowsAboveThePads)
{
    auto app = startedApp();
    fillLibrary(*app);
    MainWindow window(*app);
    window.show();
    processEvents();
    auto* content = window.findChild<ContentView*>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return content->libraryView()->musicTab()->table()->model()->rowCount() == 40; }));
    window.resize(window.minimumSizeHint().expandedTo(window.minimumSize()));
    processEvents();
    processEvents();
    saveScreenshot(window, QStringLiteral("studio-least-size"));
    EXPECT_GE(wholeSongRowsShown(*content), 2) << window.width() << "x" << window.height();
    EXPECT_LE(window.height() + 40, 720) << "the least size still fits a 1280 x 720 screen with its title bar";
    const auto* wall = content->findChild<QScrollArea*>(QStringLiteral("hotspotScroller"));
    EXPECT_TRUE(wall->isVisible());
    EXPECT_GT(wall->height(), 0);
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
