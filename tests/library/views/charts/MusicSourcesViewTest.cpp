// The music tab's chart and playlist sources: which rows a source shows and how they match the
// library, the sources popover, the source view, and the actions on its rows.

#include "../../charts/ChartsTestSupport.h"
#include "platform/views/ScreenFit.h"
#include "HeldTaskRunner.h"
#include "LocalHttpServer.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "TestHome.h"
#include "library/MusicLibraryManager.h"
#include "library/views/LibraryView.h"
#include "library/views/charts/MusicSourceDetailView.h"
#include "library/views/charts/MusicSourceRowDelegate.h"
#include "library/views/charts/MusicSourceTexts.h"
#include "library/views/charts/MusicSourceTrackModel.h"
#include "library/views/charts/MusicSourcesPopover.h"
#include "library/views/MusicTabView.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/views/NamedColor.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <deque>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// The URL is built from the title, which lets the preview test recognise a song by its path.
// `duration` is display text such as "3:13", not a number.
Song librarySong(const QString& title, const QString& artist, const QString& album, const QString& duration)
{
    Song song;
    song.title = title;
    song.artist = artist;
    song.albumName = album;
    song.duration = duration;
    song.url = QUrl::fromLocalFile("/music/" + title + ".mp3");
    return song;
}

// Against the fixture's library only rows 1, 4 and 5 match, row 4 despite the accent and row 5
// through its featured artist. The numbers have gaps so that a search for 7 can find 7, 17 and 70
// by number and row 3 by title. The lengths cover a normal one, one just under a minute, zero and
// none.
const QList<MusicChartTrack> kShazamRows = {
    chartRow(1, "Don't Stop", "Fleetwood", 215000),
    chartRow(3, "Title 7 Here", "Dee", 59999),
    chartRow(4, "Halo", QStringLiteral("Beyoncé"), 0),
    chartRow(5, "Duet", "Zed feat. Bo"),
    chartRow(7, "Song Seven", "Zed"),
    chartRow(17, "Other", "Ann"),
    chartRow(70, "Another", "Cy"),
};

// Runs a whole library view on a temporary chart folder, a local server and a task runner that
// holds its work. The view is declared after the library and the store it points to, so it is
// destroyed before them.
class MusicSourcesViewTest : public KestovaneTest {
protected:
    MusicSourcesViewTest()
        : library(QDir(home.path()).filePath("library"))
        , runner(std::make_shared<HeldTaskRunner>())
    {
        // Comes before the store is made, so its requests go to the local server. The cache and
        // record files are also written first, so the store finds its sources in place.
        useChartPagesAt(server.baseURL());
        // An age of 60 s counts as fresh, so choosing this chart starts no download and its status
        // reads "Updated 1 min ago".
        writeCache(cacheFileName(MusicChartKind::shazamGlobal), kShazamRows, 60);
        writeCache(cacheFileName(MusicChartKind::billboardHot100), {chartRow(1, "Hot", "Ana")}, 60);
        // The playlists' pages are on the test's server too: a refresh that falls back to reading
        // them reaches no network.
        SpotifyPlaylistRecord empty{"EmptyPlaylist0001", "Empty Mix", QUrl(server.baseURL() + "/playlist/EmptyPlaylist0001"), {}, 0};
        // The last field differs on purpose: the other record has a known count of 0, this one has
        // no count at all, and the popover words the two differently.
        SpotifyPlaylistRecord uncounted{"Uncounted0000001", "Road Trip", QUrl(server.baseURL() + "/playlist/Uncounted0000001"), {}, {}};
        writeFileAtomically(pathOf(MusicChartStore::kPlaylistRecordsFileName),
            toCompactJson(encodeRecordList(QList<SpotifyPlaylistRecord>{empty, uncounted}, SpotifyPlaylistRecord::encode).array));
        // Only this playlist gets cached rows; the empty one has none to show.
        writeCache(MusicChartStore::playlistCacheFileName("Uncounted0000001"), {chartRow(1, "Road", "Ana")}, 60);
        store = std::make_unique<MusicChartStore>(QDir(home.path()).filePath("charts"), nullptr);

        LibraryPaneModel::Services services;
        services.library = &library;
        services.chartStore = store.get();
        services.preview.play = [this](const QUrl& url, double, std::optional<double>) { previews.append(url); };
        services.preview.stop = [] {};
        // Background work handed to the runner waits until a test calls runAll, so the state
        // before the first index build can be checked too.
        view = std::make_unique<LibraryView>(std::move(services), runner);
        view->resize(1100, 520);
        // "Beyonce" without its accent and "Bo", who is only the featured artist in the chart,
        // make the matching do more than compare equal texts.
        songs = {librarySong("Don't Stop", "Fleetwood", "Rumours", "3:13"), librarySong("Halo", "Beyonce", "I Am", "4:21"),
            librarySong("Duet", "Bo", "Two", "2:02")};
    }

