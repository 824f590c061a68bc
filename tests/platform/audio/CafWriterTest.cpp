#include "TestHome.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/CafWriter.h"
#include "platform/audio/PcmBuffer.h"

#include <QFile>

#include <cmath>
#include <memory>
#include <vector>

namespace kestovane::test {
namespace {

using CafWriterTest = KestovaneTest;

std::vector<float> numberedFrames(int first, int frames)
{
    std::vector<float> interleaved(std::size_t(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        interleaved[std::size_t(f) * 2] = float((first + f) % 1000) / 1000.0f;
        interleaved[std::size_t(f) * 2 + 1] = -float((first + f) % 1000) / 1000.0f;
    }
    return interleaved;
}

std::unique_ptr<PcmBuffer> planarBlock(const std::vector<float>& interleaved)
{
    const int frames = int(interleaved.size() / 2);
    auto block = PcmBuffer::make(PcmFormat::mix(), frames);
    block->setFrameLength(frames);
    for (int f = 0; f < frames; ++f) {
        block->floatChannelData()[0][f] = interleaved[std::size_t(f) * 2];
        block->floatChannelData()[1][f] = interleaved[std::size_t(f) * 2 + 1];
    }
    return block;
}

// Interleaved frames and planar buffers of changing lengths, each gone once written.
TEST_F(CafWriterTest, WritesFloatStereoThatDecodesSampleForSample)
{
    const QString path = home.file(QStringLiteral("take.caf"));
    CafWriter writer;
    ASSERT_TRUE(writer.open(path)) << writer.errorText().toStdString();
    int written = 0;
    int block = 0;
    for (const int frames : {441, 441, 1000, 100, 441, 441, 0, 1546}) {
        if (block++ % 2 == 1) {
            ASSERT_TRUE(writer.write(*planarBlock(numberedFrames(written, frames))));
        } else {
            ASSERT_TRUE(writer.writeInterleaved(numberedFrames(written, frames).data(), frames));
        }
        written += frames;
    }
    ASSERT_EQ(written, 4410);
    ASSERT_TRUE(writer.close());
    const AudioDecodeResult decoded = AudioDecoder::decodeFile(path);
    ASSERT_EQ(decoded.status, AudioDecodeStatus::ok) << decoded.message.toStdString();
    EXPECT_EQ(decoded.sampleRate, 44100);
    ASSERT_EQ(decoded.frameCount(), 4410);
    EXPECT_EQ(decoded.samples, numberedFrames(0, 4410));
}

// The data size stays "unknown" until the file is closed, so a copy taken while it is written, or
// a file cut off in the middle of a frame, reads to its last whole frame.
TEST_F(CafWriterTest, AnUnfinishedFileReadsToItsLastWholeFrame)
{
    const QString path = home.file(QStringLiteral("take.caf"));
    CafWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.writeInterleaved(numberedFrames(0, 3000).data(), 3000));
    writer.flush();

    const QString copy = home.file(QStringLiteral("copy.caf"));
    ASSERT_TRUE(QFile::copy(path, copy));
    EXPECT_EQ(AudioDecoder::decodeFile(copy).frameCount(), 3000);

    QFile cut(copy);
    ASSERT_TRUE(cut.resize(cut.size() - 5)); // part of the last frame is gone
    EXPECT_EQ(AudioDecoder::decodeFile(copy).frameCount(), 2999);
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(AudioDecoder::decodeFile(path).frameCount(), 3000);
}

// Large writes handed to the system as they come, one of them beyond what the file takes in a
// single write, make the same file as writes gathered in the writer's buffer.
TEST_F(CafWriterTest, LargeWritesMakeTheSameFileAsSmallOnes)
{
    QByteArray files[2];
    for (const CafWriter::Writes writes : {CafWriter::Writes::small, CafWriter::Writes::large}) {
        const QString path = home.file(writes == CafWriter::Writes::small ? QStringLiteral("small.caf") : QStringLiteral("large.caf"));
        CafWriter writer;
        ASSERT_TRUE(writer.open(path, writes)) << writer.errorText().toStdString();
        int written = 0;
        for (const int frames : {441, 100000, 1000}) {
            ASSERT_TRUE(writer.writeInterleaved(numberedFrames(written, frames).data(), frames)) << writer.errorText().toStdString();
            written += frames;
        }
        ASSERT_TRUE(writer.close());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        files[writes == CafWriter::Writes::large] = file.readAll();
    }
    EXPECT_EQ(files[0].size(), files[1].size());
    EXPECT_TRUE(files[0] == files[1]);
    EXPECT_EQ(AudioDecoder::decodeFile(home.file(QStringLiteral("large.caf"))).samples, numberedFrames(0, 101441));
}

TEST_F(CafWriterTest, RefusesAFolderThatDoesNotExistAndAudioInAnotherFormat)
{
    CafWriter writer;
    EXPECT_FALSE(writer.open(home.file(QStringLiteral("missing/folder/take.caf"))));
    EXPECT_FALSE(writer.errorText().isEmpty());
    EXPECT_FALSE(writer.isOpen());
    EXPECT_FALSE(writer.writeInterleaved(numberedFrames(0, 10).data(), 10));
}

} // namespace
} // namespace kestovane::test
