// The studio window on the screens it meets: it opens within the screen, fits a laptop at its
// minimum, its transport holds still whatever plays, and no control lies on another or is cut at
// any of the sizes an operator uses.

#include "../AppFixture.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "app/views/ContentView.h"
#include "app/views/MainWindow.h"
#include "library/views/LibraryView.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"
#include "platform/views/TintedButton.h"
#include "studio/views/OnAirStrip.h"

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
};

TEST_F(StudioWindowFitTest, AtTheMinimumAndOnLaptopAndDesktopScreensNothingCollidesOrIsCut)
{
    auto app = startedApp();
    MainWindow window(*app);
    window.show();
    processEvents();
    auto* content = window.findChild<ContentView*>();
    ASSERT_NE(content, nullptr);
    play(app->playoutEngine(), 4);

    // The least size fits a 1280 x 720 screen with room for a title bar and a panel.
    const QSize least = window.minimumSizeHint();
    EXPECT_LE(least.width(), 1280);
    EXPECT_LE(least.height(), 680);

    struct Case {
        const char* name;
        QSize size;
    };
    for (const Case& c : {Case{"studio-minimum", least}, Case{"studio-1366x768", {1366, 768}}, Case{"studio-1920x1080", {1920, 1080}}}) {
        window.resize(c.size);
        processEvents();
        EXPECT_EQ(window.size(), c.size) << c.name;
        saveScreenshot(window, QString::fromLatin1(c.name));
        EXPECT_EQ(layoutGeometryFaults(*content).join(QLatin1Char('\n')).toStdString(), "") << c.name;
        // The log and the library stay usable: rows to see, a table to pick from.
        EXPECT_GE(content->logPane()->height(), 180) << c.name;
        EXPECT_GE(content->libraryView()->height(), 140) << c.name;
        EXPECT_TRUE(content->microphoneStripSlot()->isVisible()) << c.name;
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
    const QSize extra = window.frameGeometry().size() - window.size();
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
            EXPECT_LE((window.frameGeometry().center() - c.area.center()).manhattanLength(), 2) << c.name;
        }
        EXPECT_TRUE(c.area.contains(window.frameGeometry())) << c.name;
    }
    const QString remembered = QStringLiteral("%1 %2 1280 800").arg(window.x()).arg(window.y());
    EXPECT_EQ(UserDefaults::standard().stringForKey(MainWindow::kFrameKey), remembered) << "the frame placed is the one remembered";
}

} // namespace
} // namespace kestovane::test
