/*
 * Sets up FFmpeg's caf muxer for one stream of float PCM and feeds it packets that borrow the
 * caller's samples. open() makes the context, whose presence is what counts as being open; both
 * write methods end in sendPacket(), and close() writes the trailer before the context goes.
 * Planar audio is interleaved first, while interleaved audio goes on without that copy. Failures
 * pass through fail(), which keeps the text for errorText().
 */
#include "platform/audio/CafWriter.h"

#include "platform/audio/FfmpegHandles.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/audio/StereoInterleave.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <QFileInfo>

#include <algorithm>


namespace kestovane {

namespace {

constexpr int kCafBytesPerFrame = CafWriter::kChannels * int(sizeof(float));

} // namespace

CafWriter::CafWriter() = default;

CafWriter::~CafWriter()
{
    // A failure to finish the file is lost here; a caller that needs to know calls close() itself.
    if (isOpen()) {
        close();
    }
    // The packet outlives each file: it is made by the first open(), used again by later ones and
    // freed only here.
    av_packet_free(&m_packet);
}

// Returns false in every case, so that callers can return its result directly. A code of 0 means
// that FFmpeg gave no reason, and the text then stands alone.
bool CafWriter::fail(const QString& what, int code)
{
    if (code == AVERROR(ENOSPC) || code == AVERROR(EDQUOT) || code == AVERROR(EFBIG)) {
        m_errorText = kDiskFullText;
    } else {
        m_errorText = code < 0 ? QStringLiteral("%1 (%2)").arg(what, ffmpeg::errorText(code)) : what;
    }
    return false;
}

void CafWriter::release()
{
    if (!m_context) {
        return;
    }
    // Freeing the context does not close the file behind it, so the file is closed first.
    if (m_context->pb) {
        avio_closep(&m_context->pb);
    }
    avformat_free_context(m_context);
    m_context = nullptr;
}

bool CafWriter::open(const QString& path, Writes writes)
{
    // A file still open is finished before its place is taken; an error from that is wiped by the
    // clear below.
    if (isOpen()) {
        close();
    }
    m_errorText.clear();
    m_framesWritten = 0;
    m_path = path;
    if (!m_packet) {
        m_packet = av_packet_alloc();
    }
    const QByteArray fileName = QFileInfo(path).absoluteFilePath().toUtf8();
    int result = avformat_alloc_output_context2(&m_context, nullptr, "caf", fileName.constData());
    if (result < 0 || !m_context || !m_packet) {
        m_context = nullptr;
        return fail(QStringLiteral("The CAF writer could not be made"), result);
    }
    AVStream* stream = avformat_new_stream(m_context, nullptr);
    if (!stream) {
        release();
        return fail(QStringLiteral("The CAF writer could not be made"), AVERROR(ENOMEM));
    }
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_AUDIO;
    parameters->codec_id = AV_CODEC_ID_PCM_F32LE;
    parameters->format = AV_SAMPLE_FMT_FLT;
    parameters->sample_rate = kSampleRate;
    av_channel_layout_default(&parameters->ch_layout, kChannels);
    parameters->bits_per_coded_sample = 32;
    parameters->block_align = kCafBytesPerFrame;
    // 44,100 frames × 8 bytes × 8 bits make 2,822,400 bits per second.
    parameters->bit_rate = std::int64_t(kSampleRate) * kCafBytesPerFrame * 8;
    // One tick is one frame, so the packet times in sendPacket() can be plain frame counts.
    stream->time_base = AVRational{1, kSampleRate};

    // Only a local file: the "file:" protocol, whatever the name holds.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = QByteArrayLiteral("file:") + fileName;
    const int flags = AVIO_FLAG_WRITE | (writes == Writes::large ? AVIO_FLAG_DIRECT : 0);
    result = avio_open2(&m_context->pb, url.constData(), flags, nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        release();
        return fail(QStringLiteral("The file could not be created"), result);
    }
    result = avformat_write_header(m_context, nullptr);
    if (result < 0) {
        release();
        return fail(QStringLiteral("The file's header could not be written"), result);
    }
    // Puts the header in the file now, so that a reader finds a valid start before any audio is
    // written.
    flush();
    return true;
}

bool CafWriter::write(const PcmBuffer& buffer)
{
    const PcmFormat& format = buffer.format();
    if (format.sampleRate != kSampleRate || format.channelCount != kChannels || format.sampleType != PcmSampleType::float32) {
        return fail(QStringLiteral("The audio is not in the file's format"), 0);
    }
    if (format.interleaved) {
        return writeInterleaved(buffer.floatChannelData()[0], buffer.frameLength());
    }
    const int frames = buffer.frameLength();
    // canSend() refuses both a closed file and an empty buffer; only the empty buffer on an open
    // file counts as success.
    if (!canSend(frames)) {
        return frames <= 0 && isOpen();
    }
    // The scratch vector is kept between calls, so blocks of a steady size allocate only once.
    m_interleaved.resize(std::size_t(frames) * kChannels);
    interleaveStereo(buffer.floatChannelData()[0], buffer.floatChannelData()[1], frames, m_interleaved.data());
    return sendPacket(m_interleaved.data(), frames);
}

bool CafWriter::writeInterleaved(const float* interleaved, int frames)
{
    if (!interleaved || !canSend(frames)) {
        return frames <= 0 && isOpen();
    }
    // A file that takes each write as it comes takes no single write beyond its packet size.
    const int largest = m_context->pb->direct && m_context->pb->max_packet_size > 0
        ? std::max(1, m_context->pb->max_packet_size / kCafBytesPerFrame)
        : frames;
    // With a packet size of 32,768 bytes, `largest` is 4,096 frames, and 10,000 frames go out as
    // 4,096, 4,096 and 1,808. If a piece fails, those before it stay written and counted.
    for (int sent = 0; sent < frames; sent += largest) {
        if (!sendPacket(interleaved + std::size_t(sent) * kChannels, std::min(largest, frames - sent))) {
            return false;
        }
    }
    return true;
}

bool CafWriter::canSend(int frames)
{
    if (!isOpen()) {
        fail(QStringLiteral("The file is not open"), 0);
        return false;
    }
    return frames > 0;
}

// The packet only points at the caller's frames: av_write_frame takes a packet it does not own
// without copying it, and the caf muxer has written the bytes to its file buffer by the time it
// returns. A copy into a packet of its own would cost an allocation and a pass over every block.
bool CafWriter::sendPacket(const float* interleaved, int frames)
{
    m_packet->data = reinterpret_cast<std::uint8_t*>(const_cast<float*>(interleaved));
    m_packet->size = frames * kCafBytesPerFrame;
    // The time stamp is the number of frames sent before this packet, so it runs on without gaps
    // across blocks of different lengths.
    m_packet->pts = m_packet->dts = m_framesWritten;
    m_packet->duration = frames;
    m_packet->stream_index = 0;
    const int result = av_write_frame(m_context, m_packet);
    av_packet_unref(m_packet); // no buffer of its own: the frames stay the caller's
    // The file's own error says why (a full disk); a later call only sees the file as broken.
    const int ioError = m_context->pb ? m_context->pb->error : 0;
    // The file's error is checked even when the muxer reports success, because a failed write to
    // the disk may show only there.
    if (result < 0 || ioError < 0) {
        return fail(QStringLiteral("The audio could not be written"), ioError < 0 ? ioError : result);
    }
    // Counted only after success, so framesWritten() leaves out a block that failed.
    m_framesWritten += frames;
    return true;
}

void CafWriter::flush()
{
    // An error met while flushing is not reported here; it stays in the file's own error field,
    // where the next sendPacket() or close() finds it.
    if (m_context && m_context->pb) {
        avio_flush(m_context->pb);
    }
}

bool CafWriter::close()
{
    if (!isOpen()) {
        return true;
    }
    const int result = av_write_trailer(m_context);
    // Read before release(), which frees the object that holds it.
    const int ioError = m_context->pb ? m_context->pb->error : 0;
    release();
    // The file is already let go at this point, so isOpen() is false even when an error is
    // returned. The path and the frame count stay readable until the next open().
    if (result < 0) {
        return fail(QStringLiteral("The end of the file could not be written"), result);
    }
    if (ioError < 0) {
        return fail(QStringLiteral("The file could not be written"), ioError);
    }
    return true;
}

} // namespace kestovane
