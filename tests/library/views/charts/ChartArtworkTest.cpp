// The cover art of chart rows: what is fetched and when, what is cached, and the thumbnail key.

#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "TestHome.h"
#include "library/ArtworkThumbnail.h"
#include "library/views/charts/ChartArtworkCell.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Gives the bytes of a complete image file in the named format, encoded in memory so that no
// fixture files are needed.
QByteArray encodedImage(const QColor& color, QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// No image yields an invalid colour whose channels are 0, so a "greater than 200" check fails
// instead of crashing.
QColor centreOf(const std::optional<QImage>& image)
{
    return image ? image->pixelColor(image->width() / 2, image->height() / 2) : QColor();
}

class ChartArtworkTest : public KestovaneTest {
protected:
    ChartArtworkTest()
    {
        // The cache is shared by all cells and outlives a test, so an image left from an earlier
        // one would show without any request.
        ChartArtworkCell::clearImageCache();
        server.bodyByPath.insert("/red.png", encodedImage(Qt::red, QSize(60, 60), "PNG"));
        server.bodyByPath.insert("/blue.jpg", encodedImage(Qt::blue, QSize(60, 60), "JPEG"));
        server.bodyByPath.insert("/error", "<html>Not found</html>");
    }

    QUrl at(const QString& path) const { return QUrl(server.baseURL() + path); }

    // Passes the cell's wait and lets its download and decode finish.
    void settle(const std::function<bool()>& done)
    {
        // The cell waits on the test clock but the download runs in real time, so the clock is
        // advanced first and the event loop run after. The result of the wait is dropped: callers
        // check the condition themselves.
        clock.advance(ChartArtworkLoad::kLoadDelay);
        processEventsUntil(done, 10000);
        processEvents();
    }

    LocalHttpServer server;
};

// The address changes while the first download is under way. The late answer may fill the cache
// but must not appear in a cell that by then wants another image.
TEST_F(ChartArtworkTest, ACellLoadsItsAddressOnceAndShowsOnlyItsOwnImage)
{
    ChartArtworkLoad cell;
    cell.setURL(std::nullopt);
    clock.advance(1);
    EXPECT_FALSE(cell.image());
    EXPECT_TRUE(server.paths.isEmpty()) << "no address, no request";

    // Slows the answer enough for the red download to be still running when the cell turns to
    // blue.
    server.delayMilliseconds = 150;
    cell.setURL(at("/red.png"));
    clock.advance(ChartArtworkLoad::kLoadDelay - 0.001);
    processEvents();
    EXPECT_TRUE(server.paths.isEmpty()) << "nothing before the 65 ms wait";
    clock.advance(0.001);
    ASSERT_TRUE(processEventsUntil([&] { return server.paths.size() == 1; }, 10000));
    cell.setURL(at("/blue.jpg"));
    // Waits for both outcomes; with the blue image alone, the red download might not have reached
    // the cache yet.
    settle([&] { return cell.image().has_value() && ChartArtworkCell::cachedImage(at("/red.png")); });
    ASSERT_TRUE(cell.image());
    // JPEG is lossy, so pure blue need not come back as exactly 255.
    EXPECT_GT(centreOf(cell.image()).blue(), 200) << "the new address's image";
    EXPECT_TRUE(ChartArtworkCell::cachedImage(at("/red.png"))) << "the old download only filled the cache";

    server.delayMilliseconds = 0;
    const int before = int(server.paths.size());
    ChartArtworkLoad second;
    // Neither the clock nor the event loop runs before the next check, so the image can only have
    // come from the cache.
    second.setURL(at("/blue.jpg"));
    ASSERT_TRUE(second.image()) << "a loaded address shows at once, without the wait";
    EXPECT_EQ(server.paths.size(), before);
}

// Both cells finish their wait together, and the second joins the download of the first: two
// images, one entry in the server's list.
TEST_F(ChartArtworkTest, TwoCellsWaitingForOneAddressMakeOneRequest)
{
    server.delayMilliseconds = 50;
    ChartArtworkLoad first;
    ChartArtworkLoad second;
    first.setURL(at("/red.png"));
    second.setURL(at("/red.png"));
    settle([&] { return first.image() && second.image(); });
    EXPECT_TRUE(first.image());
    EXPECT_TRUE(second.image());
    EXPECT_EQ(server.paths, QList<QByteArray>{"/red.png"});
}

// The content decides, not the status: a real image under 404 is shown, while an HTML page and an
// oversized body are fetched and then refused. The last three addresses are refused before any
// request, yet the callback is still called.
TEST_F(ChartArtworkTest, OnlyImagesFromFetchableAddressesShowAndAreCached)
{
    const struct {
        const char* name;
        QUrl url;
        int status;
        qint64 bodyBytes;
        bool shows;
        bool requests;
    } cases[] = {
        {"an image under status 404", at("/red.png"), 404, 0, true, true},
        {"an error page that is no image", at("/error"), 404, 0, false, true},
        {"a 20 MB answer", at("/huge.png"), 200, 20 * 1024 * 1024, false, true},
        {"file:", QUrl("file:///etc/hostname"), 200, 0, false, false},
        {"data:", QUrl("data:image/png;base64,iVBORw0KGgo="), 200, 0, false, false},
        {"http to another host", QUrl("http://example.com/a.png"), 200, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.status = c.status;
        server.bodyBytes = c.bodyBytes;
        server.paths.clear();
        // The counter is a running total, so each case compares the difference.
        const int downloads = ChartArtworkCell::downloadsStarted();
        bool answered = false;
        ChartArtworkCell::loadImage(c.url, [&answered](const std::optional<QImage>&) { answered = true; });
        ASSERT_TRUE(processEventsUntil([&] { return answered; }, 15000));
        processEvents();
        EXPECT_EQ(ChartArtworkCell::cachedImage(c.url).has_value(), c.shows);
        EXPECT_EQ(server.paths.size(), c.requests ? 1 : 0);
        EXPECT_EQ(ChartArtworkCell::downloadsStarted() - downloads, c.requests ? 1 : 0);
    }
}

// The symbol is 0.42 × 38 = 15.96 high and stays centred in the cell.
TEST(ChartArtworkPaintTest, ThePlaceholderSymbolScalesWithTheCell)
{
    const QRectF symbol = ChartArtworkCell::placeholderSymbolRect(QRectF(0, 0, 38, 38));
    EXPECT_DOUBLE_EQ(symbol.height(), 0.42 * 38);
    EXPECT_EQ(symbol.center(), QPointF(19, 19));
}

// With a key text the key is that text and the byte count; without one it is the count and a hash.
// For empty data the hash is the FNV-1a starting value, as no byte was mixed in.
TEST(ArtworkThumbnailKeyTest, FirstAndLastSixtyFourBytesAreHashed)
{
    const auto bytes = [](int count, char fill = 'a') { return QByteArray(count, fill); };
    EXPECT_EQ(artworkThumbnailCacheKey(QString(), bytes(10)), artworkThumbnailCacheKey(std::nullopt, bytes(10))) << "an empty key text works as none";
    EXPECT_EQ(artworkThumbnailCacheKey(QString("song"), bytes(10)), "song-10");
    EXPECT_EQ(artworkThumbnailCacheKey(std::nullopt, QByteArray()), "0-14695981039346656037");

    for (int count : {64, 65}) {
        QByteArray changed = bytes(count);
        changed[count / 2] = 'b';
        EXPECT_NE(artworkThumbnailCacheKey(std::nullopt, changed), artworkThumbnailCacheKey(std::nullopt, bytes(count)))
            << count << " bytes are hashed whole";
    }
    // Of 200 bytes only 0 to 63 and 136 to 199 enter the hash, so data of equal length that
    // differs only in between gets the same key.
    QByteArray middle = bytes(200);
    middle[100] = 'z';
    EXPECT_EQ(artworkThumbnailCacheKey(std::nullopt, middle), artworkThumbnailCacheKey(std::nullopt, bytes(200)))
        << "bytes 64 to 135 of 200 are not read";
    // The first and last index of each hashed block, where a range wrong by one would show.
    for (int index : {0, 63, 136, 199}) {
        QByteArray edge = bytes(200);
        edge[index] = 'z';
        EXPECT_NE(artworkThumbnailCacheKey(std::nullopt, edge), artworkThumbnailCacheKey(std::nullopt, bytes(200))) << index;
    }
    // FNV-1a of "a": 0xaf63dc4c8601ec8c.
    EXPECT_EQ(artworkThumbnailCacheKey(std::nullopt, "a"), "1-" + QString::number(0xaf63dc4c8601ec8cULL));

    // The longer side is what is limited, so a tall picture is held to 128 by its height.
    const std::optional<QImage> portrait = makeArtworkThumbnail(encodedImage(Qt::green, QSize(300, 900), "PNG"));
    ASSERT_TRUE(portrait);
    EXPECT_LE(std::max(portrait->width(), portrait->height()), 128);
    EXPECT_EQ(makeArtworkThumbnail("definitely not an image"), std::nullopt);
}

} // namespace
