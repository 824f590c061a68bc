// The stream encoders: AAC with ADTS headers and MP3 through the real `lame`, sent to a local TCP
// peer and decoded by the ffmpeg program; failure reports; the byte budget; a stalled encoder.

#include "LocalTcpPeer.h"
#include "PulseDaemonFixture.h"
#include "StreamDecoding.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/PeakLimiterNode.h"
#include "platform/audio/SourceNode.h"
#include "platform/audio/StreamEncoderCeiling.h"
#include "streaming/BroadcastBackpressureCounter.h"
#include "streaming/BroadcastEncoderState.h"
#include "streaming/BroadcastRealtimeFlag.h"
#include "streaming/ProgramMixFanOut.h"
#include "streaming/SourceConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <csignal>
#include <random>

namespace kestovane::test {
namespace {

constexpr int kBlockFrames = 2048;
constexpr QLatin1StringView kLame("/usr/bin/lame");

// Blocks of a 1 kHz tone at half scale, in the mix format.
class ToneSource {
public:
    std::unique_ptr<PcmBuffer> next(int frames = kBlockFrames)
    {
        auto buffer = PcmBuffer::make(PcmFormat::mix(), frames);
        float* const* planes = buffer->floatChannelData();
        for (int frame = 0; frame < frames; ++frame, ++m_frame) {
            const float sample = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(m_frame) / 44100.0));
            planes[0][frame] = sample;
            planes[1][frame] = sample;
        }
        buffer->setFrameLength(frames);
        return buffer;
    }

private:
    qint64 m_frame = 0;
};

class BroadcastEncoderStateTest : public RealTimeTest {
protected:
    void SetUp() override
    {
        encoder = BroadcastEncoderState::make(flag);
        encoder->setExecutableLocator([] { return std::optional<QString>(QString(kLame)); });
        encoder->setFailureHandler([this](const QString& message) { failures << message; });
    }

    std::shared_ptr<SourceConnection> connectToPeer()
    {
        auto ready = std::make_shared<bool>(false);
        auto connection = SourceConnection::make(QStringLiteral("127.0.0.1"), peer.port(), {[ready] { *ready = true; }, {}, {}, {}});
        connection->start();
        EXPECT_TRUE(waitUntil([ready] { return *ready; }));
        return connection;
    }

    // Feeds `seconds` of tone straight into encode(), as the encode queue would.
    void feed(double seconds)
    {
        for (int fed = 0; fed < int(seconds * 44100.0); fed += kBlockFrames) {
            encoder->encode(*tone.next());
        }
    }

    // Waits until the peer has had everything the connection wrote, and the flow has stopped.
    QByteArray receivedWhenSettled(const std::shared_ptr<SourceConnection>& connection)
    {
        // The encoder is another process: on a busy machine it can sit unscheduled for a while
        // with input still to encode, so the stream counts as settled only after several quiet polls.
        constexpr int kQuietPolls = 6;
        qint64 last = -1;
        int quiet = 0;
        waitUntil([&] {
            const qint64 now = peer.lastReceived().size();
            const bool still = now == last && now == connection->bytesWritten() && connection->bytesWaiting() == 0;
            quiet = still ? quiet + 1 : 0;
            last = now;
            if (quiet < kQuietPolls) {
                QThread::msleep(50);
            }
            return quiet >= kQuietPolls && now > 0;
        }, 20.0);
        return peer.lastReceived();
    }

    void settle(double seconds = 0.3)
    {
        waitUntil([] { return false; }, seconds);
    }

    BroadcastRealtimeFlag flag;
    std::shared_ptr<BroadcastEncoderState> encoder;
    LocalTcpPeer peer;
    ToneSource tone;
    QStringList failures;
};

TEST(BroadcastEncoderArgumentsTest, BitRateIsHeldWithin64And320)
{
    const QStringList expected{"-r", "-s", "44.1", "--bitwidth", "16", "--signed", "--little-endian", "-m", "j", "-b",
        "%1", "-q", "0", "--cbr", "-", "-"};
    const std::pair<int, int> cases[] = {{32, 64}, {128, 128}, {500, 320}};
    for (const auto& [requested, used] : cases) {
        EXPECT_EQ(BroadcastEncoderState::clampedBitrateKbps(requested), used);
        QStringList arguments = expected;
        arguments[10] = QString::number(used);
        EXPECT_EQ(BroadcastEncoderState::lameArguments(requested), arguments) << requested;
    }
}

