// The stream encoders against their bare references, measured in the same run.
//
// ratio_aac_vs_libavcodec: 10 minutes of program audio through BroadcastEncoderState::encode in
// 2,048-frame blocks (FIFO, encoder, ADTS headers, sends to a local peer that discards), against a
// bare libavcodec loop encoding the same PCM in 1,024-frame frames. Goal: ≤ 1.15.
//
// ratio_mp3_vs_lame_file: the same audio through the pipe to `lame` (16-bit conversion and writes
// that wait while the pipe is full), against `lame` encoding the same raw PCM from a file with the
// same arguments. Goal: ≤ 1.15. Also lame_realtime_q0_320: `lame`'s speed at -q 0 and 320 kbit/s
// as a multiple of real time.
//
// Each side runs three times, turn about; the figure is the median over the median, and beside it
// (_min) the shortest over the shortest.

#include "BenchSupport.h"

#include "platform/audio/PcmBuffer.h"
#include "streaming/BroadcastEncoderState.h"
#include "streaming/BroadcastRealtimeFlag.h"
#include "streaming/SourceConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace kestovane;

constexpr int kEncoderSeconds = 600;
constexpr int kEncoderRuns = 3;
// Two of the 1,024-sample frames AAC encodes, so a full block feeds the encoder a whole number of
// frames.
constexpr int kEncoderBlockFrames = 2048;

