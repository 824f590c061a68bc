#include "../AppFixture.h"

#include "app/AutomaticLibraryScan.h"
#include "app/LibraryFolderWatcher.h"
#include "app/MainWindowAlerts.h"
#include "app/TrackAnnouncer.h"
#include "app/views/MainAppView.h"
#include "onboarding/views/SimpleFeedbackSheet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"

#include <QDir>
#include <QSignalSpy>

namespace kestovane::test {
namespace {

class RecordingSpeaker : public Speaker {
public:
    void speak(const QString&, double) override {}
};

class MainAppViewTest : public AppTest {
protected:
    void postMissing(QVariantMap userInfo)
    {
        NotificationCenter::defaultCenter().post(NotificationName::missingMediaItemDetected, &app->playoutEngine(), userInfo);
    }
    std::unique_ptr<KestovaneApp> app = makeApp();
    MainAppView view{*app, std::make_unique<RecordingSpeaker>()};
};

TEST_F(MainAppViewTest, AMissingTrackIsNamedAsPlainTextWithItsPathWhenThereIsOne)
{
    postMissing({});
    postMissing({{"title", "<b>Bold</b> Song"}, {"path", ""}});
    postMissing({{"title", "Song"}, {"path", "/media/usb/Song.mp3"}});
    ASSERT_EQ(alerts->presented.size(), 3) << "each post shows the latest item";
    const QString intro = QStringLiteral("Kestovane cannot play \"");
    const QString outro = QStringLiteral("\". If it lives on an external drive, plug the drive in and try again.");
    EXPECT_EQ(alerts->presented[0].request.title, QStringLiteral("Track Missing"));
    EXPECT_EQ(alerts->presented[0].request.text, intro + "Missing track" + outro);
    EXPECT_EQ(alerts->presented[1].request.text, intro + "<b>Bold</b> Song" + outro) << "no line breaks, tags shown as typed";
    EXPECT_EQ(alerts->presented[2].request.text, intro + "Song" + outro + "\n\n/media/usb/Song.mp3");
    EXPECT_EQ(alerts->presented[2].request.buttons, QStringList{"OK"});
    ASSERT_EQ(alerts->pending.size(), 1u) << "a second post replaces the alert on screen";
    EXPECT_EQ(alerts->replaced, 2);
    EXPECT_EQ(alerts->pending.front().request.text, alerts->presented[2].request.text);
}

TEST_F(MainAppViewTest, AFeedbackRequestFromAnySenderOpensTheSheet)
{
    QObject anySender;
    NotificationCenter::defaultCenter().post(NotificationName::feedbackRequested, &anySender);
    ASSERT_NE(view.feedbackSheet(), nullptr);
    EXPECT_TRUE(view.feedbackSheet()->isVisible());
    EXPECT_EQ(view.feedbackSheet()->minimumSize(), QSize(520, 430));
    EXPECT_EQ(view.feedbackSheet()->category(), QStringLiteral("General"));
}

TEST_F(MainAppViewTest, TheScanRequestReportsAndTheWatchingPreferenceIsFollowed)
{
    NotificationCenter::defaultCenter().post(NotificationName::scanForNewTracksRequested);
    ASSERT_EQ(alerts->presented.size(), 1) << "no folders: reported at once";
    EXPECT_EQ(alerts->presented[0].request.title, QStringLiteral("Library Updated"));
    EXPECT_EQ(alerts->presented[0].request.text, QStringLiteral("No new songs or imaging files were found."));

    const QString music = home.file(QStringLiteral("Music"));
    QDir().mkpath(music);
    storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {music});
    QSignalSpy applied(&view.libraryScan().watcher(), &LibraryFolderWatcher::watchesApplied);
    UserDefaults::standard().setBool(QStringLiteral("libraryAutoWatchEnabled"), true);
    ASSERT_TRUE(applied.wait(20000));
    EXPECT_TRUE(view.libraryScan().watcher().watchedPaths().contains(music));
    UserDefaults::standard().setBool(QStringLiteral("libraryAutoWatchEnabled"), false);
    EXPECT_TRUE(view.libraryScan().watcher().watchedPaths().isEmpty());
}

TEST(MainWindowAlertsTest, TheImportReportTexts)
{
    struct Case {
        qint64 songs;
        qint64 imaging;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "No new songs or imaging files were found."},
        {1, 0, "1 new song were imported."},
        {5, 0, "5 new songs were imported."},
        {0, 2, "0 new songs and 2 new imaging files were imported."},
        {1, 1, "1 new song and 1 new imaging file were imported."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(libraryImportMessage(c.songs, c.imaging), QString::fromLatin1(c.text));
    }
}

} // namespace
} // namespace kestovane::test