    QString pathOf(const QString& name) const { return QDir(QDir(home.path()).filePath("charts")).filePath(name); }
    // The age counts back from the test clock, and fractions of a second are dropped. The encoded
    // cache is dereferenced unchecked, so the rows must be ones that can be encoded.
    void writeCache(const QString& name, const QList<MusicChartTrack>& rows, double secondsAgo)
    {
        writeFileAtomically(pathOf(name), *MusicChartCache{clock.now().addSecs(qint64(-secondsAgo)), rows}.encoded());
    }

    LibraryPaneModel& pane() { return view->pane(); }
    MusicTabView& tab() { return *view->musicTab(); }
    MusicSourceDetailView& source() { return *tab().sourceView(); }

    // Brings the match index up to date. The raised content version announces the new songs, the
    // first event pass lets the build reach the runner, runAll performs it, and the second pass
    // delivers the result. Without these steps chart rows match nothing.
    void buildIndex()
    {
        library.setSongs(songs);
        library.incrementContentVersion();
        processEvents();
        runner->runAll();
        processEvents();
    }

    // Reads the filtered rows from the pane rather than from the list widget, so it works without
    // showing the view.
    QStringList shownIDs()
    {
        QStringList ids;
        for (const LibraryPaneModel::MusicSourceRow& row : pane().filteredMusicSourceRows()) {
            ids.append(row.track.id);
        }
        return ids;
    }

    LocalHttpServer server;
    MusicLibraryManager library;
    std::shared_ptr<HeldTaskRunner> runner;
    std::unique_ptr<MusicChartStore> store;
    std::unique_ptr<LibraryView> view;
    QList<Song> songs;
    QList<QUrl> previews;
};

