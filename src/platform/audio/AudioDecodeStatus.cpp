#include "platform/audio/AudioDecodeStatus.h"

namespace kestovane {

const char* audioDecodeStatusName(AudioDecodeStatus status)
{
    switch (status) {
    case AudioDecodeStatus::ok: return "ok";
    case AudioDecodeStatus::partial: return "partial";
    case AudioDecodeStatus::cancelled: return "cancelled";
    case AudioDecodeStatus::fileNotFound: return "fileNotFound";
    case AudioDecodeStatus::notLocalFile: return "notLocalFile";
    case AudioDecodeStatus::emptyFile: return "emptyFile";
    case AudioDecodeStatus::unreadableFile: return "unreadableFile";
    case AudioDecodeStatus::unrecognisedFormat: return "unrecognisedFormat";
    case AudioDecodeStatus::noAudioStream: return "noAudioStream";
    case AudioDecodeStatus::unsupportedCodec: return "unsupportedCodec";
    case AudioDecodeStatus::noAudioData: return "noAudioData";
    case AudioDecodeStatus::decodeFailed: return "decodeFailed";
    case AudioDecodeStatus::outOfMemory: return "outOfMemory";
    case AudioDecodeStatus::invalidArgument: return "invalidArgument";
    case AudioDecodeStatus::notOpen: return "notOpen";
    }
    return "unknown";
}

QString audioDecodeMessage(AudioDecodeStatus status, const QString& fileName, double coveredSeconds)
{
    if (status == AudioDecodeStatus::ok) {
        return {}; // every read reports its status: success must not format the file name
    }
    const QString name = fileName.isEmpty() ? QStringLiteral("the file") : QStringLiteral("“%1”").arg(fileName);
    switch (status) {
    case AudioDecodeStatus::ok:
        return {};
    case AudioDecodeStatus::partial:
        return QStringLiteral("The audio file %1 is damaged or incomplete: only its first %2 seconds could be decoded.")
            .arg(name, QString::number(coveredSeconds, 'f', 1));
    case AudioDecodeStatus::cancelled:
        return QStringLiteral("Decoding of %1 was cancelled.").arg(name);
    case AudioDecodeStatus::fileNotFound:
        return QStringLiteral("The audio file %1 could not be found.").arg(name);
    case AudioDecodeStatus::notLocalFile:
        return QStringLiteral("Only audio files on this computer can be played: %1 is not a local file.").arg(name);
    case AudioDecodeStatus::emptyFile:
        return QStringLiteral("The audio file %1 is empty.").arg(name);
    case AudioDecodeStatus::unreadableFile:
        return QStringLiteral("The audio file %1 could not be read.").arg(name);
    case AudioDecodeStatus::unrecognisedFormat:
        return QStringLiteral("The file %1 is not in an audio format that can be read.").arg(name);
    case AudioDecodeStatus::noAudioStream:
        return QStringLiteral("The file %1 contains no audio.").arg(name);
    case AudioDecodeStatus::unsupportedCodec:
        return QStringLiteral("The audio in %1 is encoded in a format that cannot be decoded.").arg(name);
    case AudioDecodeStatus::noAudioData:
        return QStringLiteral("The audio file %1 holds no audio data.").arg(name);
    case AudioDecodeStatus::decodeFailed:
        return QStringLiteral("The audio in %1 could not be decoded.").arg(name);
    case AudioDecodeStatus::outOfMemory:
        return QStringLiteral("The audio file %1 is too long to decode in memory.").arg(name);
    case AudioDecodeStatus::invalidArgument:
        return QStringLiteral("The audio file %1 cannot be read with the requested settings.").arg(name);
    case AudioDecodeStatus::notOpen:
        return QStringLiteral("No audio file is open.");
    }
    return {};
}

} // namespace kestovane
