#include "platform/audio/AudioFileDuration.h"

#include "platform/audio/AudioDecoder.h"

#include <cmath>

namespace kestovane {

namespace {

// A file that opens but holds no samples plays for no time; that is a length, not an error.
AudioFileDuration measuredOrFailed(AudioDecodeStatus status, const QString& message, double seconds)
{
    if (status == AudioDecodeStatus::ok || status == AudioDecodeStatus::partial) {
        return AudioFileDuration{AudioDecodeStatus::ok, {}, seconds};
    }
    if (status == AudioDecodeStatus::noAudioData) {
        return AudioFileDuration{};
    }
    return AudioFileDuration{status, message, 0.0};
}

// Lossless containers state their frame count exactly; a lossy one may count encoder padding.
bool statesExactLength(const AudioStreamInfo& info)
{
    return info.statedDurationIsExact && std::isfinite(info.statedDurationSeconds) && info.statedDurationSeconds > 0
        && (info.codecName.startsWith(QLatin1String("pcm_")) || info.codecName == QLatin1String("flac"));
}

} // namespace

AudioFileDuration audioFileDuration(const QUrl& url)
{
    AudioDecoder decoder;
    if (const AudioDecodeStatus status = decoder.open(url); status != AudioDecodeStatus::ok) {
        return measuredOrFailed(status, audioDecodeMessage(status, url.fileName()), 0.0);
    }
    const AudioStreamInfo info = decoder.info();
    if (!(info.sourceSampleRate > 0)) {
        return AudioFileDuration{};
    }
    if (statesExactLength(info)) {
        return AudioFileDuration{AudioDecodeStatus::ok, {}, info.statedDurationSeconds};
    }
    const AudioDuration counted = decoder.countDuration();
    return measuredOrFailed(counted.status, counted.message, counted.seconds());
}

} // namespace kestovane
