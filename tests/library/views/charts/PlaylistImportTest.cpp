// Adding a public playlist by link through the import sheet, and refreshing and removing the
// shown source from the source view's header.

#include "../../charts/ChartsTestSupport.h"
#include "../../charts/PlaylistFixtures.h"
#include "LocalHttpServer.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "TestFiles.h"
#include "TestHome.h"
#include "library/MusicLibraryManager.h"
#include "library/views/charts/ChartArtworkCell.h"
#include "library/views/LibraryView.h"
#include "library/views/charts/MusicSourceDetailView.h"
#include "library/views/charts/MusicSourcesPopover.h"
#include "library/views/MusicTabView.h"
#include "library/views/charts/SpotifyPlaylistImportSheet.h"
#include "library/charts/PageReading.h"
#include "platform/foundation/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// One id serves the whole fixture: it builds the served path and the cache file name, and the
// tests send it both inside a full link and bare.
const QString kID = QStringLiteral("37i9dQZF1DXcBWIGoYBM5M");

// Drives adding, refreshing and removing playlists, and drawing chart covers, against a local HTTP
// server. The store keeps its cache files in the charts folder of the test home, and the library
// view is built around that store. Import sheets report through a callback that records the id in
// the fixture. Tests hold back the server's answers to look at states in between, wait in real
// time for requests, and move the test clock for timeouts and load delays.
class PlaylistImportTest : public KestovaneTest {
protected:
    PlaylistImportTest()
        : library(QDir(home.path()).filePath("library"))
    {
        useChartPagesAt(server.baseURL());
        makeView();
    }

    // A store that reads the cache files as they are now, and the pane around it.
    void makeView()
    {
        // The view holds a bare pointer to the store, so it has to go before the next line
        // destroys the old store. On the first call both are empty and this does nothing.
        view.reset();
        store = std::make_unique<MusicChartStore>(folder(), nullptr);
        LibraryPaneModel::Services services;
        services.library = &library;
        services.chartStore = store.get();
        view = std::make_unique<LibraryView>(std::move(services));
        view->resize(1100, 520);
    }

    QString folder() const { return QDir(home.path()).filePath("charts"); }
    LibraryPaneModel& pane() { return view->pane(); }
    MusicSourceDetailView& source() { return *view->musicTab()->sourceView(); }

    // Registers the body for the playlist page alone; the embed page that an add also requests
    // gets no entry here.
    void servePlaylist(const QString& title, int count)
    {
        QJsonObject entity = initialStateEntity(pageEntries(count));
        entity["name"] = title;
        server.bodyByPath.insert("/playlist/" + kID.toLatin1(), playlistPage(entity));
    }

    // The callback looks at the sheet while it runs, which is how a test learns whether the id was
    // told before closing. The null check matters when the sheet has already been destroyed.
    std::unique_ptr<SpotifyPlaylistImportSheet> makeSheet()
    {
        return std::make_unique<SpotifyPlaylistImportSheet>(*store, std::nullopt, [this](const QString& id) {
            added.append(id);
            sheetVisibleWhenAdded = sheet && sheet->isVisible();
        });
    }

    // Members are destroyed in reverse order, so the library and store must stay above the view
    // and sheet that point to them.
    LocalHttpServer server;
    MusicLibraryManager library;
    std::unique_ptr<MusicChartStore> store;
    std::unique_ptr<LibraryView> view;
    std::unique_ptr<SpotifyPlaylistImportSheet> sheet;
    // Each callback appends, so comparing with a one-element list also proves the id was told only
    // once.
    QStringList added;
    bool sheetVisibleWhenAdded = false;
};

TEST_F(PlaylistImportTest, TheSheetSendsTheTrimmedLinkOnceAndClosesAfterTellingTheId)
{
    servePlaylist("Morning Mix", 3);
    sheet = makeSheet();
    sheet->show();
    processEvents();
    EXPECT_TRUE(sheet->linkField()->hasFocus() || QApplication::focusWidget() == sheet->linkField());
    EXPECT_EQ(sheet->size(), QSize(430, 210));
    EXPECT_FALSE(sheet->addButton()->isEnabled()) << "nothing to add yet";
    saveScreenshot(*sheet, "playlist-import-sheet-empty");
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    sheet->linkField()->setText("   \t ");
    sheet->addPlaylist();
    EXPECT_FALSE(sheet->isAdding()) << "a blank link does nothing";

    // Outer blanks, a tab and a query surround the id here; the request paths checked below show
    // that none of them reach the server.
    const QString typed = "  " + server.baseURL() + "/playlist/" + kID + "?si=abc  \t";
    sheet->linkField()->setText(typed);
    // The delay keeps the first request open long enough to look at the busy state and to try
    // sending twice more.
    server.delayMilliseconds = 200;
    QTest::keyClick(sheet->linkField(), Qt::Key_Return);
    ASSERT_TRUE(sheet->isAdding());
    EXPECT_FALSE(sheet->linkField()->isEnabled());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_EQ(sheet->addButton()->text(), "Adding");
    saveScreenshot(*sheet, "playlist-import-sheet-adding");
    // Both attempts fall while the add is running and must send nothing.
    QTest::keyClick(sheet->linkField(), Qt::Key_Return);
    sheet->addButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return !added.isEmpty(); }, 15000));
    processEvents();
    // The whole list is compared, so a repeated request would fail here as well as a wrong path.
    EXPECT_EQ(server.paths, (QList<QByteArray>{"/playlist/" + kID.toLatin1(), "/embed/playlist/" + kID.toLatin1()}))
        << "one add: the page and its embed page";
    EXPECT_EQ(added, QStringList{kID});
    EXPECT_TRUE(sheetVisibleWhenAdded) << "told before the sheet closes";
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->linkField()->text(), typed) << "the field keeps what was typed";
}

TEST_F(PlaylistImportTest, AFailureShowsItsMessageAndTheLinkCanBeSentAgain)
{
    sheet = makeSheet();
    sheet->show();
    // Text that holds neither a link nor an id is refused without a wait on the server, so one
    // pass over the events is enough.
    sheet->linkField()->setText("no playlist here");
    sheet->addButton()->click();
    processEvents();
    EXPECT_EQ(sheet->errorLine()->text(), "Paste a Spotify playlist link.");
    EXPECT_TRUE(sheet->errorLine()->isVisible());
    EXPECT_TRUE(sheet->linkField()->isEnabled());
    saveScreenshot(*sheet, "playlist-import-sheet-error");

    sheet->linkField()->setText(kID);
    // Requests now arrive but stay unanswered, which leaves the timeout as the way for this add to
    // end.
    server.answer = false;
    sheet->addButton()->click();
    EXPECT_FALSE(sheet->errorLine()->isVisible()) << "the error goes as the next attempt starts";
    // Both page requests must have arrived before the clock moves, or the timeout could pass
    // before they have begun.
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 2; }, 15000));
    server.answer = true;
    clock.advance(kPageTimeoutSeconds);
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->isAdding(); }, 15000));
    EXPECT_EQ(sheet->errorLine()->text(), "Kestovane could not read that public playlist.");
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(PlaylistImportTest, ASheetClosedWhileAddingStillTellsTheId)
{
    servePlaylist("Late", 2);
    server.delayMilliseconds = 100;
    sheet = makeSheet();
    sheet->show();
    sheet->linkField()->setText(kID);
    sheet->addPlaylist();
    // Destroys the sheet while its request is still delayed. The add must finish without it, and
    // the callback then finds a null sheet pointer.
    sheet.reset();
    ASSERT_TRUE(processEventsUntil([&] { return !added.isEmpty(); }, 15000));
    EXPECT_EQ(added, QStringList{kID});
}

TEST_F(PlaylistImportTest, TheHeaderRefreshesAndRemovesTheShownSource)
{
    view->show();
    // Without an answer the chart's first fetch keeps running, so the Refresh click below meets a
    // fetch in progress.
    server.answer = false;
    pane().selectMusicChart(MusicChartKind::shazamGlobal);
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 1; }, 15000));
    server.answer = true;
    // The row text is split at the dash: "Ana - Second" gives the title "Second" checked below.
    server.body = aggregatorPage(aggregatorRow(1, "Ana - Second"));
    source().refreshButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return !store->isRefreshing(MusicChartKind::shazamGlobal); }, 15000));
    EXPECT_EQ(server.paths.size(), 2) << "the forced refresh replaced the running fetch";
    ASSERT_EQ(store->tracksByKind().value(MusicChartKind::shazamGlobal).size(), 1);
    EXPECT_EQ(store->tracksByKind().value(MusicChartKind::shazamGlobal).first().title, "Second");

    servePlaylist("Gone Soon", 2);
    pane().openSpotifyPlaylistImporter();
    ASSERT_NE(view->playlistImporter(), nullptr);
    view->playlistImporter()->linkField()->setText(kID);
    view->playlistImporter()->addPlaylist();
    ASSERT_TRUE(processEventsUntil([&] { return pane().selectedSpotifyPlaylistID().has_value(); }, 15000));
    EXPECT_EQ(pane().musicMode(), MusicLibraryMode::charts);
    EXPECT_FALSE(store->isRefreshingPlaylist(kID)) << "the added playlist is shown without a second fetch";
    // Two chart requests plus the playlist page and its embed page make four; fetching the
    // playlist again on selection would raise the count.
    EXPECT_EQ(server.paths.size(), 4);
    EXPECT_TRUE(source().removeButton()->isVisible());

    const QString cacheFile = QDir(folder()).filePath(MusicChartStore::playlistCacheFileName(kID));
    ASSERT_TRUE(QFile::exists(cacheFile));
    // Taking the file away first checks that removal still clears the store and the selection when
    // there is no cache file left to delete.
    QFile::remove(cacheFile);
    source().removeButton()->click();
    EXPECT_TRUE(store->spotifyPlaylists().isEmpty());
    EXPECT_FALSE(store->tracksByPlaylistID().contains(kID));
    EXPECT_EQ(pane().selectedSpotifyPlaylistID(), std::nullopt);
    // Removing the shown playlist falls back to this chart, not to the Shazam chart that was
    // selected before the import.
    EXPECT_EQ(pane().selectedMusicChart(), MusicChartKind::spotifyGlobalTop50);
    EXPECT_EQ(pane().musicMode(), MusicLibraryMode::charts);
    EXPECT_FALSE(source().removeButton()->isVisible());
}

