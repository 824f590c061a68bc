/*
 * Gives playout a file for a voice take, rendering the trimmed window to its own CAF clip when the
 * take is trimmed. playableClipURL returns the stored take or a clip from the clips folder, and
 * reuses a clip that m_wholeClips vouches for or whose length fits the window; otherwise
 * renderTrimmedClip makes a new one. Rendering goes to a partial file that gets the clip's name as
 * its last step. makePlayoutItem falls back to the stored take when rendering fails, and
 * buildPlayoutItem compares paths to decide whether the trims still have to be applied.
 */
#include "recording/VoiceTrackManager.h"

#include "imaging/ImagingItem.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/CafFrameReader.h"
#include "platform/audio/CafWriter.h"
#include "platform/foundation/JsonConventions.h"
#include "playout/DurationText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestovane {

namespace {

constexpr int kClipRate = CafWriter::kSampleRate;
constexpr std::int64_t kChunkFrames = 8192;

// The frames [first, end) of a window of seconds in a file of `fileFrames` frames.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t end = 0;

    std::int64_t count() const { return end - first; }
};

// The window's frames: the first one at or before the start, the last one at or after the end.
FrameRange frameRangeOf(double startSeconds, double endSeconds)
{
    FrameRange range;
    // Rounding outwards keeps partly covered frames: at a rate of 48000, 1.00001 s to 2.00001 s
    // becomes frames 48000 to 96001. A negative start becomes 0, and the end is never before the
    // start, so count() cannot be negative.
    range.first = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(startSeconds * kClipRate)), 0);
    range.end = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(endSeconds * kClipRate)), range.first);
    return range;
}

std::int64_t framesAtClipRate(double seconds)
{
    // Infinite, NaN, zero and negative lengths all count as 0 frames, which also keeps them away
    // from llround.
    return std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * kClipRate) : 0;
}

QString standardizedPath(const QString& path)
{
    // Makes paths comparable as text; symbolic links are not resolved.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString clipFileName(const VoiceTrackItem& track)
{
    // The trim window is part of the name, so moving a trim by a millisecond or more leads to a
    // new clip instead of the old one. A window of 1.5 s to 4.25 s ends in "-1500-4250.caf".
    const long long startMs = std::llround(track.effectiveTrimStartSeconds() * 1000.0);
    const long long endMs = std::llround(track.trimmedEndSeconds() * 1000.0);
    return QStringLiteral("vt-%1-%2-%3.caf").arg(uuidText(track.id)).arg(startMs).arg(endMs);
}

} // namespace

bool VoiceTrackManager::isClipValid(const QString& clipPath, const VoiceTrackItem& track) const
{
    const AudioFileDuration clip = audioFileDuration(QUrl::fromLocalFile(clipPath));
    const FrameRange window = frameRangeOf(track.effectiveTrimStartSeconds(), track.trimmedEndSeconds());
    // Judges length, not content. One frame of slack absorbs rounding between seconds and frames:
    // a window of 48001 frames accepts clips of 48000 to 48002.
    return clip.ok() && clip.seconds > 0 && std::llabs(framesAtClipRate(clip.seconds) - window.count()) <= 1;
}

VoiceTrackResult<QString> VoiceTrackManager::playableClipURL(const VoiceTrackItem& track)
{
    const QString stored = storedFilePath(track);
    const double start = track.effectiveTrimStartSeconds();
    const double end = track.trimmedEndSeconds();
    // Trims of a millisecond or less at either end are not worth a clip.
    const bool untrimmed = start <= 0.001 && track.trimEndSeconds <= 0.001;
    if (track.durationSeconds <= 0 || start >= end || untrimmed) {
        return {stored, std::nullopt};
    }
    const QString clip = QDir(clipsDirectory()).filePath(clipFileName(track));
    if (QFileInfo::exists(clip)) {
        // The stamp saves opening and measuring the clip at each call. When size or modification
        // time has changed, the clip must pass isClipValid again.
        const auto known = m_wholeClips.constFind(clip);
        if (known != m_wholeClips.cend() && *known == stampOf(clip)) {
            return {clip, std::nullopt};
        }
        if (isClipValid(clip, track)) {
            m_wholeClips.insert(clip, stampOf(clip));
            return {clip, std::nullopt};
        }
    }
    // Forgotten before rendering, which deletes the old clip first; a failed render then leaves no
    // stale stamp.
    m_wholeClips.remove(clip);
    if (std::optional<VoiceTrackError> error = renderTrimmedClip(stored, clip, start, end)) {
        return {std::nullopt, std::move(error)};
    }
    // Remembered without measuring. A clip that is shorter than its window because the take ended
    // early would fail isClipValid, but is reused as long as its stamp holds.
    m_wholeClips.insert(clip, stampOf(clip));
    return {clip, std::nullopt};
}

