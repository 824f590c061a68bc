// A segue point set live in the log goes back to the library entry of the item's file: through the
// Playback menu, the log panel's Set Segue control and Ctrl+Shift+S alike.

#include "AppFixture.h"
#include "EventLoopWait.h"
#include "../platform/audio/FloatWavWriter.h"

#include "app/AppCommands.h"
#include "app/views/ContentView.h"
#include "playout/PersistLiveSeguePoint.h"
#include "platform/views/TintedButton.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"

#include <QDir>
#include <QTest>

namespace kestovane::test {
namespace {

using ItemType = PlayoutItem::PlayoutItemType;

// Fixture for the two write-back tests: SetUp fills both libraries by real folder scans, the
// helpers read a segue point back from the song list, the metadata cache or the imaging library,
// and row() builds log items for the same files.
class LiveSeguePointWriteBackTest : public AppTest {
protected:
    void SetUp() override
    {
        app = makeApp();
        QDir().mkpath(home.file("Music"));
        QDir().mkpath(home.file("Imaging"));
        // Four constant-level files of four seconds at 48 kHz. elsewhere.wav lies outside both
        // scanned folders, so neither library gets an entry for it.
        for (const char* name : {"Music/song.wav", "Music/next.wav", "Imaging/jingle.wav", "elsewhere.wav"}) {
            ASSERT_TRUE(writeFloatWav(home.file(name), 48000, generateFrames(48000 * 4, [](std::int64_t, int) { return 0.2f; })));
        }
        // The jingle also sits in the music library.
        ASSERT_TRUE(QFile::copy(home.file("Imaging/jingle.wav"), home.file("Music/jingle.wav")));
        // Both scans report back through the event loop. The music scan ends by its callback and
        // the imaging scan by isImporting(), so the wait needs both before the counts below mean
        // anything.
        bool musicDone = false;
        library().scanForNewSongs({QUrl::fromLocalFile(home.file("Music"))}, [&musicDone](qint64) { musicDone = true; });
        app->imagingManager().scanImagingFolders({QUrl::fromLocalFile(home.file("Imaging"))});
        ASSERT_TRUE(processEventsUntil([&] { return musicDone && !app->imagingManager().isImporting(); }));
        // Three songs are song, next and the copied jingle; the copy makes one imaging file a
        // music entry too, under another path.
        ASSERT_EQ(library().songs().size(), 3);
        ASSERT_EQ(imaging().items().size(), 1);
    }
    void TearDown() override
    {
        // The engine stops while the application still exists, since the member is destroyed after
        // TearDown. makeApp() comes first in SetUp, so the pointer is set here even when a later
        // assertion ended SetUp early.
        app->playoutEngine().stop();
    }

    MusicLibraryManager& library() const { return app->libraryManager(); }
    ImagingManager& imaging() const { return app->imagingManager(); }
    QUrl file(const char* name) const { return QUrl::fromLocalFile(home.file(name)); }

    // Finds the nth song with this path, counting from 0. The short-circuit lets nth drop on path
    // matches alone, so nth = 1 passes over the first match and returns the second. An empty
    // result means either no such entry or an entry without a point.
    std::optional<double> musicPoint(const QString& path, int nth = 0) const
    {
        for (const Song& song : library().songs()) {
            if (song.url.path() == path && nth-- == 0) {
                return song.seguePointSeconds;
            }
        }
        return std::nullopt;
    }
    // Relies on SetUp having left exactly one imaging item; first() on an empty list would be
    // invalid.
    std::optional<double> imagingPoint() const { return imaging().seguePointSeconds(imaging().items().first()); }
    // Reads the cache apart from the song list, so that a test can tell when one was updated
    // without the other.
    std::optional<double> cachedMusicPoint(const QString& path) const { return library().metadataCache().value(path).seguePointSeconds; }

    // A log item for a file below the test home. The duration text agrees with the four seconds
    // SetUp writes.
    PlayoutItem row(const char* name, ItemType type = ItemType::song) const
    {
        PlayoutItem item;
        item.url = file(name);
        item.title = QString::fromLatin1(name);
        item.duration = QStringLiteral("0:04");
        item.itemType = type;
        return item;
    }

