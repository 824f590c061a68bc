// Library maintenance and the outside sources in the running application: a library of generated
// songs is trimmed and given segue points from the Scans page, one point is set by hand, and a
// song's track information comes from services served on 127.0.0.1.

#include "AppFixture.h"
#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "Screenshot.h"

#include "app/views/ContentView.h"
#include "app/views/SettingsWindow.h"
#include "library/trackinfo/TrackInfoAddresses.h"
#include "library/views/LibraryPaneModel.h"
#include "library/views/LibraryView.h"
#include "library/views/MusicTabView.h"
#include "library/views/SpotifyTrackInfoSheet.h"
#include "platform/views/ExternalAddressOpener.h"
#include "settings/views/ScanningPage.h"
#include "settings/views/SegueTailPanel.h"
#include "settings/views/SegueTailWindow.h"
#include "settings/views/SeguePointSetupSheet.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <array>

namespace kestovane::test {
namespace {

struct LibrarySong {
    const char* file;
    const char* title;
    const char* artist;
    double frequency;
};

const std::array<LibrarySong, 4> kSongs{{
    {"amber.mp3", "Amber Tide", "Ada Marsh", 440},
    {"brass.mp3", "Brass Lines", "Ben Osei", 550},
    {"cedar.mp3", "Cedar Night", "Cleo Brandt", 660},
    {"delta.mp3", "Delta Blue", "Dev Okafor", 770},
}};
constexpr double kToneSeconds = 6.0;
constexpr double kSilenceSeconds = 2.0;

class LibraryMaintenanceAndOutsideSourcesTest : public AppTest {
protected:
    void SetUp() override
    {
        const QString music = home.file(QStringLiteral("Music"));
        const QString imaging = home.file(QStringLiteral("Imaging"));
        ASSERT_TRUE(QDir().mkpath(music) && QDir().mkpath(imaging));
        for (const LibrarySong& song : kSongs) {
            // 2 s of silence, the tone, 2 s of silence.
            const QString tone = QStringLiteral("aevalsrc='%1':s=44100:d=%2")
                                     .arg(sineExpression(song.frequency, 0.5, kSilenceSeconds))
                                     .arg(kSilenceSeconds + kToneSeconds);
            ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", tone, "-af", QStringLiteral("apad=pad_dur=%1").arg(kSilenceSeconds), "-c:a",
                "libmp3lame", "-b:a", "128k", "-metadata", QStringLiteral("title=") + song.title, "-metadata",
                QStringLiteral("artist=") + song.artist, music + u'/' + QString::fromLatin1(song.file)}));
        }
        ASSERT_TRUE(writeAudioFile(imaging + QStringLiteral("/station id.wav"), AudioFileFormat::wav16, {{sineExpression(880, 0.4)}, 1.5}));

        for (const char* key : {kCatalogSearchAddressKey, kLRCLIBAddressKey, kFallbackLyricsAddressKey}) {
            UserDefaults::standard().setString(QString::fromLatin1(key), server.baseURL());
        }
        server.bodyByPath = {
            {"/search", R"({"results":[{"trackName":"Cedar Night","artistName":"Cleo Brandt","collectionName":"Harbour Sessions",
                "primaryGenreName":"Pop","trackTimeMillis":10000,"trackViewUrl":"https://music.example/track/3"}]})"},
            {"/api/get", R"({"instrumental":false,"plainLyrics":"Under the cedar\nthe night is long"})"},
        };
        setExternalAddressHandlerForTests([this](const QUrl& url) { opened.append(url); });

        app = makeApp();
        bool musicDone = false;
        app->libraryManager().scanForNewSongs({QUrl::fromLocalFile(music)}, [&musicDone](qint64) { musicDone = true; });
        app->imagingManager().scanImagingFolders({QUrl::fromLocalFile(imaging)});
        ASSERT_TRUE(processEventsUntil([&] { return musicDone && !app->imagingManager().isImporting(); }));
        ASSERT_EQ(app->libraryManager().songs().size(), 4);
        app->wireServices();
        content = std::make_unique<ContentView>(*app);
        content->resize(1280, 800);
        content->show();
        processEventsUntil([] { return false; }, 50);
    }
    void TearDown() override
    {
        setExternalAddressHandlerForTests({});
        content.reset();
        app.reset();
    }

    Song songTitled(const QString& title) const
    {
        for (const Song& song : app->libraryManager().songs()) {
            if (song.title == title) {
                return song;
            }
        }
        ADD_FAILURE() << "no song " << title.toStdString();
        return {};
    }

    LocalHttpServer server;
    QList<QUrl> opened;
    std::unique_ptr<KestovaneApp> app;
    std::unique_ptr<ContentView> content;
};

