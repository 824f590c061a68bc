/*
 * Probes a local file with FFmpeg and turns its container and codec fields into plain numbers,
 * leaving 0 for whatever is unknown. The path passes a file check, is opened and scanned, and the
 * length is stored before the audio stream is looked up, so a file without one still reports it.
 * The stream parameters point into the format context, so they are read while its handle lives.
 */
#include "platform/audio/AudioFileFacts.h"

#include "platform/audio/FfmpegHandles.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace kestovane {
namespace {

ffmpeg::FormatContextPtr openLocalFile(const QString& path)
{
    AVFormatContext* format = nullptr;
    AVDictionary* options = nullptr;
    // The file protocol only, and the "file:" prefix so a colon in a name is no protocol.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    const int opened = avformat_open_input(&format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    // A failed open needs no cleanup, because avformat_open_input() frees the context itself.
    if (opened < 0) {
        return nullptr;
    }
    ffmpeg::FormatContextPtr context(format);
    // The result is ignored: after a failed scan the fields known from the header still count.
    avformat_find_stream_info(format, nullptr);
    return context;
}

double containerSeconds(const AVFormatContext& format)
{
    if (format.duration == AV_NOPTS_VALUE || format.duration <= 0) {
        return 0;
    }
    // FFmpeg counts a container's duration in microseconds, so 2,500,000 gives 2.5.
    const double seconds = double(format.duration) / AV_TIME_BASE;
    return std::isfinite(seconds) ? seconds : 0;
}

const AVCodecParameters* firstAudioStream(const AVFormatContext& format)
{
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        if (format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            return format.streams[i]->codecpar;
        }
    }
    return nullptr;
}

} // namespace

AudioFileFacts probeAudioFileFacts(const QString& path)
{
    AudioFileFacts facts;
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        return facts;
    }
    const ffmpeg::FormatContextPtr format = openLocalFile(info.absoluteFilePath());
    if (!format) {
        return facts;
    }
    facts.durationSeconds = containerSeconds(*format);
    const AVCodecParameters* audio = firstAudioStream(*format);
    if (!audio) {
        return facts;
    }
    const AVCodecParameters& codec = *audio;
    facts.bitRate = codec.bit_rate > 0 ? codec.bit_rate : std::max<std::int64_t>(format->bit_rate, 0);
    facts.sampleRate = std::max(codec.sample_rate, 0);
    facts.channelCount = std::max(codec.ch_layout.nb_channels, 0);
    return facts;
}

} // namespace kestovane
