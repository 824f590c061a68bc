#include "platform/audio/FfmpegAudioSource.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace kestovane {

namespace {

// A run of this many undecodable packets ends decoding: the rest of the file is taken as lost.
constexpr int kMaximumDamagedPacketsInARow = 32;
// Audio packets read without a single frame coming out before the file counts as undecodable.
constexpr int kMaximumPacketsWithoutFrame = 100000;
// Frames without a timestamp skipped while finding the position after a seek.
constexpr int kMaximumUnlocatedFrames = 64;
// Seeks tried, each further back, before decoding from the start instead.
constexpr int kSeekAttempts = 4;
// A file that ends more than this short of the duration its container states exactly was cut
// off. Encoder priming and padding make up far less than this.
constexpr double kShortfallToleranceSeconds = 0.5;
// The largest single block FFmpeg may allocate. Audio needs a few kilobytes per packet and a
// cover picture some megabytes; a damaged header claiming gigabytes (a WAV chunk of 2 GB in a file
// of 2 KB) would otherwise be allocated and zeroed in full before the read fails.
constexpr size_t kLargestLibraryAllocation = size_t(128) << 20;

void configureLibraryOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged files make FFmpeg print a line per packet; the decoder reports failures as
        // values, so only fatal messages stay on. An application that chose its own level keeps it.
        if (av_log_get_level() == AV_LOG_INFO) {
            av_log_set_level(AV_LOG_FATAL);
        }
        av_max_alloc(kLargestLibraryAllocation);
    });
}

AudioDecodeStatus statusForOpenError(int error)
{
    if (error == AVERROR_EXIT) {
        return AudioDecodeStatus::cancelled;
    }
    if (error == AVERROR(ENOENT)) {
        return AudioDecodeStatus::fileNotFound;
    }
    if (error == AVERROR(EACCES) || error == AVERROR(EPERM) || error == AVERROR(EISDIR) || error == AVERROR(EIO)) {
        return AudioDecodeStatus::unreadableFile;
    }
    if (error == AVERROR(ENOMEM)) {
        // Past the allocation cap: a header that claims far more than any sound file holds.
        return AudioDecodeStatus::decodeFailed;
    }
    return AudioDecodeStatus::unrecognisedFormat;
}

bool isLossy(AVCodecID codec)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    return !descriptor || (descriptor->props & AV_CODEC_PROP_LOSSY) || !(descriptor->props & AV_CODEC_PROP_LOSSLESS);
}

} // namespace

FfmpegAudioSource::FfmpegAudioSource(const std::atomic<bool>& cancelled)
    : m_cancelled(cancelled)
{
    configureLibraryOnce();
}

FfmpegAudioSource::~FfmpegAudioSource() = default;

int FfmpegAudioSource::interruptRequested(void* opaque)
{
    return static_cast<const std::atomic<bool>*>(opaque)->load(std::memory_order_relaxed) ? 1 : 0;
}

QString FfmpegAudioSource::codecName() const
{
    return m_codec ? QString::fromLatin1(avcodec_get_name(m_codec->codec_id)) : QString();
}

AudioDecodeStatus FfmpegAudioSource::open(const QString& absolutePath)
{
    m_path = absolutePath;
    m_sawDamage = false;
    const AudioDecodeStatus status = openFile();
    return status == AudioDecodeStatus::ok ? decodeFirstFrame() : status;
}

AudioDecodeStatus FfmpegAudioSource::openFile()
{
    m_codec.reset();
    m_format.reset();
    m_firstPacketTimestamp = AV_NOPTS_VALUE;
    m_firstPacketPosition = -1;
    m_firstPacketDecodingTimestamp = AV_NOPTS_VALUE;
    m_mp3SeekIndex.reset();
    m_endFrame = -1;
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        return AudioDecodeStatus::decodeFailed;
    }
    format->interrupt_callback.callback = &FfmpegAudioSource::interruptRequested;
    format->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(&m_cancelled);

    // Only the file protocol: a path can never make FFmpeg open a network address, and the
    // explicit "file:" prefix keeps a colon in a file name from being read as a protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(m_path);
    const int opened = avformat_open_input(&format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return statusForOpenError(opened); // FFmpeg freed the context
    }
    m_format.reset(format);
    // Failing to probe every stream is not fatal: the audio stream may still decode.
    avformat_find_stream_info(format, nullptr);
    if (m_cancelled.load(std::memory_order_relaxed)) {
        return AudioDecodeStatus::cancelled;
    }
    return openStream();
}

