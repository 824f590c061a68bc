// Decoding a 4-minute 44.1 kHz stereo file through AudioDecoder, in the chunks a player reads,
// against a plain libavformat/libavcodec loop over the same file in the same run.
// Goal: ratio_decoder_vs_libavcodec (ours / plain loop) at most 1.2.

#include "BenchSupport.h"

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

using namespace kestovane;
using bench::decodeWithLibavcodec;
using bench::secondsOf;

using kestovane::AudioDecodeStatus;
using kestovane::AudioDecoder;

constexpr int kDecodedSeconds = 240;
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
        bench::writeWithFfmpeg(bench::programSignal(kDecodedSeconds), codec, path(extension));
    }

    QTemporaryDir m_dir;
};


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
    if (frames != std::int64_t(kDecodedSeconds) * 44100) {
        state.SkipWithError("the decoder did not deliver the whole file");
        return;
    }
    const double iterations = double(state.iterations());
    state.counters["ours_ms"] = 1000.0 * ours / iterations;
    state.counters["libavcodec_ms"] = 1000.0 * reference / iterations;
    state.counters["ratio_decoder_vs_libavcodec"] = ours / reference;
    state.counters["realtime_x"] = kDecodedSeconds / (ours / iterations);
}

BENCHMARK_CAPTURE(BM_AudioDecoderVersusLibavcodec, mp3, "mp3")->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AudioDecoderVersusLibavcodec, aac, "m4a")->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

} // namespace
