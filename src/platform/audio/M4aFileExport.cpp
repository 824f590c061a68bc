/*
 * Turns a decoded stereo stream into AAC packets in an MP4-family container. The source is read in
 * blocks of up to 4096 interleaved frames, split into left and right planes and queued in a FIFO,
 * from which the encoder takes chunks of its own frame size; finished packets go straight on to
 * the muxer. An export calls open() first, then write() per block, then finish() once, since only
 * finish() empties the FIFO and the encoder and completes the file. Each step returns a message on
 * failure, which ends the export and leaves the cleanup to the owning handles.
 */
#include "platform/audio/M4aFileExport.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/FfmpegHandles.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <QFile>

#include <vector>

namespace kestovane {

namespace {

constexpr int kM4aSampleRate = 44100;
constexpr int kM4aChannels = 2;
constexpr int kReadFrames = 4096;

// Frees a muxer context together with its output file. After a successful finish() the pb pointer
// is already null, so the file is closed here just when an export stops early.
struct OutputContextFreer {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
// One export: the encoder, the muxer and a FIFO that cuts the decoded runs into encoder frames.
class M4aExport {
public:
    std::optional<QString> open(const QString& destinationPath, int bitsPerSecond);
    std::optional<QString> write(const float* interleaved, int frames);
    std::optional<QString> finish();

private:
    std::optional<QString> sendFrames(bool flush);
    std::optional<QString> drainPackets();

    ffmpeg::CodecContextPtr m_codec;
    std::unique_ptr<AVFormatContext, OutputContextFreer> m_output;
    // Belongs to m_output, which frees it along with the context.
    AVStream* m_stream = nullptr;
    ffmpeg::FramePtr m_frame;
    ffmpeg::PacketPtr m_packet;
    ffmpeg::AudioFifoPtr m_fifo;
    std::vector<float> m_left;
    std::vector<float> m_right;
    // Timestamp of the next encoder frame, counted in samples because the codec's time base is
    // 1/44100.
    std::int64_t m_nextPts = 0;
};

std::optional<QString> M4aExport::open(const QString& destinationPath, int bitsPerSecond)
{
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac) {
        return QStringLiteral("the AAC encoder is not available");
    }
    AVFormatContext* output = nullptr;
    const QByteArray path = QFile::encodeName(destinationPath);
    if (const int status = avformat_alloc_output_context2(&output, nullptr, "ipod", path.constData()); status < 0) {
        return ffmpeg::errorText(status);
    }
    m_output.reset(output);
    m_codec.reset(avcodec_alloc_context3(aac));
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_codec || !m_frame || !m_packet) {
        return QStringLiteral("out of memory");
    }
    AVCodecContext* codec = m_codec.get();
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = kM4aSampleRate;
    av_channel_layout_default(&codec->ch_layout, kM4aChannels);
    codec->bit_rate = bitsPerSecond;
    codec->profile = FF_PROFILE_AAC_LOW;
    codec->time_base = AVRational{1, kM4aSampleRate};
    // Such containers keep the codec's setup data in their own header instead of in the stream.
    // The encoder has to know this before avcodec_open2().
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int status = avcodec_open2(codec, aac, nullptr); status < 0) {
        return ffmpeg::errorText(status);
    }
    m_stream = avformat_new_stream(output, nullptr);
    if (!m_stream) {
        return QStringLiteral("out of memory");
    }
    m_stream->time_base = codec->time_base;
    // Has to follow avcodec_open2(), which fills in the setup data that the container header
    // needs.
    if (const int status = avcodec_parameters_from_context(m_stream->codecpar, codec); status < 0) {
        return ffmpeg::errorText(status);
    }
    if (const int status = avio_open(&output->pb, path.constData(), AVIO_FLAG_WRITE); status < 0) {
        return ffmpeg::errorText(status);
    }
    if (const int status = avformat_write_header(output, nullptr); status < 0) {
        return ffmpeg::errorText(status);
    }
    // The codec's frame size is known only once it is open. Four encoder frames are just a
    // starting size, as the FIFO grows when a write needs more.
    m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kM4aChannels, codec->frame_size * 4));
    AVFrame* frame = m_frame.get();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kM4aSampleRate;
    frame->nb_samples = codec->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
    if (!m_fifo) {
        return QStringLiteral("out of memory");
    }
    // Allocates for the format, layout and full frame size set above, so a shorter last frame fits
    // in the same buffer.
    if (const int status = av_frame_get_buffer(frame, 0); status < 0) {
        return ffmpeg::errorText(status);
    }
    return std::nullopt;
}