AudioDecodeStatus FfmpegAudioSource::openStream()
{
    m_streamIndex = -1;
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        AVStream* stream = m_format->streams[i];
        if (m_streamIndex < 0 && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            m_streamIndex = int(i);
        } else {
            stream->discard = AVDISCARD_ALL;
        }
    }
    if (m_streamIndex < 0) {
        return AudioDecodeStatus::noAudioStream;
    }
    const AudioDecodeStatus opened = openDecoder();
    if (opened != AudioDecodeStatus::ok) {
        return opened;
    }
    const AVStream* stream = m_format->streams[m_streamIndex];
    if (!m_packet) {
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
    }
    if (!m_packet || !m_frame) {
        return AudioDecodeStatus::decodeFailed;
    }

    m_statedDurationSeconds = 0.0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        m_statedDurationSeconds = double(stream->duration) * av_q2d(stream->time_base);
    } else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0) {
        m_statedDurationSeconds = double(m_format->duration) / AV_TIME_BASE;
    }
    m_statedDurationIsExact = m_format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    resetDecoding();
    return AudioDecodeStatus::ok;
}

AudioDecodeStatus FfmpegAudioSource::openDecoder()
{
    const AVStream* stream = m_format->streams[m_streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        return AudioDecodeStatus::unsupportedCodec;
    }
    m_codec.reset(avcodec_alloc_context3(decoder));
    if (!m_codec || avcodec_parameters_to_context(m_codec.get(), stream->codecpar) < 0) {
        return AudioDecodeStatus::unsupportedCodec;
    }
    // The packet time base lets the decoder trim encoder priming and padding and shift the
    // frame timestamps to match.
    m_codec->pkt_timebase = stream->time_base;
    m_codec->thread_count = 1;
    if (avcodec_open2(m_codec.get(), decoder, nullptr) < 0) {
        return AudioDecodeStatus::unsupportedCodec;
    }
    return AudioDecodeStatus::ok;
}

AudioDecodeStatus FfmpegAudioSource::restartDecoder()
{
    resetDecoding();
    // A fresh decoder rather than a flushed one: some decoders (AAC) keep window state through
    // a flush, and the first frames after a rewind would differ from those of the first read.
    return openDecoder();
}

AudioDecodeStatus FfmpegAudioSource::decodeFirstFrame()
{
    m_cursor = 0;
    AudioDecodeStatus failure = AudioDecodeStatus::ok;
    const Receive received = receive(failure);
    if (received == Receive::failed) {
        return failure;
    }
    if (received == Receive::end) {
        return m_sawDamage ? AudioDecodeStatus::decodeFailed : AudioDecodeStatus::noAudioData;
    }
    m_sampleRate = m_frame->sample_rate;
    m_channels = m_frame->ch_layout.nb_channels;
    if (m_sampleRate <= 0 || m_channels <= 0) {
        return AudioDecodeStatus::decodeFailed;
    }
    m_originTimestamp = m_frame->best_effort_timestamp;
    m_originKnown = m_originTimestamp != AV_NOPTS_VALUE;
    m_endFrame = statedEndFrame();
    m_framePending = true;
    return AudioDecodeStatus::ok;
}

void FfmpegAudioSource::resetDecoding()
{
    m_resync = Resync::none;
    m_framePending = false;
    m_inputEnded = false;
    m_pastEnd = false;
    m_readFailed = false;
    m_gaveUp = false;
    m_damagedInARow = 0;
    m_packetsWithoutFrame = 0;
}

FfmpegAudioSource::Decoded FfmpegAudioSource::next()
{
    if (m_framePending) {
        m_framePending = false;
        return handOut();
    }
    for (;;) {
        if (m_pastEnd) {
            return {Step::end, endStatus(), nullptr, m_cursor, 0};
        }
        AudioDecodeStatus failure = AudioDecodeStatus::ok;
        const Receive received = receive(failure);
        if (received == Receive::failed) {
            return {Step::failed, failure, nullptr, m_cursor, 0};
        }
        if (received == Receive::end) {
            return {Step::end, endStatus(), nullptr, m_cursor, 0};
        }
        if (m_resync == Resync::afterError) {
            // Take the position from the timestamp, so the caller can fill the lost stretch.
            const std::int64_t timestamp = m_frame->best_effort_timestamp;
            if (timestamp != AV_NOPTS_VALUE && m_originKnown) {
                m_cursor = framesSinceOrigin(timestamp);
            }
            m_resync = Resync::none;
        }
        return handOut();
    }
}

