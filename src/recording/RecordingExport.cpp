/*
 * Turns a finished temporary recording into a file in the user's folder, trying MP3, then M4A,
 * then a plain CAF copy. run() drives it: it checks for audio, and each attempt writes to a hidden
 * partial name, is checked by decoding and only then gets its finished name. The temporary
 * recording is removed after a checked MP3 or M4A is in place, or when it holds no audio;
 * otherwise it stays. The encoders come in as steps, so run() does not depend on how they work.
 */
#include "recording/RecordingExport.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/M4aFileExport.h"
#include "platform/foundation/PipedChildProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kestovane {

namespace {

// The rate the decoder is asked for; it must agree with the "44.1" passed to lame, or the MP3
// plays at the wrong speed.
constexpr int kMixRate = 44100;
// Frames per write to lame: 65536 frames of two 16-bit samples make 262144 bytes.
constexpr std::int64_t kPipeFrames = 65536;

const QString kNoLameText = QStringLiteral("The MP3 encoder (lame) is not installed");

// Dashes stand between the time parts because some file systems refuse colons in names.
QString timeText(const QDateTime& time)
{
    return QLocale::system().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

// "name in folder": where the saved file went, as the status line says it.
QString nameInFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.fileName() + QStringLiteral(" in ") + QDir::toNativeSeparators(info.absolutePath());
}

// Where a format is written until it is whole: a hidden name beside the finished one, with the
// format's extension (the M4A writer picks its container by it).
QString partialPath(const QString& folder, const QString& baseName, const QString& extension)
{
    return QDir(folder).filePath(QLatin1Char('.') + baseName + QStringLiteral(".partial.") + extension);
}

// Takes a whole file from its partial name to a free finished name; the finished path, or none
// (and the partial file gone) when that fails.
std::optional<QString> finish(const QString& partial, const QString& folder, const QString& baseName, const QString& extension)
{
    // The free name is picked just before the rename. QFile::rename() does not overwrite, so a
    // file that takes the name in between makes this fail instead of being lost.
    const QString destination = RecordingExport::freeDestination(folder, baseName, extension);
    if (QFile::rename(partial, destination)) {
        return destination;
    }
    QFile::remove(partial);
    return std::nullopt;
}

// Tries one format: the step into a partial file, the usability check, then the finished name.
// A failed attempt leaves nothing behind.
std::optional<QString> attempt(const RecordingExport::Step& step, const QString& source, const QString& folder,
    const QString& baseName, const QString& extension, const QString& unusableText)
{
    // An empty step counts as a failed attempt, so run() moves on to the next format.
    if (!step) {
        return std::nullopt;
    }
    const QString partial = partialPath(folder, baseName, extension);
    // Clears what an interrupted earlier export may have left under the same name.
    QFile::remove(partial);
    std::optional<QString> failure = step(source, partial);
    if (!failure) {
        const RecordingExport::Usability usability = RecordingExport::isUsableAudioFile(partial, RecordingExport::kMinimumSeconds);
        // A step that reports success is still checked: a decoding error comes first, then a plain
        // "not usable" turns into the given text.
        failure = usability.error ? usability.error : usability.usable ? std::nullopt : std::optional<QString>(unusableText);
    }
    if (failure) {
        QFile::remove(partial);
        return std::nullopt;
    }
    return finish(partial, folder, baseName, extension);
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
        // Out-of-range samples are clamped so that they cannot wrap round: 1.5 becomes 32767 and
        // -1.0 becomes -32767, while 0.5 gives 16383.5 and rounds to 16384.
        const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
        out[i] = std::int16_t(std::lrint(clamped * 32767.0f));
    }
}

} // namespace

RecordingExport::Steps RecordingExport::standardSteps(LameLocator locateLame)
{
    Steps steps;
    // The locator is copied into the step and asked on each run, so an encoder installed later is
    // found without building the steps again.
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
    // There are three cases. A readable file without audio ends here and is deleted; one with
    // audio goes through all formats; one that cannot be read skips MP3 but still gets the M4A
    // attempt and the copy, so its bytes are not given up.
    const std::optional<QString> unreadable = checkHasAudio(temporaryPath, &hasAudio);
    if (!unreadable && !hasAudio) {
        RecordingExportOutcome outcome;
        outcome.kind = RecordingExportOutcome::Kind::noAudio;
        outcome.statusText = kSaveFailedStatus + QStringLiteral(": ") + kNoAudioText;
        outcome.temporaryFileDeleted = QFile::remove(temporaryPath);
        return outcome;
    }
    if (!unreadable) {
        if (const std::optional<QString> mp3 = attempt(steps.convertToMP3, temporaryPath, folder, baseName,
                QStringLiteral("mp3"), QStringLiteral("MP3 export produced an unusable file"))) {
            // Removed only now that the MP3 has passed its check and has its finished name.
            const bool deleted = QFile::remove(temporaryPath);
            return saved(RecordingExportOutcome::Kind::mp3, *mp3, QStringLiteral("Saved ") + nameInFolder(*mp3), deleted);
        }
    }
    if (const std::optional<QString> m4a = attempt(steps.exportM4A, temporaryPath, folder, baseName, QStringLiteral("m4a"),
            QStringLiteral("M4A export produced no audio frames"))) {
        const bool deleted = QFile::remove(temporaryPath);
        return saved(RecordingExportOutcome::Kind::m4a, *m4a,
            QStringLiteral("MP3 export unavailable, saved ") + nameInFolder(*m4a), deleted);
    }
    const QString partialCaf = partialPath(folder, baseName, QStringLiteral("caf"));
    // QFile::copy() refuses to overwrite, so a leftover partial file would make the copy fail.
    QFile::remove(partialCaf);
    if (QFile::copy(temporaryPath, partialCaf)) {
        if (const std::optional<QString> caf = finish(partialCaf, folder, baseName, QStringLiteral("caf"))) {
            // The temporary file is kept here, as the copy has not been checked by decoding, and
            // the outcome says so with `false`.
            return saved(RecordingExportOutcome::Kind::cafCopy, *caf,
                QStringLiteral("MP3 export failed, saved ") + nameInFolder(*caf) + QStringLiteral(" instead"), false);
        }
    }
    // Clears a copy that stopped halfway. The temporary file is left in place, since nothing was
    // saved from it.
    QFile::remove(partialCaf);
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

QStringList RecordingExport::partialPaths(const QString& folder, const QString& baseName)
{
    QStringList paths;
    // These extensions must match those run() writes and the pattern in isPartialPath(), or
    // leftovers of a new format would go unrecognised.
    for (const char* extension : {"mp3", "m4a", "caf"}) {
        paths.append(partialPath(folder, baseName, QString::fromLatin1(extension)));
    }
    return paths;
}

bool RecordingExport::isPartialPath(const QString& path)
{
    // Judges the file name alone: ".Show.partial.mp3" matches in any folder, "Show.mp3" does not.
    static const QRegularExpression form(QStringLiteral("^\\..+\\.partial\\.(mp3|m4a|caf)$"));
    return form.match(QFileInfo(path).fileName()).hasMatch();
}

QString RecordingExport::freeDestination(const QString& folder, const QString& baseName, const QString& extension)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(baseName + QLatin1Char('.') + extension);
    // If "Show.mp3" exists the next tries are "Show (2).mp3" and "Show (3).mp3". arg() is applied
    // only to the number part, so a "%1" in the base name stays as it is.
    for (int number = 2; QFileInfo::exists(candidate); ++number) {
        candidate = dir.filePath(baseName + QStringLiteral(" (%1).").arg(number) + extension);
    }
    return candidate;
}

// Tells two kinds of refusal apart: a missing or undecodable file comes with a text, while one
// that is too small or too short is just not usable.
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
    // An inexact stated length could pass a truncated file, so in that case the frames are counted
    // by decoding.
    if (stream.statedDurationIsExact && stream.statedDurationSeconds > 0) {
        seconds = stream.statedDurationSeconds;
    } else {
        const AudioDuration counted = decoder.countDuration();
        if (counted.frames < 1) {
            return {false, std::nullopt};
        }
        seconds = double(counted.frames) / double(stream.sampleRate);
    }
    // The length must be above the minimum, not equal to it, and come to at least one frame:
    // 0.00002 s at 44100 Hz is 0.88 frames and fails even with a minimum of 0.
    return {std::isfinite(seconds) && seconds > minimumSeconds && seconds * stream.sampleRate >= 1.0, std::nullopt};
}

std::optional<QString> RecordingExport::checkHasAudio(const QString& path, bool* hasAudio)
{
    *hasAudio = false;
    AudioDecoder decoder;
    const AudioDecodeStatus status = decoder.open(path, kMixRate);
    // An empty file is an answer, not an error: no text is returned and *hasAudio stays false.
    if (status == AudioDecodeStatus::noAudioData || status == AudioDecodeStatus::emptyFile) {
        return std::nullopt;
    }
    if (status != AudioDecodeStatus::ok) {
        return decoder.lastMessage();
    }
    // Room for one stereo frame. A single decoded frame is enough, so a silent recording counts as
    // audio.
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
    // lame reads headerless samples from standard input ("-"), so these arguments are its only
    // description of them. They must change together with toSigned16() and the decoder's rate.
    const QStringList arguments{QStringLiteral("-r"), QStringLiteral("-s"), QStringLiteral("44.1"), QStringLiteral("--bitwidth"),
        QStringLiteral("16"), QStringLiteral("--signed"), QStringLiteral("--little-endian"), QStringLiteral("-b"),
        QStringLiteral("192"), QStringLiteral("-"), destination};
    // Shared with the exit handler, which keeps it alive on its own, and locked because the
    // handler may run on another thread.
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
        // Frames are sent before the status is looked at, so those delivered together with an
        // error or the end of the stream still reach lame.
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
        // A read with no frames also ends the loop, which could otherwise spin without progress.
        if (read.endOfStream || read.frames == 0) {
            break;
        }
    }
    // lame finishes only when its input ends, so waiting without closing it first would hang. Both
    // steps also run after a failure, so the child is not left behind.
    lame->closeInput();
    const int status = lame->waitForExit();
    // lame's own error comes before `failure`: if it quits midway, the failed write is only the
    // consequence, and its last line says more.
    if (status != 0) {
        std::lock_guard guard(lastErrorLine->first);
        return lastErrorLine->second.isEmpty() ? QStringLiteral("lame failed") : lastErrorLine->second;
    }
    // lame can exit with 0 on input that was cut short, so a decoding or write error kept from the
    // loop must still fail the conversion.
    return failure;
}

} // namespace kestovane
