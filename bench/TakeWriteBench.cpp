// Cost of writing a voice take: 10 minutes of 44.1 kHz blocks through the writer's append (the
// copy into the block ring, the write queue, the take's time line and the CAF writer) against FFmpeg's caf muxer
// writing the same PCM directly, measured in one run.
// Goal: ratio_take_write_vs_caf_mux (writer time over muxer time) at most 1.3. Both write the
// same bytes through the page cache, whose pace varies with the disk and the load, so
// ratio_take_write_vs_caf_mux_cpu gives the same ratio in processor time (of every thread of the
// program, the writer's queue included).

#include "microphone/VoiceTrackRecordingBox.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/SerialQueue.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <cmath>
#include <vector>

namespace {

using namespace kestovane;

constexpr int kTakeRate = 44100;
constexpr int kTakeBlockFrames = 441;
constexpr int kTakeBlocks = 10 * 60 * kTakeRate / kTakeBlockFrames;

std::unique_ptr<PcmBuffer> voiceBlock()
{
    auto buffer = PcmBuffer::make(PcmFormat::mix(), kTakeBlockFrames);
    buffer->setFrameLength(kTakeBlockFrames);
    for (int f = 0; f < kTakeBlockFrames; ++f) {
        buffer->floatChannelData()[0][f] = float(0.3 * std::sin(2 * M_PI * 220 * f / kTakeRate));
        buffer->floatChannelData()[1][f] = float(0.2 * std::sin(2 * M_PI * 330 * f / kTakeRate));
    }
    return buffer;
}

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double writeThroughTheBox(const QString& path, const PcmBuffer& block)
{
    VoiceTrackRecordingBox box;
    const auto start = std::chrono::steady_clock::now();
    if (box.beginRecording(path)) {
        return 0;
    }
    for (int b = 0; b < kTakeBlocks; ++b) {
        box.append(block, CaptureMicrophone::main, 1.0 + double(b) * kTakeBlockFrames / kTakeRate);
        if (b % 200 == 199) {
            // A capture worker that found these blocks waiting hands them on, and the queue stays
            // as short as capture would keep it.
            box.sendQueued();
            box.writeQueue().waitUntilIdle();
        }
    }
    box.finishRecording({});
    box.writeQueue().waitUntilIdle();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double writeWithTheMuxer(const QString& path, const PcmBuffer& block)
{
    const auto start = std::chrono::steady_clock::now();
    AVFormatContext* context = nullptr;
    const QByteArray name = path.toUtf8();
    if (avformat_alloc_output_context2(&context, nullptr, "caf", name.constData()) < 0) {
        return 0;
    }
    AVStream* stream = avformat_new_stream(context, nullptr);
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_F32LE;
    stream->codecpar->sample_rate = kTakeRate;
    av_channel_layout_default(&stream->codecpar->ch_layout, 2);
    stream->codecpar->block_align = 8;
    stream->codecpar->bits_per_coded_sample = 32;
    avio_open(&context->pb, name.constData(), AVIO_FLAG_WRITE);
    avformat_write_header(context, nullptr);
    AVPacket* packet = av_packet_alloc();
    for (int b = 0; b < kTakeBlocks; ++b) {
        av_new_packet(packet, kTakeBlockFrames * 8);
        auto* out = reinterpret_cast<float*>(packet->data);
        for (int f = 0; f < kTakeBlockFrames; ++f) {
            out[2 * f] = block.floatChannelData()[0][f];
            out[2 * f + 1] = block.floatChannelData()[1][f];
        }
        packet->pts = packet->dts = std::int64_t(b) * kTakeBlockFrames;
        packet->duration = kTakeBlockFrames;
        av_write_frame(context, packet);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_write_trailer(context);
    avio_closep(&context->pb);
    avformat_free_context(context);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TakeWriteAgainstCafMux(benchmark::State& state)
{
    QTemporaryDir folder;
    const auto block = voiceBlock();
    double box = 0;
    double muxer = 0;
    double boxProcessor = 0;
    double muxerProcessor = 0;
    for (auto _ : state) {
        double processorStart = processorSeconds();
        const double boxSeconds = writeThroughTheBox(folder.filePath(QStringLiteral("take.caf")), *block);
        boxProcessor += processorSeconds() - processorStart;
        box += boxSeconds;
        processorStart = processorSeconds();
        muxer += writeWithTheMuxer(folder.filePath(QStringLiteral("reference.caf")), *block);
        muxerProcessor += processorSeconds() - processorStart;
        state.SetIterationTime(boxSeconds);
    }
    state.counters["ratio_take_write_vs_caf_mux"] = muxer > 0 ? box / muxer : 0.0;
    state.counters["ratio_take_write_vs_caf_mux_cpu"] = muxerProcessor > 0 ? boxProcessor / muxerProcessor : 0.0;
    state.counters["take_ms_per_audio_minute"] = 1000.0 * box / double(state.iterations()) / 10.0;
}
BENCHMARK(BM_TakeWriteAgainstCafMux)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
