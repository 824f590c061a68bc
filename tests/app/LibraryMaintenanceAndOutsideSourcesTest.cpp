// Library maintenance and the outside sources in the running application: a library of generated
// songs is trimmed and given segue points from the Scans page, one point is set by hand, a chart
// shows the library's songs and one goes into the log, a public playlist is added by link, and a
// song's track information comes from services served on 127.0.0.1.

#include "AppFixture.h"
#include "../library/charts/ChartsTestSupport.h"
#include "../library/charts/PlaylistFixtures.h"
#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "app/views/ContentView.h"
#include "app/views/SettingsWindow.h"
#include "analysis/AutomaticSegue.h"
#include "library/trackinfo/TrackInfoAddresses.h"
#include "library/views/LibraryPaneModel.h"
#include "library/views/LibraryView.h"
#include "library/views/charts/MusicSourceDetailView.h"
#include "library/views/charts/MusicSourcesPopover.h"
#include "library/views/MusicTabView.h"
#include "library/views/charts/SpotifyPlaylistImportSheet.h"
#include "library/views/SpotifyTrackInfoSheet.h"
#include "platform/views/ExternalAddressOpener.h"
#include "playout/PlayoutEngine.h"
#include "playout/views/PlayoutLogEmptyView.h"
#include "playout/views/PlayoutLogView.h"
#include "settings/views/ScanningPage.h"
#include "segues/views/SegueTailPanel.h"
#include "segues/views/SegueTailWindow.h"
#include "segues/views/SeguePointSetupSheet.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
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

// The titles are in alphabetical order, and step 2 relies on it: index 1 is Brass Lines and the
// song after it is Cedar Night. Titles and artists must also match the chart and catalog replies
// in SetUp.
const std::array<LibrarySong, 4> kSongs{{
    {"amber.mp3", "Amber Tide", "Ada Marsh", 440},
    {"brass.mp3", "Brass Lines", "Ben Osei", 550},
    {"cedar.mp3", "Cedar Night", "Cleo Brandt", 660},
    {"delta.mp3", "Delta Blue", "Dev Okafor", 770},
}};
// Together with the silence at both ends a song lasts 2 + 6 + 2 = 10 seconds, with the sound
// between 2 and 8. The trim checks in step 1 are calculated from these constants.
constexpr double kToneSeconds = 6.0;
constexpr double kSilenceSeconds = 2.0;
// The same path is the key of the served page and part of the link pasted in step 4, so the two
// cannot drift apart.
const QString kPlaylistPath = QStringLiteral("/playlist/") + kPlaylistID;

