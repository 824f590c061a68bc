#include "recording/RecordingExport.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/M4aFileExport.h"
#include "platform/foundation/PipedChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kestovane {

namespace {

constexpr int kMixRate = 44100;
constexpr std::int64_t kPipeFrames = 65536;

const QString kNoLameText = QStringLiteral("The MP3 encoder (lame) is not installed");

QString timeText(const QDateTime& time)
{
    return QLocale::system().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

// Tries one format: the step into a free name, then the usability check.
std::optional<QString> attempt(const RecordingExport::Step& step, const QString& source, const QString& destination,
    const QString& unusableText)
{
    if (!step) {
        return QStringLiteral("not available");
    }
    if (auto failure = step(source, destination)) {
        return failure;
    }
    const RecordingExport::Usability usability = RecordingExport::isUsableAudioFile(destination, RecordingExport::kMinimumSeconds);
    if (usability.error) {
        return usability.error;
    }
    return usability.usable ? std::nullopt : std::optional<QString>(unusableText);
}

RecordingExportOutcome saved(RecordingExportOutcome::Kind kind, const QString& path, const QString& statusText,
    bool temporaryFileDeleted)
{
    RecordingExportOutcome outcome;
    outcome.kind = kind;
    outcome.savedPath = path;
    outcome.savedName = QFileInfo(path).fileName();
    outcome.statusText = statusText;
    outcome.temporaryFileDeleted = temporaryFileDeleted;
    return outcome;
}

void toSigned16(const float* samples, std::size_t count, std::vector<std::int16_t>& out)
{
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
        out[i] = std::int16_t(std::lrint(clamped * 32767.0f));
    }
}

} // namespace

RecordingExport::Steps RecordingExport::standardSteps(LameLocator locateLame)
{
    Steps steps;
    steps.convertToMP3 = [locateLame](const QString& source, const QString& destination) -> std::optional<QString> {
        const std::optional<QString> lame = locateLame ? locateLame() : std::nullopt;
        if (!lame) {
            return kNoLameText;
        }
        return convertToMP3(*lame, source, destination);
    };
    steps.exportM4A = [](const QString& source, const QString& destination) {
        return exportM4aFile(source, destination, kBitsPerSecond);
    };
    return steps;
}

RecordingExportOutcome RecordingExport::run(const QString& temporaryPath, const QString& folder, const QString& baseName,
    const Steps& steps)
{
    QDir().mkpath(folder);

    bool hasAudio = false;
    const std::optional<QString> unreadable = checkHasAudio(temporaryPath, &hasAudio);
    if (!unreadable && !hasAudio) {
        RecordingExportOutcome outcome;
        outcome.kind = RecordingExportOutcome::Kind::noAudio;
        outcome.statusText = kSaveFailedStatus + QStringLiteral(": ") + kNoAudioText;
        outcome.temporaryFileDeleted = QFile::remove(temporaryPath);
        return outcome;
    }
    if (!unreadable) {
        const QString mp3 = freeDestination(folder, baseName, QStringLiteral("mp3"));
        if (!attempt(steps.convertToMP3, temporaryPath, mp3, QStringLiteral("MP3 export produced an unusable file"))) {
            const bool deleted = QFile::remove(temporaryPath);
            return saved(RecordingExportOutcome::Kind::mp3, mp3, QStringLiteral("Saved ") + QFileInfo(mp3).fileName(), deleted);
        }
    }
    const QString m4a = freeDestination(folder, baseName, QStringLiteral("m4a"));
    if (!attempt(steps.exportM4A, temporaryPath, m4a, QStringLiteral("M4A export produced no audio frames"))) {
        const bool deleted = QFile::remove(temporaryPath);
        return saved(RecordingExportOutcome::Kind::m4a, m4a,
            QStringLiteral("MP3 export unavailable, saved ") + QFileInfo(m4a).fileName(), deleted);
    }
    // A failed M4A attempt may leave a partial file under its free name; it is not the outcome.
    const QString caf = freeDestination(folder, baseName, QStringLiteral("caf"));
    if (QFile::copy(temporaryPath, caf)) {
        return saved(RecordingExportOutcome::Kind::cafCopy, caf,
            QStringLiteral("MP3 export failed, saved ") + QFileInfo(caf).fileName() + QStringLiteral(" instead"), false);
    }
    RecordingExportOutcome failed;
    failed.statusText = kSaveFailedStatus;
    return failed;
}

