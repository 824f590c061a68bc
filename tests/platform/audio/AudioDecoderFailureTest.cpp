// Bad input gives a status and a message, never a crash, an exception or a hang; a file cut
// short gives what it holds and says how much that is.

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "TestHome.h"

#include "platform/audio/AudioDecoder.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <sys/resource.h>

#include <functional>

namespace kestovane::test {
namespace {

// A 1 s mono WAV of silence with a "LIST" chunk before its data whose header, like that of the
// INFO entry inside it, claims nearly 2 GB; the whole file is a few kilobytes.
QByteArray wavWithOversizedListChunk()
{
    QByteArray file = wavHeaderWithoutData();
    file.chop(8); // the empty "data" chunk goes after the list
    const auto append32 = [&](quint32 value) {
        value = qToLittleEndian(value);
        file.append(reinterpret_cast<const char*>(&value), 4);
    };
    constexpr quint32 kClaimed = 0x7ff00000;
    file.append("LIST");
    append32(kClaimed + 12);
    file.append("INFOINAM");
    append32(kClaimed);
    file.append("Station ID");
    file.append("data");
    append32(1600);
    file.append(QByteArray(1600, '\0'));
    return file;
}

long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class DecoderFailure : public KestovaneTest {};

TEST_F(DecoderFailure, badInputGivesItsStatus)
{
    struct BadInput {
        const char* name;
        QString fileName;
        std::function<bool(const QString&)> make;
        AudioDecodeStatus status;
        std::int64_t frames;
    };
    const BadInput inputs[] = {
        {"missing file", "missing.mp3", [](const QString&) { return true; }, AudioDecodeStatus::fileNotFound, 0},
        {"zero bytes", "empty.mp3", [](const QString& p) { return writeBytes(p, {}); }, AudioDecodeStatus::emptyFile, 0},
        {"random bytes", "noise.bin", [](const QString& p) { return writeBytes(p, randomBytes(65536, 20240611)); },
            AudioDecodeStatus::unrecognisedFormat, 0},
        {"WAV header without data", "header.wav", [](const QString& p) { return writeBytes(p, wavHeaderWithoutData()); },
            AudioDecodeStatus::noAudioData, 0},
        {"video without audio", "picture.mp4", [](const QString& p) { return writeVideoOnlyFile(p); },
            AudioDecodeStatus::noAudioStream, 0},
        {"text file", "notes.txt", [](const QString& p) { return writeBytes(p, "Station ID at the top of the hour.\n"); },
            AudioDecodeStatus::unrecognisedFormat, 0},
        {"folder", "folder.wav", [](const QString& p) { return QDir().mkpath(p); }, AudioDecodeStatus::unreadableFile, 0},
        {"10 ms WAV", "short.wav",
            [](const QString& p) { return writeAudioFile(p, AudioFileFormat::wav16, {{sineExpression(1000, 0.5)}, 0.01, 44100}); },
            AudioDecodeStatus::ok, 441},
        {"10 ms MP3", "short.mp3",
            [](const QString& p) { return writeAudioFile(p, AudioFileFormat::mp3, {{sineExpression(1000, 0.5)}, 0.01, 44100}); },
            AudioDecodeStatus::ok, 441},
        {"colon in the name", "10:00 news.wav",
            [](const QString& p) { return writeAudioFile(p, AudioFileFormat::wav16, {{"0.1"}, 0.1, 8000}); },
            AudioDecodeStatus::ok, 800},
    };
    for (const BadInput& input : inputs) {
        SCOPED_TRACE(input.name);
        const QString path = home.file(input.fileName);
        ASSERT_TRUE(input.make(path));

        const AudioDecodeResult result = AudioDecoder::decodeFile(path);

        EXPECT_EQ(result.status, input.status) << result.message.toStdString();
        EXPECT_EQ(result.frameCount(), input.frames);
        if (input.status != AudioDecodeStatus::ok) {
            EXPECT_TRUE(result.message.contains(input.fileName)) << result.message.toStdString();
        }
    }
}

TEST_F(DecoderFailure, mp3CutShortGivesWhatItHoldsAndItsTrueLength)
{
    // 4 s of tone cut to half its bytes: the header still states 4 s, the frames left hold
    // about 2 s.
    const QString path = home.file("cut.mp3");
    ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::mp3, {{sineExpression(1000.0, 0.5)}, 4.0, 44100}));
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() / 2));

    const AudioDecodeResult result = AudioDecoder::decodeFile(path);

    EXPECT_EQ(result.status, AudioDecodeStatus::partial);
    EXPECT_NEAR(result.info.statedDurationSeconds, 4.0, 0.06);
    EXPECT_NEAR(result.seconds(), 2.0, 0.1);
    EXPECT_TRUE(result.message.contains("cut.mp3")) << result.message.toStdString();
    const StereoSignal signal{result.samples};
    EXPECT_NEAR(signal.rms(0, signal.frames() - 4410, signal.frames()), 0.5 / std::sqrt(2.0), 0.02)
        << "the last decoded stretch is still the tone";

    // Read in chunks, the failure arrives with the last frames.
    AudioDecoder decoder;
    ASSERT_EQ(decoder.open(path), AudioDecodeStatus::ok);
    std::int64_t frames = 0;
    AudioBlock block;
    while (!block.endOfStream) {
        block = decoder.read(4096);
        frames += block.frameCount();
    }
    EXPECT_EQ(block.status, AudioDecodeStatus::partial);
    EXPECT_EQ(frames, result.frameCount());
    EXPECT_EQ(decoder.countDuration().frames, frames);
    EXPECT_EQ(decoder.seek(3.0), AudioDecodeStatus::partial) << "beyond what the file holds";
    EXPECT_EQ(decoder.position(), frames);
}

