/*
 * Checks which source of artwork wins, what is shown while a picture loads, and that a late answer
 * cannot replace a newer item's picture. setArtwork() turns the sources into an identity and asks
 * a loader for the image, which comes back through a callback. Some tests use the view's own
 * loader and wait on the event loop; others pass in HeldLoads, which keeps the callbacks so that
 * the test picks the moment and order of the answers.
 */
#include "EventLoopWait.h"
#include "Screenshot.h"
#include "TestHome.h"

#include "platform/views/NowPlayingArtworkView.h"

#include <QBuffer>
#include <QFile>

namespace kestovane::test {
namespace {

QImage filled(const QColor& color, QSize size = QSize(40, 40))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// PNG is lossless, so a decoded picture can be compared with the original colour exactly.
QByteArray png(const QColor& color)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    filled(color).save(&buffer, "PNG");
    return bytes;
}

// A loader that answers only when the test says so.
struct HeldLoads {
    struct Load {
        QString identity;
        std::function<void(std::optional<QImage>)> done;
    };
    QList<Load> loads;

    // The returned function keeps a pointer to this object, so a HeldLoads is declared before the
    // view that uses it and outlives it.
    NowPlayingArtworkView::Loader loader()
    {
        return [this](std::optional<QByteArray> art, std::optional<QString> path, std::optional<QUrl> url,
                   std::function<void(std::optional<QImage>)> done) {
            // Requests are kept in the order they were made, so loads[1] is the second one.
            // Nothing is answered here; the test calls done itself.
            loads.append({NowPlayingArtworkView::artworkIdentity(art, path, url), std::move(done)});
        };
    }
};

using NowPlayingArtworkViewTest = KestovaneTest;

TEST_F(NowPlayingArtworkViewTest, TheIdentityNamesTheFirstSourcePresent)
{
    const QByteArray bytes("abc");
    // The identity of bytes is their count, 3 for "abc", and their hash. The hash is computed here
    // because qHash values may differ between Qt versions.
    const QString dataIdentity = QStringLiteral("data:3:%1").arg(qint64(qHash(bytes)));
    struct Case {
        const char* name;
        std::optional<QByteArray> art;
        std::optional<QString> path;
        std::optional<QUrl> url;
        QString identity;
    };
    const Case cases[] = {
        {"bytes before a path", bytes, QStringLiteral("/covers/a.jpg"), QUrl::fromLocalFile("/music/a.mp3"), dataIdentity},
        {"a path before the file", std::nullopt, QStringLiteral("/covers/a b.jpg"), QUrl::fromLocalFile("/music/a.mp3"),
            QStringLiteral("path:/covers/a b.jpg")},
        {"the audio file", std::nullopt, std::nullopt, QUrl::fromLocalFile("/music/a b.mp3"), QStringLiteral("source:/music/a b.mp3")},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, QStringLiteral("no-art")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NowPlayingArtworkView::artworkIdentity(c.art, c.path, c.url), c.identity);
    }

    HeldLoads held;
    NowPlayingArtworkView view(82, nullptr, held.loader());
    // artworkIdentity() answers "no-art" for empty sources, yet the view holds no active identity
    // and never calls the loader.
    view.setArtwork(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(view.activeArtworkIdentity().has_value()) << "no sources: nothing loads";
    EXPECT_TRUE(held.loads.isEmpty());
    saveScreenshot(view, QStringLiteral("now-playing-artwork-placeholder"));
}

TEST_F(NowPlayingArtworkViewTest, BytesThatDecodeWinOverThePathAndThePathStandsInForBytesThatDoNot)
{
    const QString bluePath = home.file(QStringLiteral("blue.png"));
    ASSERT_TRUE(filled(Qt::blue).save(bluePath));
    struct Case {
        const char* name;
        QByteArray bytes;
        QColor shown;
    };
    const Case cases[] = {
        {"picture bytes", png(Qt::red), Qt::red},
        {"bytes that are no picture", QByteArray("not a picture"), Qt::blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NowPlayingArtworkView view(82);
        view.setArtwork(c.bytes, bluePath, std::nullopt);
        // The identity comes from the bytes even when they do not decode and the path supplies the
        // picture.
        EXPECT_TRUE(view.activeArtworkIdentity()->startsWith(QStringLiteral("data:")));
        ASSERT_TRUE(processEventsUntil([&] { return view.image().has_value(); }));
        EXPECT_EQ(view.image()->pixelColor(0, 0), c.shown);
        const QImage shot = saveScreenshot(view, QStringLiteral("now-playing-artwork-picture"));
        EXPECT_EQ(shot.pixelColor(41, 41), c.shown) << "the picture fills the tile";
    }
}

TEST_F(NowPlayingArtworkViewTest, ALateResultOfReplacedSourcesNeverShowsAndRedrawsLoadNothing)
{
    HeldLoads held;
    NowPlayingArtworkView view(82, nullptr, held.loader());
    const QByteArray first = png(Qt::red);
    view.setArtwork(first, std::nullopt, std::nullopt);
    held.loads[0].done(filled(Qt::red));
    EXPECT_EQ(view.image()->pixelColor(0, 0), QColor(Qt::red));

    // The next item's picture is slow: the placeholder shows in between, never the old picture.
    view.setArtwork(std::nullopt, QStringLiteral("/covers/slow.jpg"), std::nullopt);
    // The old picture goes as soon as the sources change, without waiting for the new answer.
    EXPECT_FALSE(view.image().has_value());
    view.setArtwork(std::nullopt, std::nullopt, QUrl::fromLocalFile("/music/third.mp3"));
    ASSERT_EQ(held.loads.size(), 3);
    // The second request is answered while the third is the current one, so its green image must
    // be dropped.
    held.loads[1].done(filled(Qt::green));
    EXPECT_FALSE(view.image().has_value()) << "the second item's answer came after the third item";
    held.loads[2].done(filled(Qt::yellow));
    EXPECT_EQ(view.image()->pixelColor(0, 0), QColor(Qt::yellow));

    // Stands for a screen that passes the same sources again on every refresh. The count stays at
    // 3, one for each change of sources above, and the yellow picture stays in place.
    for (int tick = 0; tick < 20; ++tick) {
        view.setArtwork(std::nullopt, std::nullopt, QUrl::fromLocalFile("/music/third.mp3"));
    }
    EXPECT_EQ(view.loadCount(), 3) << "the same sources load nothing";
    EXPECT_EQ(view.image()->pixelColor(0, 0), QColor(Qt::yellow));
}

} // namespace
} // namespace kestovane::test