TEST_F(BroadcastEncoderStateTest, AacStreamDecodesAsTheToneAtItsBitRate)
{
    ASSERT_EQ(encoder->startEncoder(BroadcastCodec::aac, 128), std::nullopt);
    auto connection = connectToPeer();
    encoder->attachConnection(connection, BroadcastCodec::aac);
    EXPECT_TRUE(flag.isActive());
    feed(10.0);
    const QByteArray bytes = receivedWhenSettled(connection);

    const DecodedStream decoded = decodeStream(bytes, QStringLiteral("aac"), home.path());
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.sampleRate, 44100);
    EXPECT_EQ(decoded.channels, 2);
    // The encoder holds back its look-ahead frame and the FIFO's partial frame: at most two
    // 1,024-frame frames short of what was fed (10.03 s in whole blocks).
    const double fed = std::ceil(10.0 * 44100.0 / kBlockFrames) * kBlockFrames / 44100.0;
    EXPECT_NEAR(decoded.seconds(), fed - 1024.0 / 44100.0, 1024.0 / 44100.0 + 1e-6);
    EXPECT_NEAR(decoded.toneFrequency(1.0, 9.0), 1000.0, 5.0);
    EXPECT_NEAR(bytes.size() * 8.0 / decoded.seconds(), 128000.0, 12800.0);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();
}

TEST_F(BroadcastEncoderStateTest, Mp3StreamThroughLameDecodesAsTheTone)
{
    ASSERT_TRUE(QFileInfo::exists(QString(kLame)));
    ASSERT_EQ(encoder->startEncoder(BroadcastCodec::mp3, 128), std::nullopt);
    auto connection = connectToPeer();
    encoder->attachConnection(connection, BroadcastCodec::mp3);
    feed(10.0);
    const QByteArray bytes = receivedWhenSettled(connection);

    const DecodedStream decoded = decodeStream(bytes, QStringLiteral("mp3"), home.path());
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_EQ(decoded.sampleRate, 44100);
    EXPECT_EQ(decoded.channels, 2);
    // While its input stays open `lame` keeps what its output buffer holds (4 KB, 0.25 s at
    // 128 kbit/s) and a frame or two of look-ahead.
    EXPECT_NEAR(decoded.seconds(), 10.0, 0.35);
    EXPECT_NEAR(decoded.toneFrequency(1.0, 9.0), 1000.0, 5.0);
    EXPECT_NEAR(bytes.size() * 8.0 / decoded.seconds(), 128000.0, 12800.0);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();
}

// A silent program keeps an MP3 stream at its bit rate (lame's constant bit rate), so a server that
// stops reading a silent program fills its receive window as fast as with music.
TEST_F(BroadcastEncoderStateTest, SilenceKeepsTheMp3StreamAtItsBitRate)
{
    ASSERT_EQ(encoder->startEncoder(BroadcastCodec::mp3, 128), std::nullopt);
    auto connection = connectToPeer();
    encoder->attachConnection(connection, BroadcastCodec::mp3);
    auto silence = PcmBuffer::make(PcmFormat::mix(), kBlockFrames);
    silence->setFrameLength(kBlockFrames);
    for (int fed = 0; fed < 10 * 44100; fed += kBlockFrames) {
        encoder->encode(*silence);
    }
    const QByteArray bytes = receivedWhenSettled(connection);
    const DecodedStream decoded = decodeStream(bytes, QStringLiteral("mp3"), home.path());
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_NEAR(bytes.size() * 8.0 / decoded.seconds(), 128000.0, 6400.0);
}