std::pair<qint64, qint64> VoiceTrackManager::stampOf(const QString& clipPath)
{
    const QFileInfo file(clipPath);
    return {file.size(), file.lastModified().toMSecsSinceEpoch()};
}

std::optional<VoiceTrackError> VoiceTrackManager::renderTrimmedClip(const QString& sourcePath,
    const QString& destinationPath, double startSeconds, double endSeconds) const
{
    // QFile::rename does not overwrite, so the old clip must be gone before the finished one can
    // take its name.
    QFile existing(destinationPath);
    if (existing.exists() && !existing.remove()) {
        return VoiceTrackError::fileSystem(destinationPath + QStringLiteral(": ") + existing.errorString());
    }
    // Takes are recorded at the clip rate, so their frames are read as they are; another rate is
    // converted on the way.
    AudioDecoder decoder;
    const AudioDecodeStatus opened = decoder.open(sourcePath, kClipRate);
    if (opened == AudioDecodeStatus::noAudioData || (opened == AudioDecodeStatus::ok && decoder.info().sourceSampleRate <= 0)) {
        return VoiceTrackError::noAudio();
    }
    if (opened != AudioDecodeStatus::ok) {
        return VoiceTrackError::audio(decoder.lastMessage());
    }
    // The decoder was opened at kClipRate, so these frame numbers hold whatever the rate of the
    // source.
    const FrameRange range = frameRangeOf(startSeconds, endSeconds);
    if (decoder.seekToFrame(range.first) != AudioDecodeStatus::ok) {
        return VoiceTrackError::audio(decoder.lastMessage());
    }
    if (decoder.atEnd()) {
        // Being at the end after seeking to frame 0 means the file holds no audio; after seeking
        // further in, it means the window starts beyond the audio.
        return range.first == 0 ? VoiceTrackError::noAudio() : VoiceTrackError::emptyRange();
    }
    if (range.count() < 1) {
        return VoiceTrackError::emptyRange();
    }
    const QString partialPath = destinationPath + QStringLiteral(".rendering");
    CafWriter writer;
    if (!writer.open(partialPath)) {
        return VoiceTrackError::audio(writer.errorText());
    }
    // A take recorded in the clip's own format is copied frame for frame from its data chunk;
    // decoding it would only hand back the same samples at more cost.
    CafFrameReader takeFrames;
    // An injected m_clipFrameReader takes precedence, then the direct copy. If the CAF reader
    // cannot open the take, the decoder does the reading.
    const bool copiesFrames = !m_clipFrameReader && takeFrames.open(sourcePath);
    takeFrames.seekToFrame(range.first);
    // Two interleaved samples per frame, so 8192 frames need 16384 floats.
    std::vector<float> chunk(static_cast<std::size_t>(2 * kChunkFrames));
    // The window ends at the end of the file when it reaches beyond it; a read that fails before
    // either leaves the clip short.
    std::int64_t remaining = range.count();
    bool fileEnded = false;
    while (remaining > 0) {
        // A window of 20000 frames is read as 8192, 8192 and 3616.
        const std::int64_t wanted = std::min(remaining, kChunkFrames);
        const AudioReadResult read = m_clipFrameReader ? m_clipFrameReader(decoder, chunk.data(), wanted)
            : copiesFrames                             ? takeFrames.readInto(chunk.data(), wanted)
                                                       : decoder.readInto(chunk.data(), wanted);
        // Frames are written before the read's status is looked at, so those of a short last read
        // are kept.
        if (read.frames > 0 && !writer.writeInterleaved(chunk.data(), static_cast<int>(read.frames))) {
            writer.close();
            QFile::remove(partialPath);
            return VoiceTrackError::audio(writer.errorText());
        }
        remaining -= std::max<std::int64_t>(read.frames, 0);
        if (read.status != AudioDecodeStatus::ok || read.frames <= 0 || read.frames < wanted) {
            fileEnded = read.status == AudioDecodeStatus::ok && read.endOfStream;
            break;
        }
    }
    const bool closed = writer.close();
    // A clip that lacks frames of its window would air cut short under a name that claims the
    // whole window: it is never kept.
    const bool complete = remaining <= 0 || (fileEnded && writer.framesWritten() > 0);
    // With 12000 frames left in the file for a window of 20000, reads of 8192 and 3808 that finish
    // at the end of the stream make a complete clip. The same 12000 frames followed by a read
    // error are thrown away.
    if (!closed || !complete) {
        QFile::remove(partialPath);
        return VoiceTrackError::renderCutShort();
    }
    QFile partial(partialPath);
    if (!partial.rename(destinationPath)) {
        const QString reason = partial.errorString();
        QFile::remove(partialPath);
        return VoiceTrackError::fileSystem(destinationPath + QStringLiteral(": ") + reason);
    }
    return std::nullopt;
}