// Splits the pairs into planes because the encoder takes planar floats: L0 R0 L1 R1 becomes L0 L1
// and R0 R1. The two vectors are members so that later blocks can reuse their memory.
std::optional<QString> M4aExport::write(const float* interleaved, int frames)
{
    m_left.resize(std::size_t(frames));
    m_right.resize(std::size_t(frames));
    for (int i = 0; i < frames; ++i) {
        m_left[std::size_t(i)] = interleaved[2 * i];
        m_right[std::size_t(i)] = interleaved[2 * i + 1];
    }
    void* planes[kM4aChannels] = {m_left.data(), m_right.data()};
    if (av_audio_fifo_write(m_fifo.get(), planes, frames) < frames) {
        return QStringLiteral("out of memory");
    }
    return sendFrames(false);
}

// Encodes whole frames and leaves the rest queued for the next write. With a frame size of 1024, a
// queue of 1500 sends one frame and keeps 476; with flush set, those 476 go out too as a short
// last frame.
std::optional<QString> M4aExport::sendFrames(bool flush)
{
    AVCodecContext* codec = m_codec.get();
    AVFrame* frame = m_frame.get();
    while (av_audio_fifo_size(m_fifo.get()) >= codec->frame_size || (flush && av_audio_fifo_size(m_fifo.get()) > 0)) {
        // The encoder may still hold a reference to the buffer sent last time. This gives the
        // frame a buffer of its own in that case, so the samples read next don't overwrite it.
        if (const int status = av_frame_make_writable(frame); status < 0) {
            return ffmpeg::errorText(status);
        }
        const int frames = std::min(av_audio_fifo_size(m_fifo.get()), codec->frame_size);
        av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(frame->data), frames);
        frame->nb_samples = frames;
        frame->pts = m_nextPts;
        m_nextPts += frames;
        if (const int status = avcodec_send_frame(codec, frame); status < 0) {
            return ffmpeg::errorText(status);
        }
        if (auto failure = drainPackets()) {
            return failure;
        }
    }
    return std::nullopt;
}

// Fetches packets until the encoder has none ready. EAGAIN means it needs more input and EOF that
// it is fully drained, so both count as success.
std::optional<QString> M4aExport::drainPackets()
{
    AVPacket* packet = m_packet.get();
    for (;;) {
        const int status = avcodec_receive_packet(m_codec.get(), packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return std::nullopt;
        }
        if (status < 0) {
            return ffmpeg::errorText(status);
        }
        // Writing the header may have given the stream another time base than the codec's, so the
        // timestamps are converted before muxing.
        av_packet_rescale_ts(packet, m_codec->time_base, m_stream->time_base);
        packet->stream_index = m_stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so it can be filled
        // again without an unref.
        if (const int written = av_interleaved_write_frame(m_output.get(), packet); written < 0) {
            return ffmpeg::errorText(written);
        }
    }
}

std::optional<QString> M4aExport::finish()
{
    if (auto failure = sendFrames(true)) {
        return failure;
    }
    // A null frame tells the encoder that no input follows, which makes it give up the packets it
    // has held back. It has to come after the FIFO is empty, as no samples are accepted from then
    // on.
    if (const int status = avcodec_send_frame(m_codec.get(), nullptr); status < 0) {
        return ffmpeg::errorText(status);
    }
    if (auto failure = drainPackets()) {
        return failure;
    }
    if (const int status = av_write_trailer(m_output.get()); status < 0) {
        return ffmpeg::errorText(status);
    }
    // Closing writes out what is still buffered, so a write error may first show up here.
    if (const int status = avio_closep(&m_output->pb); status < 0) {
        return ffmpeg::errorText(status);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> exportM4aFile(const QString& sourcePath, const QString& destinationPath, int bitsPerSecond)
{
    AudioDecoder decoder;
    // Opened before the exporter, so a source that can't be decoded leaves an existing destination
    // untouched.
    if (decoder.open(sourcePath, kM4aSampleRate) != AudioDecodeStatus::ok) {
        return decoder.lastMessage();
    }
    M4aExport exporter;
    if (auto failure = exporter.open(destinationPath, bitsPerSecond)) {
        return failure;
    }
    std::vector<float> block(std::size_t(kReadFrames) * 2);
    for (;;) {
        const AudioReadResult read = decoder.readInto(block.data(), kReadFrames);
        if (read.frames > 0) {
            if (auto failure = exporter.write(block.data(), int(read.frames))) {
                return failure;
            }
        }
        if (read.status != AudioDecodeStatus::ok) {
            return read.message;
        }
        // A successful read of zero frames also counts as the end; otherwise the loop could spin
        // without progress.
        if (read.endOfStream || read.frames == 0) {
            break;
        }
    }
    return exporter.finish();
}

} // namespace kestovane
