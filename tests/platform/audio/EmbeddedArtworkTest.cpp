/*
 * Checks that the cover read back from an audio file is byte for byte the PNG that was put in, and
 * that inputs without a cover give std::nullopt. The fixture makes each tagged file with ffmpeg
 * from a fifth of a second of silence, with the picture attached as a video stream or, for the Ogg
 * formats, packed into a comment.
 */
#include "AudioFixtures.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/audio/EmbeddedArtwork.h"

#include <QDataStream>
#include <QDir>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class EmbeddedArtworkTest : public KestovaneTest {
protected:
    QString file(const QString& name) const { return home.file(name); }

    // A FLAC picture block, which Ogg files carry Base64-encoded in the METADATA_BLOCK_PICTURE
    // comment.
    static QByteArray flacPictureBlock(const QByteArray& image)
    {
        QByteArray block;
        QDataStream out(&block, QIODevice::WriteOnly); // big-endian
        const QByteArray mime("image/png");
        out << quint32(3) << quint32(mime.size());
        // writeRawData adds no length of its own, whereas streaming the QByteArray would put a
        // second one after the size just written.
        out.writeRawData(mime.constData(), int(mime.size()));
        // The first zero is the length of an empty description; 6 and 4 are the width and height
        // of the image the test makes.
        out << quint32(0) << quint32(6) << quint32(4) << quint32(24) << quint32(0) << quint32(image.size());
        out.writeRawData(image.constData(), int(image.size()));
        return block;
    }

    // A short silent file in `format` with `image` attached as its cover.
    bool writeWithCover(const QString& path, const QString& format, const QByteArray& image)
    {
        const QString cover = file(QStringLiteral("cover.png"));
        putFile(cover, image);
        const QStringList silence{"-f", "lavfi", "-t", "0.2", "-i", "anullsrc=r=44100:cl=mono"};
        // Input 0 is the silence and input 1 the cover. Copying the picture stream keeps its bytes
        // unchanged, which the equality check relies on.
        const QStringList attached{"-i", cover, "-map", "0:a", "-map", "1:v", "-c:v", "copy", "-disposition:v", "attached_pic"};
        if (format == "mp3") {
            return runFfmpeg(silence + attached + QStringList{"-c:a", "libmp3lame", "-id3v2_version", "3", path});
        }
        if (format == "m4a") {
            return runFfmpeg(silence + attached + QStringList{"-c:a", "aac", path});
        }
        if (format == "flac") {
            return runFfmpeg(silence + attached + QStringList{"-c:a", "flac", path});
        }
        if (format == "aiff") {
            // The AIFF muxer leaves out the ID3v2 tag, and the cover with it, unless asked to
            // write one.
            return runFfmpeg(silence + attached + QStringList{"-c:a", "pcm_s16be", "-write_id3v2", "1", path});
        }
        const QString picture = QString::fromLatin1(flacPictureBlock(image).toBase64());
        const QString codec = format == "opus" ? "libopus" : "libvorbis";
        return runFfmpeg(silence + QStringList{"-c:a", codec, "-metadata", "METADATA_BLOCK_PICTURE=" + picture, path});
    }
};

} // namespace

TEST_F(EmbeddedArtworkTest, ReadsTheCoverOfEveryTaggedFormat)
{
    int index = 0;
    for (const char* format : {"mp3", "m4a", "flac", "aiff", "ogg", "opus"}) {
        SCOPED_TRACE(format);
        // Neighbouring formats get different colours, so a cover left over from the file before
        // would not compare equal.
        const QByteArray image = pngImage(index % 2 ? Qt::red : Qt::blue, QSize(6, 4));
        const QString path = file(QStringLiteral("song%1.%2").arg(index++).arg(format));
        ASSERT_TRUE(writeWithCover(path, format, image));
        EXPECT_EQ(readEmbeddedArtwork(path), image);
    }
}

TEST_F(EmbeddedArtworkTest, GivesNothingWithoutAPictureOrAnAudioFile)
{
    const QString untagged = file(QStringLiteral("untagged.mp3"));
    ASSERT_TRUE(writeAudioFile(untagged, AudioFileFormat::mp3, TestSignal{{sineExpression(440, 0.5)}, 0.2}));
    const QString text = file(QStringLiteral("notes.mp3"));
    // The .mp3 name makes the contents, not the extension, decide the result.
    putFile(text, "not audio at all");
    const QString folder = file(QStringLiteral("folder.mp3"));
    QDir().mkpath(folder);

    for (const QString& path : {untagged, text, folder, file(QStringLiteral("missing.mp3")), QString()}) {
        EXPECT_EQ(readEmbeddedArtwork(path), std::nullopt) << path.toStdString();
    }
}