TEST_F(PlaylistImportTest, ThePopoverHeaderOpensTheImporterAndCloses)
{
    view->show();
    view->musicTab()->sourcesButton()->click();
    MusicSourcesPopover* popover = view->musicTab()->sourcesButton()->popover();
    ASSERT_TRUE(popover->isVisible());
    popover->headerAddButton()->click();
    EXPECT_FALSE(popover->isVisible());
    ASSERT_NE(view->playlistImporter(), nullptr);
    EXPECT_TRUE(view->playlistImporter()->isVisible());
}

TEST_F(PlaylistImportTest, RowsNotInTheLibraryShowTheirCovers)
{
    server.bodyByPath.insert("/art/1.png", pngImage(Qt::red, QSize(40, 40)));
    server.bodyByPath.insert("/art/2.png", pngImage(Qt::darkGreen, QSize(40, 40)));
    // The image cache is static and outlives a single view, so it is emptied to make the covers
    // come from this test's server.
    ChartArtworkCell::clearImageCache();
    QList<MusicChartTrack> rows;
    for (int i = 1; i <= 3; ++i) {
        MusicChartTrack track;
        track.id = QString::number(i);
        track.rank = i;
        track.title = QStringLiteral("Cover %1").arg(i);
        track.artist = "Ana";
        // Rows 1 and 2 get a cover address and row 3 has none, so the list also draws a row
        // without artwork.
        if (i < 3) {
            track.artworkURL = QUrl(server.baseURL() + QStringLiteral("/art/%1.png").arg(i));
        }
        rows.append(track);
    }
    writeFileAtomically(QDir(folder()).filePath(cacheFileName(MusicChartKind::itunesGlobal)),
        *MusicChartCache{clock.now(), rows}.encoded());
    // The store built in the constructor came before this cache file, so a new one is needed to
    // read it.
    makeView();
    view->resize(1100, 360);
    view->show();
    pane().selectMusicChart(MusicChartKind::itunesGlobal);
    processEvents();
    // The load delay runs on the test clock, so it is advanced only after the events above have
    // let the cells ask for their covers.
    clock.advance(ChartArtworkLoad::kLoadDelay);
    ASSERT_TRUE(processEventsUntil([&] {
        return ChartArtworkCell::cachedImage(rows.at(0).artworkURL.value()) && ChartArtworkCell::cachedImage(rows.at(1).artworkURL.value());
    }, 10000));
    processEvents();
    const QImage shot = saveScreenshot(*view, "music-source-chart-covers");
    const QRect first = source().list()->visualRect(source().list()->model()->index(0, 0));
    // The row rectangle is in viewport coordinates and must be mapped to the view that was
    // captured. The sampled point lies 42 + 6 + 19 = 67 pixels from the row's left edge, at half
    // its height.
    const QPoint cover = source().list()->viewport()->mapTo(view.get(), first.topLeft()) + QPoint(42 + 6 + 19, first.height() / 2);
    const QColor pixel = shot.pixelColor(cover);
    // A margin is used because dimming changes the exact colour. For instance, pure red mixed
    // evenly with mid grey reads about 191 red against 64 green, still well over 30 apart.
    EXPECT_GT(pixel.red(), pixel.green() + 30) << "the first row shows its red cover (dimmed with the row)";
}

} // namespace
