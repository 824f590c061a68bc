// The music tab of the running application offers the charts and the saved public playlists kept
// in the Kestovane folder, and fetches a chart only when it is shown and its rows are an hour old.

#include "../AppFixture.h"
#include "../../library/charts/ChartsTestSupport.h"

#include "EventLoopWait.h"
#include "LocalHttpServer.h"

#include "app/views/ContentView.h"
#include "app/views/MainAppView.h"
#include "library/charts/MusicChartStore.h"
#include "library/views/LibraryView.h"
#include "library/views/charts/MusicSourceDetailView.h"
#include "library/views/charts/MusicSourcesPopover.h"
#include "library/views/MusicTabView.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/JsonWriter.h"

#include <QDir>
#include <QToolButton>

namespace kestovane::test {
namespace {

// Offers music sources from files written before the application starts, then counts the requests
// that reach a local server as a chart is shown, left and shown again. The fixture stores one
// chart with rows ten minutes old and one public playlist, and builds the application and its main
// view over them. The test clicks through the popover, the chart view and its back button, and
// moves the test clock by hand to make the rows old. The server's list of paths is the evidence
// throughout: it stays empty until the rows are over an hour old.
class AppMusicSourcesTest : public AppTest {
protected:
    // Runs before the application is made: its library pane reads the folder when it is built.
    bool keepSourcesInTheKestovaneFolder()
    {
        useChartPagesAt(server.baseURL());
        const QDir folder(AppPaths::kestovaneFolder());
        const SpotifyPlaylistRecord playlist{QStringLiteral("Morning000000001"), QStringLiteral("Morning Mix"),
            QUrl(QStringLiteral("https://open.example/playlist/Morning000000001")), {}, 2};
        // Ten minutes old is within the hour that counts as fresh. Two rows here and one in the
        // page served later let the row count tell kept rows from fetched ones.
        const MusicChartCache shazam{clock.now().addSecs(-600), {chartRow(1, "Kept One", "Ana"), chartRow(2, "Kept Two", "Bo")}};
        return writeFileAtomically(folder.filePath(MusicChartStore::kPlaylistRecordsFileName),
                   toCompactJson(encodeRecordList(QList<SpotifyPlaylistRecord>{playlist}, SpotifyPlaylistRecord::encode).array))
            && writeFileAtomically(folder.filePath(cacheFileName(MusicChartKind::shazamGlobal)), *shazam.encoded());
    }

    // Titles must match exactly, and without a popover there are no rows to search, so the sources
    // button has to be clicked first.
    MusicSourceRowButton* sourceRow(const QString& title)
    {
        MusicSourcesPopover* popover = tab().sourcesButton()->popover();
        for (MusicSourceRowButton* row : popover ? popover->rows() : QList<MusicSourceRowButton*>()) {
            if (row->title() == title) {
                return row;
            }
        }
        ADD_FAILURE() << "no source row " << title.toStdString();
        return nullptr;
    }
    MusicTabView& tab() { return *view.contentView()->libraryView()->musicTab(); }
    LibraryPaneModel& pane() { return view.contentView()->libraryView()->pane(); }

    LocalHttpServer server;
    // Members are built in the order they are declared: the server has to exist to give its
    // address, and the files have to be written before makeApp(). The result is held for the test
    // to assert.
    bool kept = keepSourcesInTheKestovaneFolder();
    std::unique_ptr<KestovaneApp> app = makeApp();
    MainAppView view{*app};
};

TEST_F(AppMusicSourcesTest, TheMusicTabOffersTheKeptSourcesAndFetchesAChartOnlyWhenShownAndAnHourOld)
{
    ASSERT_TRUE(kept);
    view.resize(1280, 800);
    view.show();
    processEvents();

    tab().sourcesButton()->click();
    ASSERT_NE(tab().sourcesButton()->popover(), nullptr);
    ASSERT_TRUE(tab().sourcesButton()->popover()->isVisible());
    QStringList titles;
    for (MusicSourceRowButton* row : tab().sourcesButton()->popover()->rows()) {
        titles.append(row->title());
    }
    // The comparison covers order as well: the charts come first, listed even where no rows are
    // kept for them, and the saved playlist follows.
    EXPECT_EQ(titles, (QStringList{"Spotify Top 50 Global", "Billboard Hot 100", "Apple Music Global", "iTunes Global",
                          "Shazam Global", "Morning Mix"}));
    EXPECT_TRUE(server.paths.isEmpty()) << "start-up reads the kept sources and fetches nothing";

    // Rows fetched ten minutes ago show as kept.
    sourceRow("Shazam Global")->click();
    processEvents();
    EXPECT_EQ(pane().musicMode(), MusicLibraryMode::charts);
    EXPECT_TRUE(tab().sourceView()->isVisible());
    EXPECT_EQ(pane().filteredMusicSourceRows().size(), 2);
    EXPECT_TRUE(server.paths.isEmpty()) << "rows under an hour old are not fetched again";

    // An hour later, showing the chart again fetches it once.
    clock.advance(MusicChartStore::kFreshSeconds);
    server.body = aggregatorPage(aggregatorRow(1, "Cy - Fresh"));
    tab().sourceView()->backButton()->click();
    EXPECT_EQ(pane().musicMode(), MusicLibraryMode::library);
    tab().sourcesButton()->click();
    sourceRow("Shazam Global")->click();
    // The two old rows may still be listed while the fetch runs, so a count of one marks the
    // arrival of the new page.
    ASSERT_TRUE(processEventsUntil([&] { return pane().filteredMusicSourceRows().size() == 1; }, 15000));
    EXPECT_EQ(pane().filteredMusicSourceRows().first().track.title, "Fresh");
    // A single path shows both that the chart was fetched once and that no other chart was fetched
    // with it.
    EXPECT_EQ(server.paths, QList<QByteArray>{"/charts/shazam/ww.html"});
}

} // namespace
} // namespace kestovane::test