// Holds a running application with its main window, a small library imported from generated files,
// and a local server that answers in place of the chart, playlist, catalog and lyrics services.
class LibraryMaintenanceAndOutsideSourcesTest : public AppTest {
protected:
    // The order is files, addresses, app, import, wiring, window. Addresses are redirected before
    // the app exists, so its look-ups go to the local server. A failed ASSERT here makes
    // GoogleTest skip the test body.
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
            // The source is 8 seconds long and apad adds the closing 2. The title and artist tags
            // are what the library later matches with the chart, and the MP3 format at 128k is
            // what step 5 expects to read from the file.
            ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", tone, "-af", QStringLiteral("apad=pad_dur=%1").arg(kSilenceSeconds), "-c:a",
                "libmp3lame", "-b:a", "128k", "-metadata", QStringLiteral("title=") + song.title, "-metadata",
                QStringLiteral("artist=") + song.artist, music + u'/' + QString::fromLatin1(song.file)}));
        }
        // This one imaging item is why step 1 saves five segue points for four songs.
        ASSERT_TRUE(writeAudioFile(imaging + QStringLiteral("/station id.wav"), AudioFileFormat::wav16, {{sineExpression(880, 0.4)}, 1.5}));

        for (const char* key : {kCatalogSearchAddressKey, kLRCLIBAddressKey, kFallbackLyricsAddressKey}) {
            UserDefaults::standard().setString(QString::fromLatin1(key), server.baseURL());
        }
        useChartPagesAt(server.baseURL());
        QJsonObject playlist = initialStateEntity(pageEntries(3));
        playlist["name"] = "Harbour Mornings";
        // Replies are looked up by path. The chart names two library songs with a stranger between
        // them, which gives matched and unmatched rows, and the catalog's 10000 milliseconds agree
        // with the 10 second length of the generated songs.
        server.bodyByPath = {
            // Two of the library's songs and one track the library does not hold.
            {"/charts/shazam/ww.html", aggregatorPage(aggregatorRow(1, "Ben Osei - Brass Lines")
                + aggregatorRow(2, "Nobody Known - Far Away") + aggregatorRow(3, "Cleo Brandt - Cedar Night"))},
            {kPlaylistPath.toLatin1(), playlistPage(playlist)},
            {"/search", R"({"results":[{"trackName":"Cedar Night","artistName":"Cleo Brandt","collectionName":"Harbour Sessions",
                "primaryGenreName":"Pop","trackTimeMillis":10000,"trackViewUrl":"https://music.example/track/3"}]})"},
            {"/api/get", R"({"instrumental":false,"plainLyrics":"Under the cedar\nthe night is long"})"},
        };
        // Addresses the app would open in a browser are collected in a list instead. The handler
        // captures this fixture, so TearDown has to remove it.
        setExternalAddressHandlerForTests([this](const QUrl& url) { opened.append(url); });

        app = makeApp();
        bool musicDone = false;
        app->libraryManager().scanForNewSongs({QUrl::fromLocalFile(music)}, [&musicDone](qint64) { musicDone = true; });
        app->imagingManager().scanImagingFolders({QUrl::fromLocalFile(imaging)});
        // The song scan reports through a callback and the imaging scan through a flag. Both must
        // be done before the window is built, because the later steps depend on the exact numbers
        // of items.
        ASSERT_TRUE(processEventsUntil([&] { return musicDone && !app->imagingManager().isImporting(); }));
        ASSERT_EQ(app->libraryManager().songs().size(), 4);
        app->wireServices();
        content = std::make_unique<ContentView>(*app);
        content->resize(1280, 800);
        content->show();
        // The condition is never true, so this simply runs the event loop for a short while to let
        // the window lay itself out and paint. The same idiom is used before the screenshots.
        processEventsUntil([] { return false; }, 50);
    }
    // The window was built on a reference to the app, so it has to be destroyed before the app is.
    void TearDown() override
    {
        setExternalAddressHandlerForTests({});
        content.reset();
        app.reset();
    }

    // Returns a copy of the first song with that title. If there is none, the test is marked as
    // failed but continues with an empty Song, so callers need no check of their own.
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

    // Members are destroyed in reverse order, so the server declared first outlives the app that
    // sends requests to it.
    LocalHttpServer server;
    QList<QUrl> opened;
    std::unique_ptr<KestovaneApp> app;
    std::unique_ptr<ContentView> content;
};

