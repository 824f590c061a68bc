/*
 * Encodes stereo float audio to AAC through FFmpeg. make() opens the encoder and prepares one
 * frame, one packet and a FIFO, which encode() and drainPackets() then reuse for the whole stream.
 * Input passes through the FIFO into the frame, and finished packets go straight to the caller's
 * handler within the same call.
 */
#include "platform/audio/AacStreamEncoder.h"

#include "platform/audio/FfmpegHandles.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>

namespace kestovane {

namespace {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

} // namespace

struct AacStreamEncoder::Codec {
    ffmpeg::CodecContextPtr context;
    ffmpeg::FramePtr frame;
    ffmpeg::PacketPtr packet;
    ffmpeg::AudioFifoPtr fifo;
};

std::unique_ptr<AacStreamEncoder> AacStreamEncoder::make(int bitsPerSecond, QString* error)
{
    // The encoder prints its statistics when it closes; failures come back as values here, so only
    // errors are printed. An application that chose its own level keeps it.
    static std::once_flag quiet;
    // The log level belongs to the whole process, so it is touched once. Info is FFmpeg's default
    // level and is taken to mean that nobody chose another.
    std::call_once(quiet, [] {
        if (av_log_get_level() == AV_LOG_INFO) {
            av_log_set_level(AV_LOG_ERROR);
        }
    });
    auto fail = [error](const QString& text) {
        if (error) {
            *error = text;
        }
        return std::unique_ptr<AacStreamEncoder>();
    };
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac) {
        return fail(QStringLiteral("the AAC encoder is not available"));
    }
    auto codec = std::make_unique<Codec>();
    codec->context.reset(avcodec_alloc_context3(aac));
    if (!codec->context) {
        return fail(QStringLiteral("out of memory"));
    }
    AVCodecContext* context = codec->context.get();
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = kSampleRate;
    av_channel_layout_default(&context->ch_layout, kChannels);
    context->bit_rate = bitsPerSecond;
    context->profile = FF_PROFILE_AAC_LOW;
    context->time_base = AVRational{1, kSampleRate};
    if (const int status = avcodec_open2(context, aac, nullptr); status < 0) {
        return fail(ffmpeg::errorText(status));
    }
    codec->frame.reset(av_frame_alloc());
    codec->packet.reset(av_packet_alloc());
    // The encoder sets frame_size when it opens, so this has to follow avcodec_open2(). Four
    // frames, 4,096 samples per channel, is only the starting size: the FIFO grows when a longer
    // input is written.
    codec->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, context->frame_size * 4));
    if (!codec->frame || !codec->packet || !codec->fifo) {
        return fail(QStringLiteral("out of memory"));
    }
    AVFrame* frame = codec->frame.get();
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kSampleRate;
    frame->nb_samples = context->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    // The format, sample count and channel layout must be set before this call, which sizes the
    // planes from them.
    if (const int status = av_frame_get_buffer(frame, 0); status < 0) {
        return fail(ffmpeg::errorText(status));
    }
    return std::unique_ptr<AacStreamEncoder>(new AacStreamEncoder(std::move(codec)));
}

AacStreamEncoder::AacStreamEncoder(std::unique_ptr<Codec> codec)
    : m_codec(std::move(codec))
{
}

// Defined here because Codec is an incomplete type in the header.
AacStreamEncoder::~AacStreamEncoder() = default;

int AacStreamEncoder::sampleRate() const
{
    return m_codec->context->sample_rate;
}

int AacStreamEncoder::channelCount() const
{
    return m_codec->context->ch_layout.nb_channels;
}

// Read back from the opened context, so a rate that the encoder adjusted on opening is reported as
// adjusted.
int AacStreamEncoder::bitsPerSecond() const
{
    return int(m_codec->context->bit_rate);
}

// Expects two readable planes. With an empty FIFO, 1,500 frames yield one encoder frame and leave
// 476; another 1,500 make 1,976, which yields one more and leaves 952. A count of zero or less
// succeeds without reading the planes.
std::optional<QString> AacStreamEncoder::encode(const float* const* planes, int frames, const PacketHandler& onPacket)
{
    if (frames <= 0) {
        return std::nullopt;
    }
    void* input[kChannels] = {const_cast<float*>(planes[0]), const_cast<float*>(planes[1])};
    if (av_audio_fifo_write(m_codec->fifo.get(), input, frames) < frames) {
        return QStringLiteral("Audio encode failed");
    }
    AVCodecContext* context = m_codec->context.get();
    AVFrame* frame = m_codec->frame.get();
    while (av_audio_fifo_size(m_codec->fifo.get()) >= context->frame_size) {
        // The encoder may still hold a reference to the samples sent last; this gives the frame a
        // buffer of its own before they are overwritten.
        if (const int status = av_frame_make_writable(frame); status < 0) {
            return ffmpeg::errorText(status);
        }
        av_audio_fifo_read(m_codec->fifo.get(), reinterpret_cast<void**>(frame->data), context->frame_size);
        if (const int status = avcodec_send_frame(context, frame); status < 0) {
            return ffmpeg::errorText(status);
        }
        // Packets are drained after each frame, because an encoder with unread output can refuse
        // the next one.
        if (std::optional<QString> failure = drainPackets(onPacket)) {
            return failure;
        }
    }
    return std::nullopt;
}

std::optional<QString> AacStreamEncoder::drainPackets(const PacketHandler& onPacket)
{
    AVPacket* packet = m_codec->packet.get();
    for (;;) {
        const int status = avcodec_receive_packet(m_codec->context.get(), packet);
        // Needing more input is the normal way out, and a frame that produced no packet yet ends
        // here too.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return std::nullopt;
        }
        if (status < 0) {
            return ffmpeg::errorText(status);
        }
        if (packet->size > 0) {
            onPacket(packet->data, packet->size);
        }
        // Releases the packet's data, so a handler that needs the bytes later must copy them.
        av_packet_unref(packet);
    }
}

} // namespace kestovane