PlayoutItem VoiceTrackManager::makePlayoutItem(const VoiceTrackItem& track)
{
    const VoiceTrackResult<QString> clip = playableClipURL(track);
    // The duration passed on is the trimmed length for a clip and for the fallback alike.
    const QString path = clip.value.value_or(storedFilePath(track));
    return buildPlayoutItem(track.title, path, track, track.trimmedLengthSeconds());
}

PlayoutItem VoiceTrackManager::buildPlayoutItem(const QString& title, const QString& filePath,
    const std::optional<VoiceTrackItem>& track, double durationSeconds) const
{
    const double seconds = std::isfinite(durationSeconds) ? std::max(durationSeconds, 0.0) : 0.0;
    ImagingItem imaging;
    imaging.url = QUrl::fromLocalFile(filePath);
    imaging.title = title;
    imaging.duration = formatPlaybackTime(seconds);
    imaging.type = ImagingType::sweeper;
    imaging.isMetadataLoaded = true;
    imaging.publishMetadata = false;

    PlayoutItem item(imaging);
    item.isVoiceTrack = true;
    // Told by its own category, as its tab files it, not by the imaging type it plays as.
    item.artist = track ? track->categoryDisplayName() : QStringLiteral("Voice Track");
    item.voiceTrackDuckingEnabled = false;
    const bool playsStoredTake = track && track->durationSeconds > 0
        && standardizedPath(filePath) == standardizedPath(storedFilePath(*track));
    // The stored take still contains its trimmed parts, so the scan carries the trim points. A 10
    // s take trimmed to run from 2 s to 9 s gives 2, 9, 10 for the stored file, but 0, 7, 7 for
    // its clip.
    if (playsStoredTake) {
        item.silenceScan = SilenceScanResult::certain(
            track->effectiveTrimStartSeconds(), track->trimmedEndSeconds(), track->durationSeconds);
    } else {
        item.silenceScan = SilenceScanResult::certain(0, seconds, seconds);
    }
    return item;
}

void VoiceTrackManager::removeCachedClips(const QUuid& trackId) const
{
    const QDir clips(clipsDirectory());
    // Matching on the id alone also catches clips of earlier trims and leftover ".rendering"
    // files. Stamps in m_wholeClips may outlive the files; playableClipURL checks that a clip
    // exists before it consults them.
    const QString prefix = QStringLiteral("vt-") + uuidText(trackId) + QStringLiteral("-");
    for (const QString& name : clips.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(prefix)) {
            QFile::remove(clips.filePath(name));
        }
    }
}

} // namespace kestovane