    std::unique_ptr<KestovaneApp> app;
};

TEST_F(LiveSeguePointWriteBackTest, ThePointGoesToTheFirstEntryOfTheItemsOwnLibraryOnly)
{
    const QString song = home.file("Music/song.wav");
    const QString jingleInMusic = home.file("Music/jingle.wav");
    // A second music entry for the same file, after the first.
    QList<Song> songs = library().songs();
    // SetUp's scan guarantees the match, so the iterator is dereferenced without a check. The copy
    // keeps the URL and gets a new id, which leaves position as what tells the two entries apart
    // for a lookup by file.
    Song twin = *std::find_if(songs.begin(), songs.end(), [&](const Song& each) { return each.url.path() == song; });
    twin.id = QUuid::createUuid();
    songs.append(twin);
    library().setSongs(songs);

    // One mark and the whole state expected after it. The libraries are not reset between cases,
    // so each row's expectations include what earlier rows wrote.
    struct Case {
        const char* what;
        PlayoutEngine::LiveSeguePointResult result;
        std::optional<double> songFirst, songTwin, jingleInMusic, imaging;
    };
    // The item id is random and belongs to no library entry, so only the URL and the type can lead
    // to the right one.
    const auto mark = [](const QUrl& url, ItemType type, double cue) {
        return PlayoutEngine::LiveSeguePointResult{QUuid::createUuid(), url, type, cue, 1.0};
    };
    const QUrl jingle = QUrl::fromLocalFile(home.file("Imaging/jingle.wav"));
    // The order matters: 2.5 gives way to 3.25 in the second row, and that 3.25 must survive the
    // three rows after it, just as the jingle's 1.5 must survive the last two.
    const Case cases[] = {
        {"a song updates only the music library, first entry only", mark(QUrl::fromLocalFile(song), ItemType::song, 2.5), 2.5, std::nullopt, std::nullopt, std::nullopt},
        {"a second mark replaces the first", mark(QUrl::fromLocalFile(song), ItemType::song, 3.25), 3.25, std::nullopt, std::nullopt, std::nullopt},
        {"an imaging file also in the music library updates only the imaging library", mark(jingle, ItemType::imaging, 1.5), 3.25, std::nullopt, std::nullopt, 1.5},
        {"a file outside the libraries changes nothing", mark(file("elsewhere.wav"), ItemType::song, 0.5), 3.25, std::nullopt, std::nullopt, 1.5},
        {"the imaging library is not searched for a song", mark(jingle, ItemType::song, 0.75), 3.25, std::nullopt, std::nullopt, 1.5},
    };
    for (const Case& c : cases) {
        persistLiveSeguePoint(c.result, library(), imaging());
        EXPECT_EQ(musicPoint(song), c.songFirst) << c.what;
        // The cache is keyed by path and has one value for both twins; it has to agree with the
        // first entry, not with the untouched second.
        EXPECT_EQ(cachedMusicPoint(song), c.songFirst) << c.what;
        EXPECT_EQ(musicPoint(song, 1), c.songTwin) << c.what;
        EXPECT_EQ(musicPoint(jingleInMusic), c.jingleInMusic) << c.what;
        EXPECT_EQ(imagingPoint(), c.imaging) << c.what;
    }
}

TEST_F(LiveSeguePointWriteBackTest, TheMenuThePanelAndItsKeyWriteBackOrBeepWhenNothingIsOnAir)
{
    UserDefaults::standard().setBool(QStringLiteral("ruleAutoRemovePlayed"), false);
    app->wireServices();
    ContentView content(*app);
    content.resize(1200, 700);
    content.show();
    // The menu commands and the log pane have separate beep hooks. Both count into one variable,
    // so the totals below cover every route.
    int beeps = 0;
    app->commands().setBeep([&beeps] { ++beeps; });
    content.logPane()->setBeep([&beeps] { ++beeps; });

    app->commands().setSegueAndStartNext();
    QTest::mouseClick(content.logPane()->header().setSegueButton(), Qt::LeftButton);
    content.logPane()->setLiveSeguePoint();
    EXPECT_EQ(beeps, 2) << "the menu and the keys beep; the disabled control does nothing";
    // A refused call beeps each time it is made, not just the first time.
    content.logPane()->setLiveSeguePoint();
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(cachedMusicPoint(home.file("Music/song.wav")), std::nullopt);

    PlayoutEngine& engine = app->playoutEngine();
    // The jingle goes in as imaging, which decides the library its point is written to. The fourth
    // row gives it a successor, as the first two have.
    engine.appendItems({row("Music/song.wav"), row("Music/next.wav"), row("Imaging/jingle.wav", ItemType::imaging), row("Music/song.wav")});
    engine.play();
    clock.advance(1.0);
    // This also starts the next row, so the click further down marks next.wav and the call after
    // that the jingle. Each route is thus checked on a file that has no point yet.
    app->commands().setSegueAndStartNext();
    const std::optional<double> viaMenu = cachedMusicPoint(home.file("Music/song.wav"));
    ASSERT_TRUE(viaMenu.has_value()) << "the Playback menu wrote it back";
    EXPECT_NEAR(*viaMenu, 1.0, 0.6);

    clock.advance(1.0);
    QTest::mouseClick(content.logPane()->header().setSegueButton(), Qt::LeftButton);
    EXPECT_TRUE(cachedMusicPoint(home.file("Music/next.wav")).has_value()) << "the Set Segue control wrote it back";

    clock.advance(1.0);
    content.logPane()->setLiveSeguePoint(); // what Ctrl+Shift+S runs
    EXPECT_TRUE(imagingPoint().has_value()) << "the keys wrote the imaging item back";
    // The copy of the jingle in the music library has its own path and stays unmarked.
    EXPECT_EQ(cachedMusicPoint(home.file("Music/jingle.wav")), std::nullopt);
    // Still three: none of the successful marks beeped.
    EXPECT_EQ(beeps, 3);
}

} // namespace
} // namespace kestovane::test