TEST_F(DecoderFailure, misuseGivesItsStatus)
{
    const QString path = home.file("tone.wav");
    ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wav16, {{sineExpression(1000.0, 0.5)}, 1.0, 44100}));
    AudioDecoder decoder;

    EXPECT_EQ(decoder.read(100).status, AudioDecodeStatus::notOpen);
    EXPECT_EQ(decoder.seek(1.0), AudioDecodeStatus::notOpen);
    EXPECT_EQ(decoder.open(QUrl("https://example.com/tone.wav")), AudioDecodeStatus::notLocalFile);
    // The file is there, in the working folder and on "host": a relative path or a host never
    // reaches it.
    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(QFileInfo(path).absolutePath());
    EXPECT_EQ(decoder.open(QUrl("file:tone.wav")), AudioDecodeStatus::notLocalFile);
    QDir::setCurrent(workingFolder);
    EXPECT_EQ(decoder.open(QUrl("file://host" + path)), AudioDecodeStatus::notLocalFile);
    EXPECT_FALSE(decoder.lastMessage().isEmpty());
    EXPECT_EQ(decoder.open(path, 5), AudioDecodeStatus::invalidArgument);

    ASSERT_EQ(decoder.open(QUrl::fromLocalFile(path)), AudioDecodeStatus::ok);
    EXPECT_EQ(decoder.seek(std::nan("")), AudioDecodeStatus::invalidArgument);
    EXPECT_EQ(AudioDecoder::decodeFile(path, {0.0, std::numeric_limits<double>::infinity(), 0}).status,
        AudioDecodeStatus::invalidArgument);
}

TEST_F(DecoderFailure, cancelStopsReadsUntilTheNextOpen)
{
    const QString path = home.file("tone.mp3");
    ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::mp3, {{sineExpression(1000.0, 0.5)}, 2.0, 44100}));
    AudioDecoder decoder;
    ASSERT_EQ(decoder.open(path), AudioDecodeStatus::ok);
    ASSERT_EQ(decoder.read(10000).frameCount(), 10000);

    decoder.cancel();

    const AudioBlock block = decoder.read(100000);
    EXPECT_EQ(block.status, AudioDecodeStatus::cancelled);
    EXPECT_TRUE(block.endOfStream);
    EXPECT_EQ(decoder.seek(0.5), AudioDecodeStatus::cancelled);
    ASSERT_EQ(decoder.open(path), AudioDecodeStatus::ok);
    EXPECT_EQ(decoder.read(100000).frameCount(), 88200);
}

// FFmpeg's WAV reader allocates and zeroes what a chunk header claims before it finds that the
// file holds nothing of it; the decoder caps what FFmpeg may allocate, so such a file costs no
// memory and is reported as damaged.
TEST_F(DecoderFailure, aHeaderClaimingGigabytesFailsWithoutTheMemory)
{
    const QString path = home.file("claims-2gb.wav");
    const QByteArray bytes = wavWithOversizedListChunk();
    ASSERT_LT(bytes.size(), 4096);
    ASSERT_TRUE(writeBytes(path, bytes));
    const long peakBefore = peakResidentKilobytes();

    AudioDecoder decoder;
    const AudioDecodeStatus status = decoder.open(path);

    // FFmpeg reports the refused allocation as a header it cannot read.
    EXPECT_EQ(status, AudioDecodeStatus::unrecognisedFormat) << decoder.lastMessage().toStdString();
    EXPECT_TRUE(decoder.lastMessage().contains("claims-2gb.wav"));
    EXPECT_LT(peakResidentKilobytes() - peakBefore, 512 * 1024) << "kilobytes of peak memory added by the open";
}

} // namespace
} // namespace kestovane::test