// Loud program, as the mix gives it (through the mix's limiter, so at its true-peak ceiling)
// through each encoder at low, common and high bit rates: what a listener decodes stays at or under
// -1 dBTP. The material: a hot, dense bed of a 55 Hz square, a tone high in the band and noise,
// driven well into the limiter.
TEST_F(BroadcastEncoderStateTest, LoudProgramDecodesAtOrUnderMinusOneDBTPAtEveryCodecAndBitRate)
{
    constexpr double kSeconds = 6.0;
    AudioGraph graph(44100);
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.7f);
    long long next = 0;
    SourceNode* source = graph.addSourceNode(
        [&](float* interleaved, int frames) {
            for (int k = 0; k < frames; ++k, ++next) {
                const float square = (next / 401) % 2 ? 0.9f : -0.9f;
                const float bed = 2.0f * (square + 0.4f * float(std::sin(2.0 * M_PI * 9000.0 * double(next) / 44100.0)));
                interleaved[2 * k] = bed + noise(random);
                interleaved[2 * k + 1] = bed + noise(random);
            }
        },
        44100);
    PeakLimiterNode* limiter = graph.addPeakLimiterNode(source);
    graph.connectNode(limiter);
    std::vector<std::unique_ptr<PcmBuffer>> program;
    std::vector<float> interleaved(2 * kBlockFrames);
    for (int fed = 0; fed < int(kSeconds * 44100); fed += kBlockFrames) {
        graph.render(interleaved.data(), kBlockFrames);
        auto block = PcmBuffer::make(PcmFormat::mix(), kBlockFrames);
        block->setFrameLength(kBlockFrames);
        for (int k = 0; k < kBlockFrames; ++k) {
            block->floatChannelData()[0][k] = interleaved[2 * k];
            block->floatChannelData()[1][k] = interleaved[2 * k + 1];
        }
        program.push_back(std::move(block));
    }

    struct Case {
        BroadcastCodec codec;
        int kbps;
    };
    const Case cases[] = {{BroadcastCodec::aac, 64}, {BroadcastCodec::aac, 128}, {BroadcastCodec::aac, 192},
        {BroadcastCodec::aac, 320}, {BroadcastCodec::mp3, 64}, {BroadcastCodec::mp3, 128}, {BroadcastCodec::mp3, 192},
        {BroadcastCodec::mp3, 320}};
    for (const Case& c : cases) {
        const bool mp3 = c.codec == BroadcastCodec::mp3;
        SCOPED_TRACE(std::string(mp3 ? "MP3 " : "AAC ") + std::to_string(c.kbps));
        LocalTcpPeer listener;
        ASSERT_EQ(encoder->startEncoder(c.codec, c.kbps), std::nullopt);
        auto ready = std::make_shared<bool>(false);
        auto connection = SourceConnection::make(QStringLiteral("127.0.0.1"), listener.port(), {[ready] { *ready = true; }, {}, {}, {}});
        connection->start();
        ASSERT_TRUE(waitUntil([ready] { return *ready; }));
        encoder->attachConnection(connection, c.codec);
        for (const auto& block : program) {
            encoder->encode(*block);
        }
        ASSERT_TRUE(waitUntil([&] { return listener.lastReceived().size() > 20000; }));
        encoder->detachConnection();
        const QString file = home.file(mp3 ? QStringLiteral("loud.mp3") : QStringLiteral("loud.aac"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(listener.lastReceived());
        out.close();
        const double decodedPeak = truePeakDBTP(file);
        EXPECT_LE(decodedPeak, StreamEncoderCeiling::kDecodedCeilingDBTP);
        EXPECT_GT(decodedPeak, StreamEncoderCeiling::kDecodedCeilingDBTP - 6.0) << "the stream stays loud";
    }
}

TEST_F(BroadcastEncoderStateTest, KilledLameIsReportedOnceWithTheDefaultText)
{
    ASSERT_EQ(encoder->startEncoder(BroadcastCodec::mp3, 128), std::nullopt);
    auto connection = connectToPeer();
    encoder->attachConnection(connection, BroadcastCodec::mp3);
    feed(1.0);
    ASSERT_TRUE(waitUntil([&] { return !peer.lastReceived().isEmpty(); }));

    ::kill(pid_t(encoder->lameProcessId()), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    // Writes to the dead encoder fail with an error; the process lives on and says nothing more.
    feed(1.0);
    settle();
    EXPECT_EQ(failures, QStringList{BroadcastEncoderState::kLameStoppedMessage})
        << "not one of lame's start-up lines, and once";
}

TEST_F(BroadcastEncoderStateTest, StoppedEncoderOfAnEndedStreamReportsNothing)
{
    struct Case {
        const char* name;
        std::function<void(BroadcastEncoderState&, qint64 pid)> end;
    };
    const Case cases[] = {
        {"detach", [](BroadcastEncoderState& state, qint64) { state.detachConnection(); }},
        {"new start", [](BroadcastEncoderState& state, qint64) { state.startEncoder(BroadcastCodec::mp3, 128); }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(encoder->startEncoder(BroadcastCodec::mp3, 128), std::nullopt);
        auto connection = connectToPeer();
        encoder->attachConnection(connection, BroadcastCodec::mp3);
        feed(0.5);
        const qint64 pid = encoder->lameProcessId();
        c.end(*encoder, pid);
        ::kill(pid_t(pid), SIGKILL);
        feed(0.5);
        settle();
        EXPECT_TRUE(failures.isEmpty()) << c.name << ": " << failures.join(", ").toStdString();
        encoder->detachConnection();
        failures.clear();
    }
}

TEST_F(BroadcastEncoderStateTest, Mp3WithoutEncoderFails)
{
    encoder->setExecutableLocator([] { return std::nullopt; });
    const std::optional<BroadcastError> error = encoder->startEncoder(BroadcastCodec::mp3, 128);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, (BroadcastError{-3002, BroadcastEncoderState::kMp3UnavailableMessage}));
    EXPECT_EQ(encoder->lameProcessId(), -1);
}

TEST_F(BroadcastEncoderStateTest, NothingIsSentOutsideAStreamOrBeyondTheByteBudget)
{
    ASSERT_EQ(encoder->startEncoder(BroadcastCodec::aac, 128), std::nullopt);
    auto connection = connectToPeer();
    feed(1.0); // prepared, not attached
    encoder->attachConnection(connection, BroadcastCodec::aac);
    encoder->detachConnection();
    feed(1.0); // detached
    EXPECT_FALSE(flag.isActive());
    settle();
    EXPECT_EQ(connection->bytesWritten(), 0);

    encoder->attachConnection(connection, BroadcastCodec::aac);
    BroadcastByteBackpressureCounter& budget = encoder->networkBackpressure();
    ASSERT_TRUE(budget.tryReserve(BroadcastByteBackpressureCounter::kMaxPendingBytes));
    feed(1.0);
    settle();
    EXPECT_EQ(connection->bytesWritten(), 0) << "with 512 KiB in flight every packet is dropped";

    // Sends of an older stream complete after a new attach: they release nothing of the new one.
    budget.reset();
    feed(1.0);
    encoder->attachConnection(connection, BroadcastCodec::aac);
    ASSERT_TRUE(budget.tryReserve(1000));
    ASSERT_TRUE(waitUntil([&] { return connection->bytesWaiting() == 0 && connection->bytesWritten() > 0; }));
    settle();
    EXPECT_EQ(budget.pendingBytes(), 1000);
}

TEST_F(BroadcastEncoderStateTest, StalledLameHoldsTheEncodeQueueAndTheTapSkipsIt)
{
    ProgramMixFanOut fanOut;
    encoder = BroadcastEncoderState::make(fanOut.streamLive());
    encoder->setExecutableLocator([] { return std::optional<QString>(QString(kLame)); });
    fanOut.setEncodeJob([this](const PcmBuffer& buffer) { encoder->encode(buffer); });
    ASSERT_EQ(encoder->startEncoder(BroadcastCodec::mp3, 128), std::nullopt);
    auto connection = connectToPeer();
    encoder->attachConnection(connection, BroadcastCodec::mp3);
    const pid_t lame = pid_t(encoder->lameProcessId());
    ::kill(lame, SIGSTOP);

    // Ten seconds of the mix arrive while the encoder is held.
    const int blocks = int(10.0 * 44100.0 / kBlockFrames);
    int mostPending = 0;
    for (int block = 0; block < blocks; ++block) {
        std::unique_ptr<PcmBuffer> tapped = fanOut.emptyBlock(kBlockFrames);
        std::fill_n(tapped->floatChannelData()[0], kBlockFrames, 0.25f);
        std::fill_n(tapped->floatChannelData()[1], kBlockFrames, 0.25f);
        fanOut.deliver(std::move(tapped));
        mostPending = std::max(mostPending, fanOut.encodeBackpressure().pending());
        QThread::msleep(1);
    }
    // The waiting jobs hold the only copies of the mix, so memory stays at the bound's blocks; the
    // blocks beyond it are counted as the stream's loss.
    EXPECT_EQ(mostPending, BroadcastBackpressureCounter::kMaxPending);
    EXPECT_GT(fanOut.blocksDropped(), blocks - BroadcastBackpressureCounter::kMaxPending - 13)
        << "the tap skips the encoder beyond the bound of waiting jobs";
    EXPECT_EQ(fanOut.encoderSkippedFrames(), fanOut.blocksDropped() * kBlockFrames);

    ::kill(lame, SIGCONT);
    fanOut.waitUntilIdle();
    EXPECT_EQ(fanOut.encodeBackpressure().pending(), 0);
    EXPECT_TRUE(waitUntil([&] { return !peer.lastReceived().isEmpty(); }));
    encoder->detachConnection();
}

} // namespace
} // namespace kestovane::test
