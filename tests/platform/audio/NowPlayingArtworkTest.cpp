/*
 * Checks which image is chosen as now-playing artwork from three optional sources: image bytes, an
 * artwork file and the pictures embedded in the media file. Each source gets an image of its own
 * colour, so the colour of the result's first pixel tells which one was used. The tests also cover
 * the limits on reading an artwork path and the thread on which the asynchronous loader answers.
 */
#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/audio/NowPlayingArtwork.h"
#include "platform/foundation/BoundedFileRead.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <sys/stat.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class NowPlayingArtworkTest : public KestovaneTest {
protected:
    // An MP3 whose pictures are the given byte strings, in order.
    QString songWithPictures(const QList<QByteArray>& pictures)
    {
        // Every call writes to this same path, so a URL from an earlier call then names the newer
        // song.
        const QString path = home.file("song.mp3");
        EXPECT_TRUE(writeAudioFile(path, AudioFileFormat::mp3, TestSignal{{sineExpression(440, 0.3)}, 0.2, 8000}));
        TagLib::MPEG::File mpeg(QFile::encodeName(path).constData());
        for (const QByteArray& bytes : pictures) {
            auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
            // The length is passed along because image data may contain zero bytes.
            frame->setPicture(TagLib::ByteVector(bytes.constData(), unsigned(bytes.size())));
            // The argument creates the ID3v2 tag if the file has none. The tag takes ownership of
            // the frame, so it is not deleted here.
            mpeg.ID3v2Tag(true)->addFrame(frame);
        }
        EXPECT_TRUE(mpeg.save());
        return path;
    }

    static QColor colorOf(const std::optional<QImage>& image)
    {
        // An invalid QColor equals none of the expected colours, so a missing image fails the
        // comparison instead of being dereferenced.
        return image ? image->pixelColor(0, 0) : QColor();
    }
};

} // namespace

TEST_F(NowPlayingArtworkTest, TakesTheFirstSourceThatGivesAnImage)
{
    const QUrl media = QUrl::fromLocalFile(songWithPictures({"damaged", pngImage(Qt::blue)}));
    const QString artworkFile = home.file("cover.png");
    putFile(artworkFile, pngImage(Qt::green));
    const QByteArray notAnImage("not an image");

    // From here each line spoils one more source, and the choice moves on from red to green to
    // blue.
    EXPECT_EQ(colorOf(nowPlayingArtwork(pngImage(Qt::red), artworkFile, media)), QColor(Qt::red));
    EXPECT_EQ(colorOf(nowPlayingArtwork(notAnImage, artworkFile, media)), QColor(Qt::green));
    EXPECT_EQ(colorOf(nowPlayingArtwork(notAnImage, home.file("missing.png"), media)), QColor(Qt::blue))
        << "the second picture, since the first does not decode";
    EXPECT_FALSE(nowPlayingArtwork(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_FALSE(nowPlayingArtwork(notAnImage, std::nullopt, QUrl::fromLocalFile(songWithPictures({}))));
}

TEST_F(NowPlayingArtworkTest, AnArtworkPathIsReadOnlyWhenItIsASmallRegularFile)
{
    const QString fifo = home.file("fifo.png");
    // Opening a FIFO for reading normally waits for a writer, and there is none here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(readBoundedRegularFile(fifo, kArtworkFileByteLimit)) << "a FIFO must not block the read";

    const QString large = home.file("large.png");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngImage(Qt::red));
        // The file still begins with a complete PNG, so it is its size, one byte over the limit,
        // that gets it refused.
        ASSERT_TRUE(file.resize(kArtworkFileByteLimit + 1));
    }
    EXPECT_FALSE(readBoundedRegularFile(large, kArtworkFileByteLimit));
    EXPECT_FALSE(readBoundedRegularFile(home.path(), kArtworkFileByteLimit));
    EXPECT_FALSE(nowPlayingArtwork(std::nullopt, large, std::nullopt));

    const QString small = home.file("small.png");
    putFile(small, pngImage(Qt::red));
    const QString link = home.file("link.png");
    ASSERT_TRUE(QFile::link(small, link));
    // A symbolic link is followed, and the file it leads to is what counts.
    EXPECT_EQ(readBoundedRegularFile(link, kArtworkFileByteLimit), pngImage(Qt::red));
}

TEST_F(NowPlayingArtworkTest, TheLoaderAnswersOnTheMainThread)
{
    // The outer optional tells whether the callback has run, the inner one whether it brought an
    // image.
    std::optional<std::optional<QImage>> answer;
    bool onMain = false;
    loadNowPlayingArtwork(pngImage(Qt::red), std::nullopt, std::nullopt, [&](std::optional<QImage> image) {
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        answer = std::move(image);
    });
    // The event loop has to run here for an answer to be delivered to this thread.
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(colorOf(*answer), QColor(Qt::red));
}