QString RecordingExport::makeRecordingBaseName(const QDateTime& time)
{
    return QStringLiteral("Kestovane_") + timeText(time);
}

QString RecordingExport::makeRecoveredBaseName(const QDateTime& time)
{
    return QStringLiteral("Kestovane_recovered_") + timeText(time);
}

QString RecordingExport::freeDestination(const QString& folder, const QString& baseName, const QString& extension)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(baseName + QLatin1Char('.') + extension);
    for (int number = 2; QFileInfo::exists(candidate); ++number) {
        candidate = dir.filePath(baseName + QStringLiteral(" (%1).").arg(number) + extension);
    }
    return candidate;
}

RecordingExport::Usability RecordingExport::isUsableAudioFile(const QString& path, double minimumSeconds)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return {false, QStringLiteral("The file does not exist")};
    }
    if (info.size() <= kMinimumBytes) {
        return {false, std::nullopt};
    }
    AudioDecoder decoder;
    if (decoder.open(path) != AudioDecodeStatus::ok) {
        return {false, decoder.lastMessage()};
    }
    const AudioStreamInfo stream = decoder.info();
    if (stream.sampleRate <= 0) {
        return {false, std::nullopt};
    }
    double seconds = 0;
    if (stream.statedDurationIsExact && stream.statedDurationSeconds > 0) {
        seconds = stream.statedDurationSeconds;
    } else {
        const AudioDuration counted = decoder.countDuration();
        if (counted.frames < 1) {
            return {false, std::nullopt};
        }
        seconds = double(counted.frames) / double(stream.sampleRate);
    }
    return {std::isfinite(seconds) && seconds > minimumSeconds && seconds * stream.sampleRate >= 1.0, std::nullopt};
}

std::optional<QString> RecordingExport::checkHasAudio(const QString& path, bool* hasAudio)
{
    *hasAudio = false;
    AudioDecoder decoder;
    const AudioDecodeStatus status = decoder.open(path, kMixRate);
    if (status == AudioDecodeStatus::noAudioData || status == AudioDecodeStatus::emptyFile) {
        return std::nullopt;
    }
    if (status != AudioDecodeStatus::ok) {
        return decoder.lastMessage();
    }
    float frame[2];
    const AudioReadResult read = decoder.readInto(frame, 1);
    *hasAudio = read.frames > 0;
    return std::nullopt;
}

std::optional<QString> RecordingExport::convertToMP3(const QString& lameExecutable, const QString& source,
    const QString& destination)
{
    AudioDecoder decoder;
    if (decoder.open(source, kMixRate) != AudioDecodeStatus::ok) {
        return decoder.lastMessage();
    }
    const QStringList arguments{QStringLiteral("-r"), QStringLiteral("-s"), QStringLiteral("44.1"), QStringLiteral("--bitwidth"),
        QStringLiteral("16"), QStringLiteral("--signed"), QStringLiteral("--little-endian"), QStringLiteral("-b"),
        QStringLiteral("192"), QStringLiteral("-"), destination};
    auto lastErrorLine = std::make_shared<std::pair<std::mutex, QString>>();
    PipedChildProcess::Handlers handlers;
    handlers.onExit = [lastErrorLine](const QString& line) {
        std::lock_guard guard(lastErrorLine->first);
        lastErrorLine->second = line;
    };
    QString launchError;
    const std::shared_ptr<PipedChildProcess> lame = PipedChildProcess::launch(lameExecutable, arguments, handlers, &launchError);
    if (!lame) {
        return launchError;
    }
    std::vector<float> decoded(std::size_t(kPipeFrames) * 2);
    std::vector<std::int16_t> pcm;
    std::optional<QString> failure;
    for (;;) {
        const AudioReadResult read = decoder.readInto(decoded.data(), kPipeFrames);
        if (read.frames > 0) {
            toSigned16(decoded.data(), std::size_t(read.frames) * 2, pcm);
            QString writeError;
            if (!lame->write(pcm.data(), pcm.size() * sizeof(std::int16_t), &writeError)) {
                failure = writeError;
                break;
            }
        }
        if (read.status != AudioDecodeStatus::ok) {
            failure = read.message;
            break;
        }
        if (read.endOfStream || read.frames == 0) {
            break;
        }
    }
    lame->closeInput();
    const int status = lame->waitForExit();
    if (status != 0) {
        std::lock_guard guard(lastErrorLine->first);
        return lastErrorLine->second.isEmpty() ? QStringLiteral("lame failed") : lastErrorLine->second;
    }
    return failure;
}

} // namespace kestovane