// A TCP peer that reads and throws away everything, on a thread of its own.
class DiscardingPeer {
public:
    // Opens the listener and learns its port before the thread starts, so port() is valid as soon
    // as the object exists and a client can connect at once.
    DiscardingPeer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which lets the kernel pick a free one;
        // getsockname then reads back which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            char buffer[65536];
            // Clients are served one after another: the next connection is read only once the
            // previous one has closed. A failed accept ends the thread, and that is how the
            // destructor gets it out of a blocking wait.
            while (!m_stopping) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                // Reading on keeps the socket buffers from filling, so the sender is not held up
                // by its peer. The loop ends when the client closes (0) or the read fails
                // (negative).
                while (::read(client, buffer, sizeof buffer) > 0) {
                }
                ::close(client);
            }
        });
    }
    ~DiscardingPeer()
    {
        // The flag is set before the shutdown that wakes a blocked accept. A thread still reading
        // from a client sees neither, so connections have to be closed before the peer is
        // destroyed or the join waits for them.
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// The s16 file lies inside the temporary folder, which is deleted with this struct, so the struct
// must outlive each lame run that reads the path.
struct ProgramAudio {
    QTemporaryDir folder;
    QString s16Path;
    std::vector<std::unique_ptr<PcmBuffer>> blocks;
};

// Built on the first call and kept until the program exits, so both benchmarks and both sides of
// each ratio work from one signal: as planar blocks in memory and as a raw 16-bit file.
const ProgramAudio& programAudio()
{
    static ProgramAudio audio = [] {
        ProgramAudio made;
        const QString f32Path = made.folder.filePath(QStringLiteral("program.f32"));
        made.s16Path = made.folder.filePath(QStringLiteral("program.s16"));
        bench::writeWithFfmpeg(bench::programSignal(kEncoderSeconds), {QStringLiteral("-f"), QStringLiteral("f32le")}, f32Path);
        bench::writeWithFfmpeg(bench::programSignal(kEncoderSeconds), {QStringLiteral("-f"), QStringLiteral("s16le")}, made.s16Path);
        QFile file(f32Path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        const auto* samples = reinterpret_cast<const float*>(bytes.constData());
        // A stereo frame is two 4-byte floats, 8 bytes.
        const qsizetype frames = bytes.size() / 8;
        for (qsizetype first = 0; first < frames; first += kEncoderBlockFrames) {
            // The last block may be short: 5,000 frames would give blocks of 2,048, 2,048 and 904.
            const int length = int(std::min<qsizetype>(kEncoderBlockFrames, frames - first));
            auto block = PcmBuffer::make(PcmFormat::mix(), length);
            for (int k = 0; k < length; ++k) {
                // Splits the interleaved file into one array per channel: frame 2,048, the first
                // of the second block, comes from floats 4,096 and 4,097.
                block->floatChannelData()[0][k] = samples[2 * (first + k)];
                block->floatChannelData()[1][k] = samples[2 * (first + k) + 1];
            }
            block->setFrameLength(length);
            made.blocks.push_back(std::move(block));
        }
        return made;
    }();
    return audio;
}

// Turns the event loop until the connection's first callback reports it ready. Callers do this
// before starting the clock, so connecting is not part of a measured time.
std::shared_ptr<SourceConnection> connectTo(const DiscardingPeer& peer)
{
    bool ready = false;
    auto connection = SourceConnection::make(QStringLiteral("127.0.0.1"), peer.port(), {[&ready] { ready = true; }, {}, {}, {}});
    connection->start();
    while (!ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return connection;
}

// Each run gets a new encoder and connection. Only the encode calls are timed; starting the
// encoder, connecting and detaching lie outside the span.
double encoderStateRun(BroadcastCodec codec, const DiscardingPeer& peer)
{
    BroadcastRealtimeFlag flag;
    auto encoder = BroadcastEncoderState::make(flag);
    // The same binary that lameFileRun starts, so the MP3 ratio compares two uses of one encoder.
    encoder->setExecutableLocator([] { return std::optional<QString>(QStringLiteral("/usr/bin/lame")); });
    // The bit rate has to match the reference runs: 128000 in bareLibavcodecRun and 128 in
    // lameFileRun.
    encoder->startEncoder(codec, 128);
    auto connection = connectTo(peer);
    encoder->attachConnection(connection, codec);
    const double seconds = bench::secondsOf([&] {
        for (const auto& block : programAudio().blocks) {
            encoder->encode(*block);
        }
    });
    encoder->detachConnection();
    return seconds;
}

double bareLibavcodecRun()
{
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    AVCodecContext* context = avcodec_alloc_context3(aac);
    // Planar float, the layout of the PcmBuffer channels, so the reference needs plain copies and
    // no conversion.
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = 44100;
    av_channel_layout_default(&context->ch_layout, 2);
    context->bit_rate = 128000;
    avcodec_open2(context, aac, nullptr);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = 44100;
    // The encoder sets frame_size when it is opened, so this must follow avcodec_open2. Format,
    // sample count and channel layout must all be set before av_frame_get_buffer, which sizes the
    // planes from them.
    frame->nb_samples = context->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    // The same PCM, already in whole frames.
    std::vector<float> left;
    std::vector<float> right;
    // Joined before the clock starts, so the reference is not charged for regrouping blocks into
    // encoder frames.
    for (const auto& block : programAudio().blocks) {
        left.insert(left.end(), block->floatChannelData()[0], block->floatChannelData()[0] + block->frameLength());
        right.insert(right.end(), block->floatChannelData()[1], block->floatChannelData()[1] + block->frameLength());
    }
    const double seconds = bench::secondsOf([&] {
        // Only whole frames are encoded: with a frame size of 1,024, 5,000 samples would give four
        // frames and leave 904 out.
        for (std::size_t first = 0; first + std::size_t(context->frame_size) <= left.size(); first += context->frame_size) {
            // The encoder may still hold a reference to the buffer of the previous send; this
            // gives the frame a buffer of its own before it is overwritten.
            av_frame_make_writable(frame);
            std::copy_n(left.data() + first, context->frame_size, reinterpret_cast<float*>(frame->data[0]));
            std::copy_n(right.data() + first, context->frame_size, reinterpret_cast<float*>(frame->data[1]));
            avcodec_send_frame(context, frame);
            // One frame in does not mean one packet out, since the encoder delays its output, so
            // packets are taken until it has none ready.
            while (avcodec_receive_packet(context, packet) == 0) {
                benchmark::DoNotOptimize(packet->data);
                av_packet_unref(packet);
            }
        }
    });
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return seconds;
}

// The time covers the whole life of the process, from its start to its exit.
double lameFileRun(int kbps)
{
    QStringList arguments = BroadcastEncoderState::lameArguments(kbps);
    // Input and output are replaced by position, so these two indices must follow any change to
    // the order or number of entries in lameArguments.
    arguments[14] = programAudio().s16Path;
    arguments[15] = QStringLiteral("/dev/null");
    return bench::secondsOf([&] {
        QProcess lame;
        lame.setStandardErrorFile(QProcess::nullDevice());
        lame.start(QStringLiteral("/usr/bin/lame"), arguments);
        // -1 waits without limit; the default would give up after 30 seconds and cut a slow encode
        // short.
        lame.waitForFinished(-1);
    });
}

// Neither list may be empty, because the minimum of each is dereferenced. Times of 1.1, 1.0 and
// 1.3 s against 1.0, 1.0 and 1.2 s give a ratio of 1.1 and a _min of 1.0.
void reportRatios(benchmark::State& state, const char* name, const std::vector<double>& ours, const std::vector<double>& reference)
{
    state.counters[name] = bench::median(ours) / bench::median(reference);
    state.counters[std::string(name) + "_min"]
        = *std::min_element(ours.begin(), ours.end()) / *std::min_element(reference.begin(), reference.end());
    state.counters["ours_s_median"] = bench::median(ours);
    state.counters["reference_s_median"] = bench::median(reference);
}

void BM_AacEncoderAgainstLibavcodec(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    DiscardingPeer peer;
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        // Alternating the sides lets a slow change in machine load fall on both rather than on
        // one.
        for (int run = 0; run < kEncoderRuns; ++run) {
            ours.push_back(encoderStateRun(BroadcastCodec::aac, peer));
            reference.push_back(bareLibavcodecRun());
        }
        state.SetIterationTime(bench::median(ours));
    }
    reportRatios(state, "ratio_aac_vs_libavcodec", ours, reference);
}
// One iteration already holds all the runs, so the count is fixed to keep the library from
// repeating them; the time it shows is the median set by hand.
BENCHMARK(BM_AacEncoderAgainstLibavcodec)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Mp3PipeAgainstLameFile(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    DiscardingPeer peer;
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        for (int run = 0; run < kEncoderRuns; ++run) {
            ours.push_back(encoderStateRun(BroadcastCodec::mp3, peer));
            reference.push_back(lameFileRun(128));
        }
        state.SetIterationTime(bench::median(ours));
    }
    reportRatios(state, "ratio_mp3_vs_lame_file", ours, reference);
    // Audio seconds over encoding seconds, from a single run: 600 s encoded in 12 s would read 50.
    state.counters["lame_realtime_q0_320"] = kEncoderSeconds / lameFileRun(320);
}
BENCHMARK(BM_Mp3PipeAgainstLameFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