FfmpegAudioSource::Decoded FfmpegAudioSource::handOut()
{
    const std::int64_t start = m_cursor;
    std::int64_t count = m_frame->nb_samples;
    if (m_endFrame >= 0 && start + count >= m_endFrame) {
        count = std::max<std::int64_t>(m_endFrame - start, 0);
        m_pastEnd = true;
    }
    m_cursor += count;
    if (count == 0) {
        return {Step::end, endStatus(), nullptr, m_cursor, 0};
    }
    return {Step::frame, AudioDecodeStatus::ok, m_frame.get(), start, int(count)};
}

FfmpegAudioSource::Receive FfmpegAudioSource::receive(AudioDecodeStatus& failure)
{
    for (;;) {
        if (m_cancelled.load(std::memory_order_relaxed)) {
            failure = AudioDecodeStatus::cancelled;
            return Receive::failed;
        }
        const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received >= 0) {
            m_damagedInARow = 0;
            m_packetsWithoutFrame = 0;
            if (m_frame->nb_samples > 0) {
                return Receive::frame;
            }
            continue;
        }
        if (received == AVERROR_EOF) {
            return Receive::end;
        }
        if (received != AVERROR(EAGAIN)) {
            if (!noteDamagedPacket()) {
                return Receive::end;
            }
            continue;
        }
        if (m_inputEnded) {
            return Receive::end; // a decoder that wants input after draining has nothing left
        }

        const int read = av_read_frame(m_format.get(), m_packet.get());
        if (read == AVERROR_EXIT) {
            failure = AudioDecodeStatus::cancelled;
            return Receive::failed;
        }
        if (read < 0) {
            // A read error ends the input like the end of the file does, but the audio after it
            // is lost. Draining still delivers what the decoder holds.
            m_readFailed = read != AVERROR_EOF || (m_format->pb && m_format->pb->error < 0);
            m_inputEnded = true;
            avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        if (m_packet->stream_index != m_streamIndex) {
            av_packet_unref(m_packet.get());
            continue;
        }
        if (m_firstPacketTimestamp == AV_NOPTS_VALUE) {
            m_firstPacketTimestamp = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
            m_firstPacketPosition = m_packet->pos;
            m_firstPacketDecodingTimestamp = m_packet->dts;
        }
        const int sent = avcodec_send_packet(m_codec.get(), m_packet.get());
        av_packet_unref(m_packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN) && !noteDamagedPacket()) {
            return Receive::end;
        }
        if (++m_packetsWithoutFrame > kMaximumPacketsWithoutFrame) {
            m_gaveUp = true;
            return Receive::end;
        }
    }
}

bool FfmpegAudioSource::noteDamagedPacket()
{
    m_sawDamage = true;
    if (m_resync == Resync::none) {
        m_resync = Resync::afterError;
    }
    if (++m_damagedInARow > kMaximumDamagedPacketsInARow) {
        m_gaveUp = true;
        return false;
    }
    return true;
}

AudioDecodeStatus FfmpegAudioSource::endStatus() const
{
    if (m_readFailed || m_gaveUp) {
        return AudioDecodeStatus::partial;
    }
    if (m_statedDurationIsExact && m_statedDurationSeconds > 0.0) {
        const double decodedSeconds = double(m_cursor) / m_sampleRate;
        if (decodedSeconds < m_statedDurationSeconds - kShortfallToleranceSeconds) {
            return AudioDecodeStatus::partial;
        }
    }
    return AudioDecodeStatus::ok;
}

