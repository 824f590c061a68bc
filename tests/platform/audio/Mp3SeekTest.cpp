// Seeks in MP3 files land on the same samples as a continuous read from the start, whatever the
// encoding and the tags around the audio, and the frame header walk they use finds the frames
// where FFmpeg's demuxer does.

#include "AudioFixtures.h"
#include "AudioTestSupport.h"
#include "TestHome.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/FfmpegHandles.h"
#include "platform/audio/Mp3FrameWalk.h"

#include <QFile>

#include <cstring>

namespace kestovane::test {
namespace {

constexpr double kSeconds = 12.0;

struct Mp3Case {
    const char* name;
    QStringList encoding;
    QStringList tags;          // ffmpeg options for the tags it writes
    bool apeTagAtEnd = false;  // an APEv2 tag appended after the audio
    bool junkInTheMiddle = false; // bytes that are no frame, between two frames halfway through
};

void PrintTo(const Mp3Case& mp3, std::ostream* stream)
{
    *stream << mp3.name;
}

constexpr std::size_t kFrameBeforeJunk = 200;

// A signal that differs from frame to frame, so a sample from the wrong place shows.
QString varyingSignal()
{
    return QStringLiteral("aevalsrc=exprs='0.4*sin(2*PI*(300+200*sin(1.3*t))*t)+0.05*(random(0)-0.5)"
                          "|0.3*sin(2*PI*(520+90*sin(0.7*t))*t)+0.1*sin(2*PI*4100*t)':s=44100:d=%1")
        .arg(kSeconds);
}

const Mp3Case kCases[] = {
    {"cbr", {"-c:a", "libmp3lame", "-b:a", "192k"}, {"-map_metadata", "-1"}},
    {"vbr", {"-c:a", "libmp3lame", "-q:a", "2"}, {"-map_metadata", "-1"}},
    {"mpeg2", {"-ar", "22050", "-c:a", "libmp3lame", "-b:a", "64k"}, {"-map_metadata", "-1"}},
    {"mpeg25Mono", {"-ar", "11025", "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k"}, {"-map_metadata", "-1"}},
    {"mono", {"-ac", "1", "-c:a", "libmp3lame", "-q:a", "4"}, {"-map_metadata", "-1"}},
    {"noXingHeader", {"-c:a", "libmp3lame", "-b:a", "128k"}, {"-map_metadata", "-1", "-write_xing", "0"}},
    {"id3Tags", {"-c:a", "libmp3lame", "-q:a", "3"},
        {"-metadata", "title=Morning Show Opener", "-metadata", "artist=Station Imaging", "-id3v2_version", "3",
            "-write_id3v1", "1"}},
    {"apeTag", {"-c:a", "libmp3lame", "-b:a", "160k"}, {"-metadata", "title=Sting"}, true},
    {"junk", {"-c:a", "libmp3lame", "-b:a", "192k"}, {"-map_metadata", "-1"}, false, true},
};

// An APEv2 tag of one item, header and footer, as taggers append it after the audio.
QByteArray apeTag()
{
    const QByteArray item = QByteArray("\x05\0\0\0\0\0\0\0", 8) + "Title" + '\0' + "Sting";
    const auto block = [&](bool header) {
        QByteArray bytes("APETAGEX");
        const auto little = [&](quint32 value) {
            for (int i = 0; i < 4; ++i) {
                bytes += char((value >> (8 * i)) & 0xFF);
            }
        };
        little(2000);
        little(quint32(item.size() + 32));
        little(1);
        little(header ? 0xA0000000u : 0x80000000u);
        bytes += QByteArray(8, '\0');
        return bytes;
    };
    return block(true) + item + block(false);
}

std::vector<std::int64_t> packetPositions(const QString& path);

class Mp3Seek : public KestovaneTest, public ::testing::WithParamInterface<Mp3Case> {
protected:
    void SetUp() override
    {
        const Mp3Case& mp3 = GetParam();
        path = home.file(QString::fromLatin1(mp3.name) + ".mp3");
        ASSERT_TRUE(runFfmpeg(QStringList{"-f", "lavfi", "-i", varyingSignal()} + mp3.encoding + mp3.tags + QStringList{path}));
        if (mp3.apeTagAtEnd) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(apeTag());
        }
        if (mp3.junkInTheMiddle) {
            const std::vector<std::int64_t> packets = packetPositions(path);
            ASSERT_GT(packets.size(), kFrameBeforeJunk);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            bytes.insert(qsizetype(packets[kFrameBeforeJunk]), QByteArray(700, '\x55'));
            file.seek(0);
            file.write(bytes);
        }
    }

    QString path;
};

// Where each packet of the file starts, as FFmpeg's demuxer hands them out.
std::vector<std::int64_t> packetPositions(const QString& path)
{
    std::vector<std::int64_t> positions;
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        return positions;
    }
    const ffmpeg::FormatContextPtr format(opened);
    const ffmpeg::PacketPtr packet(av_packet_alloc());
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        positions.push_back(packet->pos);
        av_packet_unref(packet.get());
    }
    return positions;
}

TEST_P(Mp3Seek, theHeaderWalkFindsEveryFrameWhereTheDemuxerDoes)
{
    const std::vector<std::int64_t> packets = packetPositions(path);
    ASSERT_GT(packets.size(), 100u);
    Mp3FrameWalk walk(path, packets.front());
    // Past junk the walk knows no frame: where the demuxer picks up again is its own guess.
    const std::size_t frames = GetParam().junkInTheMiddle ? kFrameBeforeJunk : packets.size();
    for (std::size_t k = 0; k < frames; ++k) {
        ASSERT_EQ(walk.framePosition(std::int64_t(k)), packets[k]) << "frame " << k;
    }
    EXPECT_FALSE(walk.framePosition(std::int64_t(frames))) << "the walk goes on past the run of frames";
}

TEST_P(Mp3Seek, aSeekGivesTheSamplesOfAContinuousRead)
{
    const AudioDecodeResult whole = AudioDecoder::decodeFile(path);
    ASSERT_EQ(whole.status, AudioDecodeStatus::ok) << whole.message.toStdString();
    const std::int64_t total = whole.frameCount();
    const int rate = whole.sampleRate;
    ASSERT_GT(total, std::int64_t(kSeconds - 1) * rate);

    AudioDecoder decoder;
    ASSERT_EQ(decoder.open(path), AudioDecodeStatus::ok);
    // Forward, back, into the last frames and onto the very last sample.
    const std::int64_t targets[] = {total / 2 + 333, rate + 17, total - rate / 3, 5 * rate, total - 700, total - 1};
    for (const std::int64_t target : targets) {
        SCOPED_TRACE(target);
        ASSERT_EQ(decoder.seekToFrame(target), AudioDecodeStatus::ok);
        ASSERT_EQ(decoder.position(), target);
        const AudioBlock block = decoder.read(std::min<std::int64_t>(total - target + 1000, std::int64_t(rate)));
        const std::int64_t expected = std::min<std::int64_t>(total - target, rate);
        ASSERT_EQ(block.frameCount(), expected);
        EXPECT_EQ(std::memcmp(block.samples.data(), whole.samples.data() + 2 * target, sizeof(float) * block.samples.size()), 0)
            << "the samples differ from those of a continuous read";
        if (target + rate >= total) {
            EXPECT_TRUE(block.endOfStream) << "the audio goes on past the end of a continuous read";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, Mp3Seek, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Mp3Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestovane::test
