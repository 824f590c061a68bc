/*
 * Runs batched tag reading on real MP3 files: one is synthesized, the others are copies of it, and
 * every second one gets an embedded picture. The reading happens on a thread pool while the test
 * thread processes events until all results are in, and only then is the artwork folder compared
 * with what was embedded.
 */
#include "library/ArtworkFileName.h"
#include "library/BatchedTagReads.h"

#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <gtest/gtest.h>

namespace kestovane {
namespace {

using namespace test;

class BatchedTagReadsTest : public KestovaneTest {
protected:
    QString song(const QString& name) const
    {
        const QString path = home.file("Music/" + name);
        QDir().mkpath(home.file("Music"));
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(writeAudioFile(path, AudioFileFormat::mp3, TestSignal{{sineExpression(440, 0.3)}, 0.3, 8000}));
        return path;
    }

    static void addPicture(const QString& path, const QByteArray& image)
    {
        TagLib::MPEG::File mpeg(QFile::encodeName(path).constData());
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/jpeg");
        frame->setPicture(TagLib::ByteVector(image.constData(), unsigned(image.size())));
        // Passing true creates the ID3v2 tag if the file has none. The tag takes ownership of the
        // frame, so it isn't deleted here.
        mpeg.ID3v2Tag(true)->addFrame(frame);
        ASSERT_TRUE(mpeg.save());
    }
};

// Pictures go to their artwork files, named by the song's key, on the readers; songs without one
// leave no file, and nothing half-written stays in the folder once every reader is done.
TEST_F(BatchedTagReadsTest, EachPictureIsWrittenWholeToItsArtworkFileAndOnlyPicturesAre)
{
    const QByteArray picture(5000, 'p');
    QList<BatchedTagReads::File> files;
    for (int i = 0; i < 2 * BatchedTagReads::kFilesPerBatch + 3; ++i) {
        const QString path = i == 0 ? song(QStringLiteral("0.mp3")) : home.file(QStringLiteral("Music/%1.mp3").arg(i));
        if (i > 0) {
            ASSERT_TRUE(QFile::copy(home.file("Music/0.mp3"), path));
        }
        files.append({path, QStringLiteral("/key/%1").arg(i)});
    }
    // Pictures are added only after all copies are made; otherwise file 0 would pass its picture
    // on to every copy.
    for (int i = 0; i < files.size(); i += 2) {
        addPicture(files[i].path, picture);
    }
    const QString artwork = home.file("artwork");
    QDir().mkpath(artwork);

    QThreadPool readers;
    QList<BatchedTagReads::Read> reads;
    BatchedTagReads::start(files, artwork, 3, readers, [&reads](QList<BatchedTagReads::Read> batch) { reads += batch; });
    ASSERT_TRUE(processEventsUntil([&] { return reads.size() == files.size(); }));
    // Having every result doesn't mean every reader has returned, so the pool must be idle before
    // the folder is inspected.
    readers.waitForDone();

    for (const BatchedTagReads::Read& read : std::as_const(reads)) {
        // The index comes from the key, so the order of arrival doesn't matter: "/key/4" gives 4,
        // which is even and must have a picture.
        const int index = read.key.section(u'/', -1).toInt();
        const QString artworkPath = QDir(artwork).filePath(artworkFileName(read.key));
        EXPECT_EQ(read.artworkWritten, index % 2 == 0) << index;
        EXPECT_EQ(QFile::exists(artworkPath), index % 2 == 0) << index;
        if (index % 2 == 0) {
            QFile written(artworkPath);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), picture) << index;
        }
    }
    // Even indices make up half the files, rounded up: 7 files would give 4 pictures (0, 2, 4, 6).
    // One file too many fails here.
    EXPECT_EQ(QDir(artwork).entryList(QDir::Files).size(), (files.size() + 1) / 2);
}

} // namespace
} // namespace kestovane