// Steps as the operator takes them: the Scans page, a point set by hand, the track information.
TEST_F(LibraryMaintenanceAndOutsideSourcesTest, ScansAPointByHandAndTrackInformation)
{
    // 1. Settings, Scans: "Run All" trims every song and gives every item a segue point.
    SettingsWindow settings(*app);
    settings.resize(SettingsWindow::kMinimumWidth, SettingsWindow::kMinimumHeight);
    settings.show();
    ScanningPage& page = settings.scanningPage();
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(page.shownState().silenceCountText, "0 / 4");
    page.findChild<QPushButton*>(QStringLiteral("runAllButton"))->click();
    ASSERT_TRUE(processEventsUntil([&] {
        clock.advance(0.25);
        return !page.shownState().running;
    }, 120000));
    EXPECT_EQ(page.shownState().detailText, "Silence: 4 updated.  Segues: 5 points saved.");
    EXPECT_EQ(page.shownState().silenceCountText, "4 / 4");
    EXPECT_TRUE(page.shownState().silenceComplete);
    for (const Song& song : app->libraryManager().songs()) {
        SCOPED_TRACE(song.title.toStdString());
        ASSERT_TRUE(song.silenceTrimStart && song.silenceTrimEnd);
        EXPECT_NEAR(*song.silenceTrimStart, kSilenceSeconds, 0.3);
        EXPECT_NEAR(*song.silenceTrimEnd, kSilenceSeconds + kToneSeconds, 0.3);
        EXPECT_TRUE(song.seguePointSeconds.has_value());
    }
    processEventsUntil([] { return false; }, 50);
    saveScreenshot(settings, QStringLiteral("e2e-scans-finished"));

    // 2. "Open Setup": the second song's point placed by a click in the middle of its tail.
    page.findChild<QPushButton*>(QStringLiteral("openSetupButton"))->click();
    SeguePointSetupSheet* setup = settings.seguePointSetupSheet();
    ASSERT_NE(setup, nullptr);
    setup->selectMusicID(setup->filteredMusicSongs().at(1).id);
    ASSERT_EQ(setup->selectedTitle(), "Brass Lines");
    const QString brassPath = setup->selectedURL()->path();
    ASSERT_TRUE(processEventsUntil([&] { return !setup->isLoadingAnalysis(); }));
    QTest::mouseClick(setup->tailPanel(), Qt::LeftButton, Qt::NoModifier, QPoint(setup->tailPanel()->width() / 2, 100));
    const double placed = setup->tailWindow().playheadTrackSeconds();
    QTest::keyClick(setup, Qt::Key_Return, Qt::ControlModifier);
    // The save says "Saved Brass Lines at …", and the advance to the next song then says where it went.
    EXPECT_EQ(setup->recentlySavedText(), "Moved to Cedar Night");
    EXPECT_EQ(setup->selectedTitle(), "Cedar Night") << "the next song is selected";
    EXPECT_NEAR(app->libraryManager().metadataCache().value(brassPath).seguePointSeconds.value_or(-1), placed, 1e-9);
    setup->close();

    // 5. "Track Info & Lyrics" on a song: the catalog match, the lyrics and the file's format.
    MusicTabView* tab = content->libraryView()->musicTab();
    const Song cedar = songTitled(QStringLiteral("Cedar Night"));
    std::unique_ptr<QMenu> menu(tab->makeContextMenu(cedar, nullptr));
    for (QAction* action : menu->actions()) {
        if (action->text() == "Track Info && Lyrics") {
            action->trigger();
        }
    }
    SpotifyTrackInfoSheet* sheet = content->libraryView()->trackInfoSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return sheet->result().has_value(); }));
    QStringList texts;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains("CATALOG MATCH")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Harbour Sessions"));
    EXPECT_TRUE(texts.contains("MP3"));
    EXPECT_TRUE(texts.contains("128 kbps"));
    EXPECT_EQ(sheet->result()->lyrics->plainLyrics, "Under the cedar\nthe night is long");
    EXPECT_TRUE(server.paths.first().startsWith("/search?term=Cedar%20Night%20Cleo%20Brandt"));
    saveScreenshot(*sheet, QStringLiteral("e2e-track-info"));

    sheet->catalogPageButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://music.example/track/3"))}) << "the catalog page opens in the browser";
}

} // namespace
} // namespace kestovane::test
