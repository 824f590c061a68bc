// Audio analysis of a 4-minute 44.1 kHz stereo MP3 against decoding the same file with a plain
// libavformat/libavcodec loop in the same run.
// Goals: ratio_analysis_vs_decode (whole-file magnitude samples plus their scan) at most 1.3;
// ratio_scan_vs_decode (the windowed silence scan) at most 0.35: its two windows are 69 s of the
// 240 s, about 0.29 of the file.

#include "analysis/MagnitudeReader.h"
#include "analysis/SilenceScanner.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSeconds = 240;

// The program file, written once per run with the ffmpeg program.
class AnalysisBenchFile {
public:
    static const AnalysisBenchFile& shared()
    {
        static const AnalysisBenchFile file;
        return file;
    }
    QString path() const { return m_dir.filePath(QStringLiteral("program.mp3")); }
    QUrl url() const { return QUrl::fromLocalFile(path()); }

private:
    AnalysisBenchFile()
    {
        // Two moving tones and a little noise per side: audio with content in every band.
        const QString source = QStringLiteral(
            "aevalsrc=exprs='0.3*sin(2*PI*(220+30*sin(t))*t)+0.1*sin(2*PI*3100*t)+0.05*(random(0)-0.5)"
            "|0.3*sin(2*PI*(330+20*sin(0.7*t))*t)+0.1*sin(2*PI*5200*t)+0.05*(random(1)-0.5)':s=44100:d=%1")
                                   .arg(kSeconds);
        QProcess ffmpeg;
        ffmpeg.start(QStandardPaths::findExecutable("ffmpeg"),
            QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i", source, "-c:a",
                "libmp3lame", "-b:a", "192k", path()});
        if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg could not write the analysis benchmark file\n");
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

double secondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `ours` against the reference decode, alternating the two so that drift in machine speed
// stays out of the ratio, and reports the ratio under `ratioName`. `ours` says whether it worked.
void compareWithDecode(benchmark::State& state, const char* ratioName, const std::function<bool()>& ours)
{
    const QString path = AnalysisBenchFile::shared().path();
    double oursTotal = 0.0;
    double referenceTotal = 0.0;
    bool worked = true;
    for (auto _ : state) {
        referenceTotal += secondsOf([&] { benchmark::DoNotOptimize(decodeWithLibavcodec(path)); });
        const double iteration = secondsOf([&] { worked = ours() && worked; });
        oursTotal += iteration;
        state.SetIterationTime(iteration);
    }
    if (!worked) {
        state.SkipWithError("the analysis gave no result");
        return;
    }
    const double iterations = double(state.iterations());
    state.counters["ours_ms"] = 1000.0 * oursTotal / iterations;
    state.counters["decode_ms"] = 1000.0 * referenceTotal / iterations;
    state.counters[ratioName] = oursTotal / referenceTotal;
}

void BM_AnalysisVersusDecode(benchmark::State& state)
{
    const QUrl url = AnalysisBenchFile::shared().url();
    compareWithDecode(state, "ratio_analysis_vs_decode", [&] {
        const std::optional<kestovane::MagnitudeSamples> whole = kestovane::readMagnitudeSamples(url);
        if (!whole) {
            return false;
        }
        const kestovane::SilenceScanResult scan = kestovane::scanAnalysisWaveform(whole->samples, whole->duration);
        benchmark::DoNotOptimize(scan.audioEndSeconds);
        return scan.transitionProfile.has_value();
    });
}

void BM_ScanVersusDecode(benchmark::State& state)
{
    const QUrl url = AnalysisBenchFile::shared().url();
    compareWithDecode(state, "ratio_scan_vs_decode", [&] {
        const std::optional<kestovane::SilenceScanResult> scan = kestovane::computeSilenceScan(url);
        // The common case: both windows find audio, nothing wider is read.
        return scan && scan->confidence == 0.96;
    });
}

BENCHMARK(BM_AnalysisVersusDecode)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanVersusDecode)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace
