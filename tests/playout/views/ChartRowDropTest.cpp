// A chart row that matches a library song, dragged from the music tab's charts mode and dropped
// on the log, goes on air as that song.

#include "../PlaybackFixture.h"

#include "library/MusicLibraryManager.h"
#include "library/views/LibraryPaneModel.h"
#include "platform/foundation/AtomicFile.h"
#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogEmptyView.h"
#include "playout/views/PlayoutLogView.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Runs background work at once; the publication follows on the main thread.
class InlineTaskRunner final : public BackgroundTaskRunner {
public:
    void start(Job job) override
    {
        Continuation continuation = job();
        // Queued, so the continuation does not run inside start(): whoever waits for the result
        // has to process events first. A job may hand back an empty continuation, which is
        // skipped.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [continuation] { if (continuation) continuation(); }, Qt::QueuedConnection);
    }
};

class ChartRowDropTest : public PlaybackFixture {
protected:
    ChartRowDropTest()
        : library(QDir(home.path()).filePath("library"))
        , store(QUrl::fromLocalFile(QDir(home.path()).filePath("savedSegues.json")))
    {
        PlayoutEngine::registerRuleDefaults();
        panel.resize(560, 600);
        panel.show();
    }

    MusicLibraryManager library;
    SavedSegueStore store;
    // Declared last because it is built on the store: it is created after the store and destroyed
    // before it.
    PlayoutLogView panel{engine, store};
};

TEST_F(ChartRowDropTest, AMatchedChartRowDroppedOnTheLogAddsItsSong)
{
    Song song;
    song.title = "Halo";
    song.artist = "Beyonce";
    song.url = QUrl::fromLocalFile(constantFile("halo.wav", 0.1f, 2));
    song.duration = "0:02";
    library.setSongs({song});
    library.incrementContentVersion();

    // Differs from the library song in the bracketed addition to the title and in the accent of
    // the artist's name, so the match has to look past both.
    MusicChartTrack row;
    row.id = "row-1";
    row.rank = 1;
    row.title = "Halo (Radio Edit)";
    row.artist = QStringLiteral("Beyoncé");
    // Shares the artist but has a title that no library song has, so the artist alone must not
    // make a match.
    MusicChartTrack stranger = row;
    stranger.id = "row-2";
    stranger.title = "Not Here";
    const QString charts = QDir(home.path()).filePath("charts");
    // The chart is put on disk first, stamped with the test clock's present time, so that the
    // store opened on the same folder below can supply both rows without a download.
    ASSERT_TRUE(writeFileAtomically(QDir(charts).filePath(cacheFileName(MusicChartKind::shazamGlobal)),
        *MusicChartCache{clock.now(), {row, stranger}}.encoded()));
    MusicChartStore chartStore(charts, nullptr);
    LibraryPaneModel pane(LibraryPaneModel::Services{&library, &engine, &store, {}, nullptr, &chartStore},
        std::make_shared<InlineTaskRunner>());
    pane.rebuildSongIndex();
    // The rebuilt index is published through the queued continuation, so no row can match until
    // events have run. Further passes let through whatever the first one posts.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    pane.selectMusicChart(MusicChartKind::shazamGlobal);
    ASSERT_EQ(pane.filteredMusicSourceRows().size(), 2);
    // A row without a library song has nothing to put on air, so it yields no drag data at all.
    EXPECT_EQ(pane.musicSourceDragMimeData(stranger), nullptr);

    std::unique_ptr<QMimeData> mime = pane.musicSourceDragMimeData(row);
    ASSERT_NE(mime, nullptr);
    // With no items the log shows its empty view, and that widget has to take the drop.
    QWidget* target = &panel.emptyView();
    const QPoint point(20, 20);
    // The event only borrows the data; the unique_ptr above must keep it alive until the drop has
    // been handled.
    QDragEnterEvent enter(point, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QCoreApplication::processEvents();
    ASSERT_EQ(engine.items().size(), 1);
    EXPECT_EQ(engine.items().first().title, "Halo") << "the library song, not the chart's title";
    EXPECT_EQ(engine.items().first().url, song.url);
}

} // namespace