// Steps as the operator takes them: the Scans page, a point set by hand, a chart and its song in the
// log, a playlist added by link, the track information.
TEST_F(LibraryMaintenanceAndOutsideSourcesTest, ScansAPointByHandAChartAPlaylistAndTrackInformation)
{
    // 1. Settings, Scans: "Run All" trims every song and gives every item a segue point.
    SettingsWindow settings(*app);
    settings.resize(SettingsWindow::kMinimumWidth, SettingsWindow::kMinimumHeight);
    settings.show();
    ScanningPage& page = settings.scanningPage();
    processEventsUntil([] { return false; }, 50);
    // Fixes the starting point: four songs known and none trimmed, so the later "4 / 4" is the
    // result of this run.
    EXPECT_EQ(page.shownState().silenceCountText, "0 / 4");
    page.findChild<QPushButton*>(QStringLiteral("runAllButton"))->click();
    ASSERT_TRUE(processEventsUntil([&] {
        // Every poll also moves the app's clock on by a quarter of a second, so steps that wait on
        // that clock can proceed while the audio is analysed in real time.
        clock.advance(0.25);
        return !page.shownState().running;
    }, 120000));
    // Silence is trimmed for the 4 songs alone, while segue points go to the 4 songs and the
    // imaging item, which makes 5.
    EXPECT_EQ(page.shownState().detailText, "Silence: 4 updated.  Segues: 5 points saved.");
    EXPECT_EQ(page.shownState().silenceCountText, "4 / 4");
    EXPECT_TRUE(page.shownState().silenceComplete);
    for (const Song& song : app->libraryManager().songs()) {
        SCOPED_TRACE(song.title.toStdString());
        // Both values are optional and are dereferenced below, so a missing one must stop the test
        // here.
        ASSERT_TRUE(song.silenceTrimStart && song.silenceTrimEnd);
        // The expected trim is 2.0 to 8.0 seconds. The tolerance of 0.3 leaves room for the MP3
        // encoding and for where the scan places the edge.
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
    // The path is kept now because saving moves the selection on, after which selectedURL() would
    // belong to Cedar Night.
    const QString brassPath = setup->selectedURL()->path();
    // The click is turned into a time on the analysed tail, so the analysis has to be loaded
    // first.
    ASSERT_TRUE(processEventsUntil([&] { return !setup->isLoadingAnalysis(); }));
    QTest::mouseClick(setup->tailPanel(), Qt::LeftButton, Qt::NoModifier, QPoint(setup->tailPanel()->width() / 2, 100));
    // The playhead is read before Ctrl+Return for the same reason: the save advances to the next
    // song. This value is the reference for the stored point and for the segue in step 3.
    const double placed = setup->tailWindow().playheadTrackSeconds();
    QTest::keyClick(setup, Qt::Key_Return, Qt::ControlModifier);
    // The save says "Saved Brass Lines at …", and the advance to the next song then says where it went.
    EXPECT_EQ(setup->recentlySavedText(), "Moved to Cedar Night");
    EXPECT_EQ(setup->selectedTitle(), "Cedar Night") << "the next song is selected";
    // A missing point becomes -1, which cannot equal a position in the track, so an unsaved point
    // fails the comparison instead of going unnoticed.
    EXPECT_NEAR(app->libraryManager().metadataCache().value(brassPath).seguePointSeconds.value_or(-1), placed, 1e-9);
    setup->close();

    // 3. Music tab, "Sources", the chart: three rows, two of them the library's own songs.
    LibraryView& library = *content->libraryView();
    LibraryPaneModel& pane = library.pane();
    MusicTabView* tab = library.musicTab();
    tab->sourcesButton()->click();
    ASSERT_TRUE(tab->sourcesButton()->popover()->isVisible());
    // The row is found by its title, so the order of the sources does not matter. If no row has
    // this title, nothing is clicked and the mode check below fails.
    for (MusicSourceRowButton* row : tab->sourcesButton()->popover()->rows()) {
        if (row->title() == "Shazam Global") {
            row->click();
        }
    }
    ASSERT_EQ(pane.musicMode(), MusicLibraryMode::charts);
    // Gives the library title for each chart row, or "-" where the library has no such song, so
    // one list shows order and matching together.
    const auto inLibrary = [&pane] {
        QStringList titles;
        for (const LibraryPaneModel::MusicSourceRow& row : pane.filteredMusicSourceRows()) {
            titles.append(row.song ? row.song->title : QStringLiteral("-"));
        }
        return titles;
    };
    // Rows can be present before they are matched, so the wait also requires the first one to have
    // its song. Its result is not checked, because the comparison below prints the actual list on
    // failure.
    processEventsUntil([&] { return inLibrary().size() == 3 && !inLibrary().startsWith("-"); }, 15000);
    EXPECT_EQ(inLibrary(), (QStringList{"Brass Lines", "-", "Cedar Night"}));
    EXPECT_EQ(tab->sourceView()->bodyState(), "list");
    processEventsUntil([] { return false; }, 50);
    saveScreenshot(library, QStringLiteral("e2e-chart-in-library"));

    // The second song's row, dropped on the log, goes in as the song with the point set by hand.
    std::unique_ptr<QMimeData> mime = pane.musicSourceDragMimeData(pane.filteredMusicSourceRows().first().track);
    ASSERT_NE(mime, nullptr);
    // The log is still empty, so its empty view is the widget that receives the drop.
    QWidget* log = &content->logPane()->emptyView();
    ASSERT_TRUE(log->isVisible());
    const QPoint point(20, 20);
    // The events are sent straight to the widget, without a real drag by the mouse. Enter comes
    // first, as in a real drag, and must be accepted. The mime data stays owned by the test and
    // has to outlive both events.
    QDragEnterEvent enter(point, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(log, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(log, &drop);
    processEventsUntil([] { return false; }, 20);
    const QList<PlayoutItem> items = app->playoutEngine().items();
    ASSERT_EQ(items.size(), 1);
    const Song brass = songTitled(QStringLiteral("Brass Lines"));
    EXPECT_EQ(items.first().title, "Brass Lines");
    EXPECT_EQ(items.first().url, brass.url);
    EXPECT_EQ(items.first().segueToNext.mode, SegueSettings::Mode::transition);
    ASSERT_TRUE(brass.durationSeconds.has_value());
    // The overlap is what remains of the song after the point. If the click landed at 7.5 seconds
    // of a 10 second song, the overlap would be 2.5 seconds.
    EXPECT_NEAR(items.first().segueToNext.overlapSeconds, *brass.durationSeconds - placed, 1e-6)
        << "the segue starts at the point clicked in step 2";

    // 4. "Add Spotify Playlist" with a pasted link: the playlist is selected, with its tracks.
    tab->sourceView()->addButton()->click();
    SpotifyPlaylistImportSheet* importer = library.playlistImporter();
    ASSERT_NE(importer, nullptr);
    // The link carries a query as shared links do. The ID checked below must equal kPlaylistID
    // without it.
    importer->linkField()->setText(server.baseURL() + kPlaylistPath + QStringLiteral("?si=shared"));
    importer->addButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return pane.selectedSpotifyPlaylistID().has_value(); }, 15000));
    EXPECT_EQ(*pane.selectedSpotifyPlaylistID(), kPlaylistID);
    EXPECT_EQ(pane.musicMode(), MusicLibraryMode::charts);
    EXPECT_EQ(tab->sourceView()->titleLabel()->text(), "Harbour Mornings");
    EXPECT_EQ(pane.musicSourceTracks().size(), 3);
    // The sheet may be hidden or already gone, and both count as closed. It is asked for anew each
    // time, since the importer pointer from above may no longer be valid.
    EXPECT_TRUE(processEventsUntil([&] { return library.playlistImporter() == nullptr || !library.playlistImporter()->isVisible(); }));

    // 5. "Track Info & Lyrics" on a song: the catalog match, the lyrics and the file's format.
    const Song cedar = songTitled(QStringLiteral("Cedar Night"));
    // The menu is built but not shown, and its action is triggered directly, so no popup waits for
    // input. The doubled ampersand in the text is how Qt writes a literal one.
    std::unique_ptr<QMenu> menu(tab->makeContextMenu(cedar, nullptr));
    for (QAction* action : menu->actions()) {
        if (action->text() == "Track Info && Lyrics") {
            action->trigger();
        }
    }
    SpotifyTrackInfoSheet* sheet = content->libraryView()->trackInfoSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return sheet->result().has_value(); }));
    // All label texts are gathered so that the checks do not depend on the sheet's layout.
    // "Harbour Sessions" comes from the catalog reply, while "MP3" and "128 kbps" describe the
    // file encoded in SetUp.
    QStringList texts;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains("CATALOG MATCH")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Harbour Sessions"));
    EXPECT_TRUE(texts.contains("MP3"));
    EXPECT_TRUE(texts.contains("128 kbps"));
    EXPECT_EQ(sheet->result()->lyrics->plainLyrics, "Under the cedar\nthe night is long");
    // Only the start of the request is compared, so further parameters may follow. It shows that
    // the search term is the title and then the artist, with spaces encoded as %20.
    EXPECT_TRUE(std::any_of(server.paths.cbegin(), server.paths.cend(),
        [](const QByteArray& path) { return path.startsWith("/search?term=Cedar%20Night%20Cleo%20Brandt"); }));
    saveScreenshot(*sheet, QStringLiteral("e2e-track-info"));
    // The faults are joined into one string and compared with an empty one, so a failure prints
    // each of them.
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    sheet->catalogPageButton()->click();
    // Comparing the whole list proves that this was the single address opened during the entire
    // test, and that it is the trackViewUrl of the catalog reply.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://music.example/track/3"))}) << "the catalog page opens in the browser";
}

} // namespace
} // namespace kestovane::test