std::int64_t FfmpegAudioSource::framesSinceOrigin(std::int64_t timestamp) const
{
    const AVRational timeBase = m_format->streams[m_streamIndex]->time_base;
    return av_rescale_q_rnd(timestamp - m_originTimestamp, timeBase, AVRational{1, m_sampleRate},
        AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

std::int64_t FfmpegAudioSource::statedEndFrame() const
{
    // An MP4 edit list states the exact length of the audio; FFmpeg trims the priming it names
    // but passes the padding of the last packet through.
    const AVStream* stream = m_format->streams[m_streamIndex];
    const bool isMp4 = std::strstr(m_format->iformat->name, "mp4") != nullptr;
    if (!isMp4 || !m_originKnown || stream->duration == AV_NOPTS_VALUE || stream->duration <= 0
        || stream->start_time == AV_NOPTS_VALUE) {
        return -1;
    }
    return framesSinceOrigin(stream->start_time + stream->duration);
}

std::int64_t FfmpegAudioSource::prerollFrames() const
{
    const AVCodecParameters* parameters = m_format->streams[m_streamIndex]->codecpar;
    if (!isLossy(parameters->codec_id)) {
        return 0;
    }
    // A quarter second covers the MP3 bit reservoir, a Vorbis long block and Opus's own
    // recommendation, so the first frame after the target decodes as in a continuous read.
    return std::max<std::int64_t>(m_sampleRate / 4, parameters->seek_preroll);
}

AudioDecodeStatus FfmpegAudioSource::seekBefore(std::int64_t sourceFrame)
{
    if (!m_format) {
        return AudioDecodeStatus::notOpen;
    }
    if (sourceFrame <= 0 || !m_originKnown) {
        return restartFromBeginning();
    }
    std::int64_t backoff = prerollFrames();
    for (int attempt = 0; attempt < kSeekAttempts; ++attempt) {
        const std::int64_t start = sourceFrame - backoff;
        if (start <= 0) {
            break;
        }
        bool located = false;
        const AudioDecodeStatus status = restartAt(start, located);
        if (status != AudioDecodeStatus::ok) {
            return status;
        }
        if (located && m_cursor <= sourceFrame) {
            return AudioDecodeStatus::ok;
        }
        // The container's index put us past the target: go back further.
        backoff = std::max<std::int64_t>(backoff * 4, m_sampleRate);
    }
    return restartFromBeginning();
}

AudioDecodeStatus FfmpegAudioSource::restartAt(std::int64_t sourceFrame, bool& located)
{
    located = false;
    if (const AudioDecodeStatus restarted = restartDecoder(); restarted != AudioDecodeStatus::ok) {
        return restarted;
    }
    const AVStream* stream = m_format->streams[m_streamIndex];
    const std::int64_t timestamp
        = m_originTimestamp + av_rescale_q(sourceFrame, AVRational{1, m_sampleRate}, stream->time_base);
    prepareIndexForSeek(timestamp);
    if (avformat_seek_file(m_format.get(), m_streamIndex, INT64_MIN, timestamp, timestamp, 0) < 0) {
        return AudioDecodeStatus::ok;
    }
    int unlocated = 0;
    for (;;) {
        AudioDecodeStatus failure = AudioDecodeStatus::ok;
        const Receive received = receive(failure);
        if (received == Receive::failed) {
            return failure;
        }
        if (received == Receive::end) {
            return AudioDecodeStatus::ok;
        }
        if (m_frame->best_effort_timestamp == AV_NOPTS_VALUE) {
            if (++unlocated > kMaximumUnlocatedFrames) {
                return AudioDecodeStatus::ok;
            }
            continue;
        }
        m_cursor = framesSinceOrigin(m_frame->best_effort_timestamp);
        m_framePending = true;
        located = true;
        return AudioDecodeStatus::ok;
    }
}

void FfmpegAudioSource::prepareIndexForSeek(std::int64_t timestamp)
{
    AVStream* stream = m_format->streams[m_streamIndex];
    if (!m_mp3SeekIndex) {
        const bool isMp3 = std::strcmp(m_format->iformat->name, "mp3") == 0 && stream->codecpar->codec_id == AV_CODEC_ID_MP3;
        if (!isMp3 || m_firstPacketPosition < 0) {
            return;
        }
        m_mp3SeekIndex = std::make_unique<Mp3SeekIndex>(m_path, m_firstPacketPosition, m_firstPacketDecodingTimestamp);
    }
    m_mp3SeekIndex->prepareSeek(*stream, timestamp);
}

AudioDecodeStatus FfmpegAudioSource::restartFromBeginning()
{
    if (const AudioDecodeStatus restarted = restartDecoder(); restarted != AudioDecodeStatus::ok) {
        return restarted;
    }
    const AVStream* stream = m_format->streams[m_streamIndex];
    std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (m_firstPacketTimestamp != AV_NOPTS_VALUE) {
        start = std::min(start, m_firstPacketTimestamp);
    }
    if (avformat_seek_file(m_format.get(), m_streamIndex, INT64_MIN, start, start, 0) >= 0) {
        AudioDecodeStatus failure = AudioDecodeStatus::ok;
        for (;;) {
            const Receive received = receive(failure);
            if (received == Receive::failed) {
                return failure;
            }
            if (received == Receive::end) {
                break;
            }
            // Only trust the rewind when it reproduces the first frame as first decoded.
            const std::int64_t timestamp = m_frame->best_effort_timestamp;
            if (!m_originKnown || timestamp == m_originTimestamp) {
                m_cursor = 0;
                m_framePending = true;
                return AudioDecodeStatus::ok;
            }
            break;
        }
    }
    // The container cannot rewind reliably: open the file afresh.
    const AudioDecodeStatus reopened = openFile();
    return reopened == AudioDecodeStatus::ok ? decodeFirstFrame() : reopened;
}

} // namespace kestovane
