// Row artwork: bytes before the path, the kind symbol when nothing can be shown, and a path that
// is no ordinary small file never blocks or fills memory.

#include "../PlaybackFixture.h"
#include "TestFiles.h"

#include "playout/views/PlayoutArtworkCache.h"

#include <QFile>
#include <QSignalSpy>

#include <sys/stat.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class PlayoutArtworkCacheTest : public PlaybackFixture {
protected:
    // The picture the row at `row` shows once its load has finished.
    QImage settledArtwork(int row)
    {
        // The first request only starts the load and may return a null image. Waiting lets the
        // result arrive, and the second request then returns the kept picture, or null if the load
        // came to nothing.
        cache.artworkFor(engine.items().at(row), kTile);
        cache.waitForLoads();
        return cache.artworkFor(engine.items().at(row), kTile);
    }
    static QRgb centreOf(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

    static constexpr QSize kTile{88, 88};
    // Bound to the fixture's engine, where it can check whether a row still has the artwork a load
    // was started for.
    PlayoutArtworkCache cache{engine};
};

TEST_F(PlayoutArtworkCacheTest, BytesWinOverThePathAndThePictureIsScaledToTheTile)
{
    // A 600 x 400 picture scaled to a height of 88 is 132 wide, so 44 columns must be cut to fill
    // the tile. The file is red and the bytes below are blue, so the centre pixel tells which
    // source was used.
    putFile(home.file("red.png"), pngImage(Qt::red, QSize(600, 400)));
    PlayoutItem both = songRow("both");
    both.albumArt = pngImage(Qt::blue, QSize(500, 500));
    both.albumArtPath = home.file("red.png");
    PlayoutItem pathOnly = songRow("path");
    pathOnly.albumArtPath = home.file("red.png");
    engine.appendItems({both, pathOnly});

    const QImage fromBytes = settledArtwork(0);
    EXPECT_EQ(fromBytes.size(), kTile) << "a small picture, not the cover";
    EXPECT_EQ(centreOf(fromBytes), QColor(Qt::blue).rgb());
    const QImage fromFile = settledArtwork(1);
    EXPECT_EQ(fromFile.size(), kTile) << "cropped to fill the square tile";
    EXPECT_EQ(centreOf(fromFile), QColor(Qt::red).rgb());
}

TEST_F(PlayoutArtworkCacheTest, WhatCannotBeShownLeavesTheKindSymbol)
{
    // Opening a pipe for reading normally blocks until someone writes to it. Nobody does here, so
    // a cache that opened it like a plain file would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("pipe")).constData(), 0600), 0);
    QFile huge(home.file("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // The file starts with a valid picture and is then stretched to 30 MiB. It could be decoded,
    // so what rules it out is its size.
    huge.write(pngImage(Qt::green));
    ASSERT_TRUE(huge.resize(30 * 1024 * 1024));
    huge.close();
    putFile(home.file("text.png"), QByteArray("not a picture"));

    // In order: no such file, a pipe, a file that is too large, a file that is no picture, and a
    // device that delivers zeros without end.
    const QStringList paths{home.file("deleted.png"), home.file("pipe"), home.file("huge.png"), home.file("text.png"),
        QStringLiteral("/dev/zero")};
    QList<PlayoutItem> rows;
    for (const QString& path : paths) {
        PlayoutItem row = songRow(path);
        row.albumArtPath = path;
        rows.append(row);
    }
    engine.appendItems(rows);
    for (int row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(paths.at(row).toStdString());
        EXPECT_TRUE(settledArtwork(row).isNull());
    }
}

TEST_F(PlayoutArtworkCacheTest, AResultIsKeptOnlyWhileTheRowStillHasTheArtworkItWasLoadedFor)
{
    PlayoutItem row = songRow("row");
    row.albumArt = pngImage(Qt::blue);
    engine.appendItems({row});
    QSignalSpy changes(&cache, &PlayoutArtworkCache::artworkChanged);

    EXPECT_TRUE(cache.artworkFor(engine.items().at(0), kTile).isNull()) << "the symbol shows until the load ends";
    PlayoutItem edited = engine.items().at(0);
    edited.albumArt = pngImage(Qt::red);
    // Changes the artwork while the blue load is still under way. Its late result must neither be
    // kept nor announced, or the row would show a cover it no longer has.
    engine.setItem(0, edited);
    cache.waitForLoads();
    EXPECT_TRUE(changes.isEmpty()) << "the blue picture was for artwork the row no longer has";

    EXPECT_EQ(centreOf(settledArtwork(0)), QColor(Qt::red).rgb());
    // Only the red load was announced; the dropped blue one adds nothing to the count.
    EXPECT_EQ(changes.size(), 1);
    PlayoutItem cleared = engine.items().at(0);
    cleared.albumArt.reset();
    engine.setItem(0, cleared);
    EXPECT_TRUE(cache.artworkFor(engine.items().at(0), kTile).isNull()) << "no artwork: the symbol at once";
}

} // namespace

TEST_F(PlayoutArtworkCacheTest, BeyondTheTileLimitThePictureAskedForLeastRecentlyIsReadAgain)
{
    QList<PlayoutItem> rows;
    const QByteArray picture = pngImage(Qt::blue);
    // The <= makes one row more than the cache keeps tiles for.
    for (qsizetype i = 0; i <= PlayoutArtworkCache::kTileLimit; ++i) {
        PlayoutItem row = songRow(QString::number(i));
        row.albumArt = picture;
        rows.append(row);
    }
    engine.appendItems(rows);
    // Asks for every row but the last, in order, which fills the cache exactly and leaves row 0 as
    // the one asked for longest ago.
    for (int row = 0; row < PlayoutArtworkCache::kTileLimit; ++row) {
        cache.artworkFor(engine.items().at(row), kTile);
    }
    cache.waitForLoads();
    cache.artworkFor(engine.items().at(0), kTile); // row 0 is now the most recently asked for

    // One tile too many: something has to go at once. Since row 0 was just asked for again, row 1
    // is now the oldest. Dropping by order of loading would lose row 0 instead.
    cache.artworkFor(engine.items().at(PlayoutArtworkCache::kTileLimit), kTile);
    EXPECT_FALSE(cache.artworkFor(engine.items().at(0), kTile).isNull()) << "kept";
    // This request also starts the load of row 1 again, which the wait below lets finish.
    EXPECT_TRUE(cache.artworkFor(engine.items().at(1), kTile).isNull()) << "let go, loading again";
    cache.waitForLoads();
    EXPECT_EQ(centreOf(cache.artworkFor(engine.items().at(1), kTile)), QColor(Qt::blue).rgb());
}