// Rows pass through two filters. The switch hides tracks the library does not have, so nothing is
// left before the index exists. The search then ignores case, accents and apostrophes and wants
// every word in the same row: "zed duet" finds row 5 by artist and title, while "zed other" has
// its words on different rows and finds none. Punctuation alone counts as no search.
TEST_F(MusicSourcesViewTest, SourceRowsFollowTheSwitchTheSearchAndTheIndex)
{
    pane().selectMusicChart(MusicChartKind::shazamGlobal);
    pane().setIncludeUnmatchedMusicSourceTracks(false);
    EXPECT_TRUE(shownIDs().isEmpty()) << "before the first index build nothing matches";
    buildIndex();
    EXPECT_EQ(shownIDs(), (QStringList{"row-1", "row-4", "row-5"})) << "the featured artist's song matches too";
    pane().setIncludeUnmatchedMusicSourceTracks(true);
    EXPECT_EQ(shownIDs().size(), kShazamRows.size());

    const struct {
        QString search;
        QStringList ids;
    } searches[] = {
        {"dont", {"row-1"}},
        {"7", {"row-3", "row-7", "row-17", "row-70"}},
        {"?!", {"row-1", "row-3", "row-4", "row-5", "row-7", "row-17", "row-70"}},
        {"beyonce", {"row-4"}},
        {"zed duet", {"row-5"}},
        {"zed other", {}},
    };
    for (const auto& c : searches) {
        pane().setSearchText(c.search);
        EXPECT_EQ(shownIDs(), c.ids) << c.search.toStdString();
    }
    // Watches the model while the search is cleared and aborts at once if its row signals and its
    // row count disagree.
    QAbstractItemModelTester tester(source().model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    pane().setSearchText("");
    EXPECT_EQ(source().model()->rowCount(), kShazamRows.size());
}

// The popover lists five charts and then the saved playlists, so indices 5 and 6 are the two from
// the fixture. Choosing a row closes the popover and switches the tab to chart mode.
TEST_F(MusicSourcesViewTest, ThePopoverChoosesSourcesAndOffersTheImporter)
{
    view->show();
    QToolButton* button = tab().sourcesButton();
    button->click();
    MusicSourcesPopover* popover = tab().sourcesButton()->popover();
    ASSERT_TRUE(popover->isVisible());
    saveScreenshot(*popover, "music-sources-popover");
    EXPECT_EQ(layoutGeometryFaults(*popover).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    QList<MusicSourceRowButton*> rows = popover->rows();
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows.at(5)->title(), "Empty Mix");
    EXPECT_EQ(rows.at(5)->subtitle(), "0 tracks");
    // No count is known for this playlist, so a general label stands in for it, although one row
    // is cached.
    EXPECT_EQ(rows.at(6)->subtitle(), "Spotify Playlist");
    EXPECT_TRUE(rows.at(0)->isChosen());
    EXPECT_EQ(popover->emptyAddButton(), nullptr) << "saved playlists take the add button's place";

    rows.at(6)->click();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(pane().musicMode(), MusicLibraryMode::charts);
    EXPECT_EQ(pane().selectedSpotifyPlaylistID(), QString("Uncounted0000001"));
    EXPECT_EQ(pane().selectedMusicChart(), MusicChartKind::spotifyGlobalTop50) << "a playlist keeps the chosen chart";
    EXPECT_FALSE(store->isRefreshingPlaylist("Uncounted0000001")) << "a fresh source starts no fetch";

    source().sourcesButton()->click();
    // The source view's button has a popover of its own, separate from the one opened first.
    MusicSourcesPopover* second = source().sourcesButton()->popover();
    ASSERT_TRUE(second->isVisible());
    // Fetched again because the earlier list belongs to the other popover.
    rows = second->rows();
    EXPECT_FALSE(rows.at(0)->isChosen()) << "a chosen playlist suppresses the chart mark";
    EXPECT_TRUE(rows.at(6)->isChosen());
    rows.at(1)->click();
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(pane().selectedMusicChart(), MusicChartKind::billboardHot100);
    // Choosing a chart drops the playlist, whereas choosing a playlist left the chart selected
    // underneath.
    EXPECT_EQ(pane().selectedSpotifyPlaylistID(), std::nullopt);
    EXPECT_FALSE(store->isRefreshing(MusicChartKind::billboardHot100));
    // The popover is hidden now, so it is rebuilt by hand before its mark is read.
    second->rebuild();
    EXPECT_TRUE(second->rows().at(1)->isChosen());

    // With both playlists gone, reopening shows the add button in their place and five chart rows.
    store->removePlaylist("EmptyPlaylist0001");
    store->removePlaylist("Uncounted0000001");
    source().sourcesButton()->click();
    ASSERT_NE(second->emptyAddButton(), nullptr);
    EXPECT_EQ(second->rows().size(), 5);
    second->emptyAddButton()->click();
    // The button only raises this flag on the pane; the check goes no further than that.
    EXPECT_TRUE(pane().showSpotifyPlaylistImporter);
    EXPECT_FALSE(second->isVisible()) << "the importer opens as the popover closes";
}

// Opened from a button near the screen's right edge, the popover is kept within the screen, so
// every source in it can be reached.
TEST_F(MusicSourcesViewTest, ThePopoverStaysOnTheScreenAtItsRightEdge)
{
    const QRect area = ScreenFit::availableArea(*view);
    ASSERT_FALSE(area.isEmpty());
    view->resize(700, 500);
    // QRect::right() is the last column inside the rectangle, hence the + 1. With columns 0 to
    // 1919 and a frame 700 wide, x is 1220 and the window ends exactly at the edge.
    view->move(area.right() - view->frameGeometry().width() + 1, area.top());
    view->show();
    processEvents();
    auto* button = tab().sourcesButton();
    // Guards the setup: if the button were further left, the popover would fit anyway and the
    // final check would prove nothing.
    ASSERT_GT(button->mapToGlobal(QPoint()).x() + 310, area.right()) << "the case needs a button near the edge";
    button->click();
    MusicSourcesPopover* popover = button->popover();
    ASSERT_TRUE(popover->isVisible());
    // The whole frame must lie inside the usable area, so the top, bottom and left edges are
    // checked along with the right one.
    EXPECT_TRUE(area.contains(popover->frameGeometry()));
    popover->hide();
}

// The arrows move a highlight over the shown rows and stop at both ends instead of wrapping.
// Matched rows also select their library song; unmatched ones clear that selection.
TEST_F(MusicSourcesViewTest, TheArrowsMoveThroughTheShownRows)
{
    buildIndex();
    pane().selectMusicChart(MusicChartKind::shazamGlobal);
    pane().moveMusicSelection(-1);
    EXPECT_EQ(pane().selectedChartTrackID(), QString("row-70")) << "Up with nothing highlighted takes the last row";
    EXPECT_EQ(pane().selectedSongID(), std::nullopt) << "an unmatched row clears the song selection";
    pane().moveMusicSelection(1);
    EXPECT_EQ(pane().selectedChartTrackID(), QString("row-70")) << "stops at the end";

    // No row matches, so there is nowhere to move; the highlight is kept and is still there when
    // the search is cleared.
    pane().setSearchText("zz");
    pane().moveMusicSelection(1);
    EXPECT_EQ(pane().selectedChartTrackID(), QString("row-70")) << "an empty list moves nothing";
    pane().setSearchText("");

    // Three steps up from row-70 pass row-17 and row-7 and end on row-5.
    pane().moveMusicSelection(-1);
    pane().moveMusicSelection(-1);
    pane().moveMusicSelection(-1);
    EXPECT_EQ(pane().selectedChartTrackID(), QString("row-5"));
    pane().togglePreviewMode();
    ASSERT_TRUE(pane().isPreviewMode());
    // Row-5 has a library song, which may have played when the mode was switched on. Clearing the
    // list makes the next check count only the move to row-4.
    previews.clear();
    pane().moveMusicSelection(-1);
    EXPECT_EQ(pane().selectedChartTrackID(), QString("row-4"));
    ASSERT_TRUE(pane().selectedSongID());
    EXPECT_EQ(pane().songWithID(*pane().selectedSongID()).title, "Halo");
    EXPECT_EQ(previews, QList<QUrl>{QUrl::fromLocalFile("/music/Halo.mp3")}) << "a matched row previews in preview mode";
    // Two steps would reach the top from here; the rest press against the end of the list.
    for (int i = 0; i < 10; ++i) {
        pane().moveMusicSelection(-1);
    }
    EXPECT_EQ(pane().selectedChartTrackID(), QString("row-1")) << "stops at the top";
}

// Goes from a source without rows, through an empty playlist, to a chart with rows and a search
// that hides them all. Unmatched rows appear although the switch is never touched, so they are
// shown by default.
TEST_F(MusicSourcesViewTest, TheSourceViewShowsRowsAndItsEmptyStates)
{
    buildIndex();
    view->show();
    pane().selectMusicChart(MusicChartKind::appleMusicGlobal);
    EXPECT_EQ(source().bodyState(), "empty");
    EXPECT_EQ(source().bodyMessage(), "Apple Music Global will appear after the first sync.");
    EXPECT_EQ(source().statusLabel()->text(), "Not synced yet");
    // No cache file was written for this chart, so choosing it alone starts the fetch.
    EXPECT_TRUE(store->isRefreshing(MusicChartKind::appleMusicGlobal)) << "a source without rows is fetched";
    saveScreenshot(*view, "music-source-empty-chart");

    pane().setSelectedSpotifyPlaylistID(QString("EmptyPlaylist0001"));
    EXPECT_EQ(source().bodyMessage(), "Paste a public Spotify playlist link to sync tracks.");
    EXPECT_EQ(pane().currentMusicSourceSymbol(), "music.note.list");
    EXPECT_EQ(source().titleLabel()->text(), "Empty Mix");

    pane().selectMusicChart(MusicChartKind::shazamGlobal);
    EXPECT_EQ(source().bodyState(), "list");
    EXPECT_EQ(source().statusLabel()->text(), "Updated 1 min ago");
    EXPECT_EQ(source().titleLabel()->text(), "Shazam Global");
    processEvents();
    // Kept for the pixel counts below, so it has to be taken while the rows are shown and before
    // the search hides them.
    const QImage shot = saveScreenshot(*view, "music-source-chart-rows");

    MusicSourceTrackModel* model = source().model();
    // Indices are positions in the list, not chart numbers: 0 is row-1, 1 is row-3, 2 is row-4 and
    // 4 is row-7.
    const QModelIndex matched = model->index(0);
    EXPECT_EQ(matched.data().toString(), "Don't Stop");
    EXPECT_EQ(matched.data(MusicSourceTrackModel::AlbumRole).toString(), "Rumours");
    // The chart's 215000 ms would read 3:35, so 3:13 can only come from the matched song.
    EXPECT_EQ(matched.data(MusicSourceTrackModel::DurationTextRole).toString(), "3:13") << "the song's own duration";
    EXPECT_TRUE(matched.data(MusicSourceTrackModel::MatchedRole).toBool());
    const QModelIndex halo = model->index(2);
    EXPECT_EQ(halo.data(MusicSourceTrackModel::ArtistRole).toString(), "Beyonce") << "the song's artist, not the chart's";
    const QModelIndex unmatched = model->index(1);
    EXPECT_FALSE(unmatched.data(MusicSourceTrackModel::MatchedRole).toBool());
    // 59999 ms is cut to whole seconds, so it does not round up to 1:00.
    EXPECT_EQ(unmatched.data(MusicSourceTrackModel::DurationTextRole).toString(), "0:59");
    EXPECT_EQ(model->index(4).data(MusicSourceTrackModel::DurationTextRole).toString(), "--:--");

    MusicChartTrack zero = chartRow(1, "a", "b", 0);
    EXPECT_EQ(chartTrackDurationText(chartRow(1, "a", "b", 215000)), QString("3:35"));
    // A length of 0 is treated as unknown and gives no text, which the list shows as dashes.
    EXPECT_EQ(chartTrackDurationText(zero), std::nullopt);

    // "In Library" in the accent colour on the matched row, none of it on an unmatched one.
    const QRect matchedRect = source().list()->visualRect(matched).translated(source().list()->viewport()->mapTo(view.get(), QPoint()));
    // visualRect counts from the list's viewport and the screenshot from the whole view, so the
    // rectangle is shifted by the viewport's place in the view.
    const QRect unmatchedRect = source().list()->visualRect(unmatched).translated(source().list()->viewport()->mapTo(view.get(), QPoint()));
    // Uses the same column layout for both rows, so the source column is found without fixed pixel
    // positions.
    const MusicSourceColumns columns = MusicSourceColumns::layout(QRectF(matchedRect), MusicSourceColumns::songWidth());
    EXPECT_GE(columns.song.width(), 320);
    const auto accentPixels = [&shot](const QRectF& cell) {
        int count = 0;
        const QColor accent = namedColor(NamedColor::accent);
        for (int x = int(cell.left()); x < int(cell.right()); ++x) {
            for (int y = int(cell.top()); y < int(cell.bottom()); ++y) {
                const QColor pixel = shot.pixelColor(x, y);
                // A loose match on strong blue, weak red and a green near the accent's. Text edges
                // are blended with the background, so asking for the exact colour would miss much
                // of the label.
                count += pixel.blue() > 180 && pixel.red() < 90 && qAbs(pixel.green() - accent.green()) < 60;
            }
        }
        return count;
    };
    EXPECT_GT(accentPixels(columns.source), 10);
    const MusicSourceColumns unmatchedColumns = MusicSourceColumns::layout(QRectF(unmatchedRect), MusicSourceColumns::songWidth());
    EXPECT_EQ(accentPixels(unmatchedColumns.source), 0);

    // A state of its own: the source has rows but the search hides them, unlike "empty", where
    // there is nothing to search.
    pane().setSearchText("nothing like this");
    EXPECT_EQ(source().bodyState(), "noMatch");
    EXPECT_EQ(source().bodyMessage(), "No source matches.");
}

// Follows one press, move and release on an unmatched and then a matched row: both become
// highlighted, but only the second selects a song and carries drag data.
TEST_F(MusicSourcesViewTest, ClicksDragsAndTheBackButton)
{
    buildIndex();
    view->show();
    pane().selectMusicChart(MusicChartKind::shazamGlobal);
    processEvents();
    QListView* list = source().list();
    QList<QByteArray> dragged;
    // Takes the place of the real drag, which would run its own loop until a drop, and keeps just
    // the text of the data.
    source().setDragRunner([&dragged](std::unique_ptr<QMimeData> data, QWidget*) { dragged.append(data->text().toUtf8()); });
    const auto dragFrom = [&](int row) {
        const QPoint start = list->visualRect(source().model()->index(row)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, start);
        // Two pixels beyond the platform's drag distance, so the movement counts as a drag and not
        // as a shaky click.
        const QPoint to = start + QPoint(QApplication::startDragDistance() + 2, 0);
        // Built by hand so that it carries the held left button, as a pointer dragging over the
        // list would.
        QMouseEvent move(QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, to);
    };

    // Building the index may already have selected a song, so the test compares with that state
    // instead of expecting none.
    const std::optional<QUuid> before = pane().selectedSongID();
    dragFrom(1);
    EXPECT_EQ(pane().selectedChartTrackID(), QString("row-3")) << "a click on an unmatched row only highlights it";
    EXPECT_EQ(pane().selectedSongID(), before);
    EXPECT_TRUE(dragged.isEmpty()) << "an unmatched row carries nothing";

    dragFrom(0);
    ASSERT_EQ(dragged.size(), 1);
    // Row 0 matches this song. The library received copies that keep the same id, so the ids can
    // be compared directly.
    const Song dontStop = songs.first();
    EXPECT_EQ(pane().selectedSongID(), dontStop.id);
    EXPECT_EQ(dragged.first(), pane().makeSongDragMimeData(dontStop)->text().toUtf8()) << "the song's own drag data";

    // The search text is shared by both modes: typed over the chart, it also filters the song list
    // after going back.
    pane().setSearchText("halo");
    source().backButton()->click();
    EXPECT_EQ(pane().musicMode(), MusicLibraryMode::library);
    EXPECT_EQ(tab().table()->isVisible(), true);
    // The song list is filtered on the held runner, so its result appears only after the work has
    // run and events are delivered. Of the three songs only "Halo" remains.
    runner->runAll();
    processEvents();
    EXPECT_EQ(pane().visibleSongIDs().size(), 1) << "the song list follows the search typed in the source at once";
}

} // namespace
