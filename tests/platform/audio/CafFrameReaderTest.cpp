/*
 * Checks the reader of the writer's own CAF takes against the general decoder. Takes of a known
 * ramp are written through a CafWriter, then read back in chunks and compared sample for sample
 * with what AudioDecoder gives, from the start, from the middle and from past the end. A second
 * test changes one property of a good take at a time and expects open() to refuse each result.
 */
#include "FloatWavWriter.h"
#include "TestHome.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/CafFrameReader.h"
#include "platform/audio/CafWriter.h"

#include <QFile>
#include <QtEndian>

#include <functional>
#include <vector>

namespace kestovane::test {
namespace {

using CafFrameReaderTest = KestovaneTest;

// Stereo samples that climb from -0.5 in steps of 1/2000 and start over every 1000 frames, so a
// read that is off by a few frames does not compare equal.
std::vector<float> rampFrames(int frames)
{
    std::vector<float> interleaved(std::size_t(frames) * 2);
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        interleaved[i] = float(i % 2000) / 2000.0f - 0.5f;
    }
    return interleaved;
}

// A take as the writer leaves it: finished, or still open with what it wrote flushed.
QString writeTake(const QString& path, int frames, bool finish, CafWriter& writer)
{
    EXPECT_TRUE(writer.open(path));
    EXPECT_TRUE(writer.writeInterleaved(rampFrames(frames).data(), frames));
    writer.flush();
    if (finish) {
        EXPECT_TRUE(writer.close());
    }
    return path;
}

// Reads in chunks of 700 frames: 3000 frames come as four full chunks and one of 200. The samples
// are kept before the end is checked, since the last chunk can carry both. A start past the end
// gives an empty result.
std::vector<float> readAll(CafFrameReader& reader, std::int64_t from)
{
    reader.seekToFrame(from);
    std::vector<float> frames;
    std::vector<float> chunk(2 * 700);
    for (;;) {
        const AudioReadResult read = reader.readInto(chunk.data(), 700);
        EXPECT_EQ(read.status, AudioDecodeStatus::ok);
        frames.insert(frames.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(2 * read.frames));
        if (read.endOfStream || read.frames == 0) {
            return frames;
        }
    }
}

// What the reader copies is what the decoder gives, to the last whole frame of a file cut off
// while it was written.
TEST_F(CafFrameReaderTest, ReadsTheSameFramesAsTheDecoder)
{
    CafWriter finished;
    CafWriter unfinished;
    const QString whole = writeTake(home.file(QStringLiteral("whole.caf")), 3000, true, finished);
    const QString cut = home.file(QStringLiteral("cut.caf"));
    ASSERT_TRUE(QFile::copy(writeTake(home.file(QStringLiteral("open.caf")), 3000, false, unfinished), cut));
    QFile cutFile(cut);
    // A stereo float frame takes 8 bytes, so losing 5 leaves 3 bytes of the last frame and 2999
    // whole ones.
    ASSERT_TRUE(cutFile.resize(cutFile.size() - 5));

    for (const auto& [path, frames] : {std::pair{whole, 3000}, std::pair{cut, 2999}}) {
        SCOPED_TRACE(path.toStdString());
        CafFrameReader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_EQ(reader.frameCount(), frames);
        const AudioDecodeResult decoded = AudioDecoder::decodeFile(path);
        ASSERT_EQ(decoded.frameCount(), frames);
        EXPECT_EQ(readAll(reader, 0), decoded.samples);
        const std::vector<float> tail(decoded.samples.begin() + 2 * 1234, decoded.samples.end());
        EXPECT_EQ(readAll(reader, 1234), tail);
        EXPECT_TRUE(readAll(reader, frames + 10).empty());
    }
}

// Anything but the writer's own format goes to the decoder.
TEST_F(CafFrameReaderTest, RefusesOtherFormats)
{
    CafWriter writer;
    const QString take = writeTake(home.file(QStringLiteral("take.caf")), 100, true, writer);
    QFile original(take);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    // The audio description follows the file header and its chunk header.
    constexpr int kDescription = 8 + 12;
    // The offsets below hold only while the description is the first chunk.
    ASSERT_EQ(bytes.mid(8, 4), QByteArray("desc"));

    struct Case {
        const char* name;
        std::function<void(QByteArray&)> change;
    };
    const auto putDouble = [](QByteArray& b, int at, double value) { qToBigEndian(value, b.data() + at); };
    const auto put32 = [](QByteArray& b, int at, quint32 value) { qToBigEndian(value, b.data() + at); };
    const std::vector<Case> cases = {
        {"48 kHz", [&](QByteArray& b) { putDouble(b, kDescription, 48000.0); }},
        {"big-endian", [&](QByteArray& b) { put32(b, kDescription + 12, 0x1); }},
        {"mono", [&](QByteArray& b) { put32(b, kDescription + 24, 1); }},
        {"not a CAF", [](QByteArray& b) { b.replace(0, 4, "RIFF"); }},
        {"header cut off", [](QByteArray& b) { b.truncate(30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the good bytes, so a refusal comes from its one change.
        QByteArray changed = bytes;
        c.change(changed);
        const QString path = home.file(QStringLiteral("changed.caf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(changed);
        file.close();
        EXPECT_FALSE(CafFrameReader().open(path));
    }
    const QString wav = home.file(QStringLiteral("take.wav"));
    // Same rate and samples as the take, so the container is what differs.
    ASSERT_TRUE(writeFloatWav(wav, CafWriter::kSampleRate, rampFrames(100)));
    EXPECT_FALSE(CafFrameReader().open(wav));
    EXPECT_FALSE(CafFrameReader().open(home.file(QStringLiteral("missing.caf"))));
}

} // namespace
} // namespace kestovane::test
