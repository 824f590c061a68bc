// Decoding a 4-minute 44.1 kHz stereo file through AudioDecoder, in the chunks a player reads,
// against a plain libavformat/libavcodec loop over the same file in the same run.
// Goal: ratio_decoder_vs_libavcodec (ours / plain loop) at most 1.2.

#include "platform/audio/AudioDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using kestovane::AudioDecodeStatus;
using kestovane::AudioDecoder;

constexpr int kSeconds = 240;
constexpr std::int64_t kChunkFrames = 4096;

// The fixture files, written once per run with the ffmpeg program.
class BenchFiles {
public:
    static const BenchFiles& shared()
    {
        static const BenchFiles files;
        return files;
    }
    QString path(const char* extension) const { return m_dir.filePath(QStringLiteral("program.%1").arg(extension)); }

private:
    BenchFiles()
    {
        write("mp3", {"-c:a", "libmp3lame", "-b:a", "192k"});
        write("m4a", {"-c:a", "aac", "-b:a", "192k"});
    }

    void write(const char* extension, const QStringList& codec) const
    {
        // Two moving tones and a little noise per side: audio with content in every band.
        const QString source = QStringLiteral(
            "aevalsrc=exprs='0.3*sin(2*PI*(220+30*sin(t))*t)+0.1*sin(2*PI*3100*t)+0.05*(random(0)-0.5)"
            "|0.3*sin(2*PI*(330+20*sin(0.7*t))*t)+0.1*sin(2*PI*5200*t)+0.05*(random(1)-0.5)':s=44100:d=%1")
                                   .arg(kSeconds);
        QProcess ffmpeg;
        ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source} + codec
                + QStringList{path(extension)});
        if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg could not write the %s benchmark file\n", extension);
        }
    }

    QTemporaryDir m_dir;
};

// The reference: every audio frame of the file decoded by libavcodec, nothing else.
std::int64_t decodeWithLibavcodec(const QString& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.toLocal8Bit().constData(), nullptr, nullptr) < 0) {
        return -1;
    }
    avformat_find_stream_info(format, nullptr);
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodec* decoder = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    codec->pkt_timebase = format->streams[stream]->time_base;
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::int64_t frames = 0;
    const auto receiveAll = [&] {
        while (avcodec_receive_frame(codec, frame) >= 0) {
            frames += frame->nb_samples;
            benchmark::DoNotOptimize(frame->extended_data[0][0]);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            avcodec_send_packet(codec, packet);
            receiveAll();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    receiveAll();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return frames;
}

// Ours: open, then chunked reads into one buffer until the end, as a player's worker does.
std::int64_t decodeWithAudioDecoder(const QString& path, std::vector<float>& buffer)
{
    AudioDecoder decoder;
    if (decoder.open(path) != AudioDecodeStatus::ok) {
        return -1;
    }
    std::int64_t frames = 0;
    for (;;) {
        const kestovane::AudioReadResult read = decoder.readInto(buffer.data(), kChunkFrames);
        frames += read.frames;
        benchmark::DoNotOptimize(buffer.data());
        if (read.endOfStream || read.status != AudioDecodeStatus::ok) {
            return frames;
        }
    }
}

double secondsOf(const auto& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AudioDecoderVersusLibavcodec(benchmark::State& state, const char* extension)
{
    const QString path = BenchFiles::shared().path(extension);
    std::vector<float> buffer(2 * kChunkFrames);
    double ours = 0.0;
    double reference = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Alternating the two keeps drift in machine speed out of the ratio.
        reference += secondsOf([&] { benchmark::DoNotOptimize(decodeWithLibavcodec(path)); });
        double iteration = secondsOf([&] { frames = decodeWithAudioDecoder(path, buffer); });
        ours += iteration;
        state.SetIterationTime(iteration);
    }
    if (frames != std::int64_t(kSeconds) * 44100) {
        state.SkipWithError("the decoder did not deliver the whole file");
        return;
    }
    const double iterations = double(state.iterations());
    state.counters["ours_ms"] = 1000.0 * ours / iterations;
    state.counters["libavcodec_ms"] = 1000.0 * reference / iterations;
    state.counters["ratio_decoder_vs_libavcodec"] = ours / reference;
    state.counters["realtime_x"] = kSeconds / (ours / iterations);
}

BENCHMARK_CAPTURE(BM_AudioDecoderVersusLibavcodec, mp3, "mp3")->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AudioDecoderVersusLibavcodec, aac, "m4a")->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace
