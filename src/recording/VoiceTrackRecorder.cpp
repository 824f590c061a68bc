/*
 * Runs a voice take from the microphone into the library. startRecording lets the source write to
 * a path chosen here, and stopRecording packs that path and the title into a Take, which the
 * source's finish callback passes on to VoiceTrackManager::addRecording. When finishing or filing
 * fails, recover tries the recorder's own file, waiting for the writer to release it if it may
 * still be writing. That route ends in succeed or fail, and both clear the finalizing state. A
 * take aborted while recording is deleted as soon as its file is released, and
 * recoverUnfinishedTakes files what an earlier run left in the folder.
 */
#include "recording/VoiceTrackRecorder.h"

#include "microphone/MicrophoneService.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/JsonConventions.h"
#include "recording/MicrophoneVoiceTakes.h"
#include "recording/VoiceTrackManager.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QFileInfo>

namespace kestovane {

namespace {

const QString kRecorderDomain = QStringLiteral("Kestovane.VT");
const QString kAudioInputDomain = QStringLiteral("Kestovane.AudioInput");
const QString kAudioFileDomain = QStringLiteral("Kestovane.AudioFile");
// Shared by startRecording, which names files with it, and recoverUnfinishedTakes, which finds
// them by it; changing it would leave older leftovers unnoticed.
const QString kTakePrefix = QStringLiteral("kestovane-vt-");

VoiceTrackError serviceGoneWarning()
{
    return {kRecorderDomain, -3, QStringLiteral("Microphone service unavailable while finalizing voice track.")};
}

VoiceTrackError audioFileError(AudioDecodeStatus status, const QString& message)
{
    return {kAudioFileDomain, static_cast<int>(status), message};
}

// A take cut off mid-write stops short of the length its header states; only a whole file is
// filed.
bool decodesToItsEnd(const QString& path)
{
    AudioDecoder decoder;
    if (decoder.open(path) != AudioDecodeStatus::ok) {
        return false;
    }
    const AudioStreamInfo info = decoder.info();
    const AudioDuration counted = decoder.countDuration();
    if (counted.status != AudioDecodeStatus::ok || counted.sampleRate <= 0) {
        return false;
    }
    const double oneFrame = 1.0 / counted.sampleRate;
    // A file that states no length passes once it has been decoded without error. Otherwise up to
    // one frame may be lacking: for a stated 10 s at 48000 Hz, 480000 decoded frames pass, but
    // 470000, about 9.79 s, do not.
    return info.statedDurationSeconds <= 0 || counted.seconds() >= info.statedDurationSeconds - oneFrame;
}

} // namespace

// One stopped take on its way into the library.
struct VoiceTrackRecorder::Take {
    // The path the recorder itself chose, kept apart from the one the source reports so that there
    // is a file to fall back on.
    QString ownPath;
    QString title;
    // Becomes null if the manager is destroyed while the take is being finished.
    QPointer<VoiceTrackManager> manager;
    std::optional<TimerId> releaseWait;
    // Must be set before the take is put in m_waitingForRelease, as both the timeout and
    // noteReleased read it without a check.
    std::optional<VoiceTrackError> pendingWarning;
};

VoiceTrackRecorder::VoiceTrackRecorder(QObject* parent)
    : KestovaneObservableModel(parent)
    , m_clock(Clock::shared())
{
}

VoiceTrackRecorder::~VoiceTrackRecorder()
{
    stopDurationTimer();
    // The wait timer belongs to the shared clock, so it is cancelled here. The waiting take's file
    // is not deleted and can be picked up by recoverUnfinishedTakes.
    if (m_waitingForRelease && m_waitingForRelease->releaseWait) {
        m_clock.cancel(*m_waitingForRelease->releaseWait);
    }
}

MicrophoneService* VoiceTrackRecorder::microphoneService() const
{
    return m_microphoneService;
}

void VoiceTrackRecorder::setMicrophoneService(MicrophoneService* service)
{
    if (m_microphoneService == service) {
        return;
    }
    m_microphoneService = service;
    // The adapter is owned here, while setTakeSource merely gets a pointer to it. Without a
    // service there is no source, and startRecording reports the microphone as unavailable.
    m_microphoneTakes = service ? std::make_unique<MicrophoneVoiceTakes>(service) : nullptr;
    setTakeSource(m_microphoneTakes.get());
    emit microphoneServiceChanged();
}

void VoiceTrackRecorder::setTakeSource(VoiceTakeRecorder* source)
{
    if (m_source) {
        // Late signals from a replaced source must not be taken for news about the current take.
        disconnect(m_source, nullptr, this, nullptr);
    }
    m_source = source;
    if (source) {
        connect(source, &VoiceTakeRecorder::fileReleased, this, &VoiceTrackRecorder::noteReleased);
        connect(source, &VoiceTakeRecorder::takeAborted, this, &VoiceTrackRecorder::handleTakeAborted);
    }
}

VoiceTrackManager* VoiceTrackRecorder::manager() const
{
    return m_manager;
}

void VoiceTrackRecorder::setManager(VoiceTrackManager* manager)
{
    if (m_manager == manager) {
        return;
    }
    m_manager = manager;
    emit managerChanged();
}

void VoiceTrackRecorder::setIsRecording(bool recording)
{
    assignIfChanged(m_isRecording, recording, &VoiceTrackRecorder::isRecordingChanged);
}

void VoiceTrackRecorder::setIsFinalizing(bool finalizing)
{
    assignIfChanged(m_isFinalizing, finalizing, &VoiceTrackRecorder::isFinalizingChanged);
}

void VoiceTrackRecorder::setRecordingDuration(double seconds)
{
    assignIfChanged(m_recordingDuration, seconds, &VoiceTrackRecorder::recordingDurationChanged);
}

void VoiceTrackRecorder::setStatusText(const QString& text)
{
    assignIfChanged(m_statusText, text, &VoiceTrackRecorder::statusTextChanged);
}

QString VoiceTrackRecorder::describeRecorderError(const VoiceTrackError& error)
{
    // A message "Disk full" from Kestovane.AudioInput with code 7 reads "Disk full
    // [Kestovane.AudioInput 7]".
    return QStringLiteral("%1 [%2 %3]").arg(error.message, error.domain).arg(error.code);
}

QString VoiceTrackRecorder::takesInProgressFolder()
{
    // Under application support, so that a take interrupted by a crash is still there at the next
    // start.
    return QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("Voice takes in progress"));
}

void VoiceTrackRecorder::recoverUnfinishedTakes()
{
    // The file of a running take lies in the same folder and matches the same pattern, so nothing
    // is collected while one is being recorded or finalized.
    if (m_isRecording || m_isFinalizing || !m_manager) {
        return;
    }
    // Oldest first: addRecording puts each take at the front, so the newest recovered take ends up
    // on top.
    const QFileInfoList leftovers = QDir(takesInProgressFolder())
                                        .entryInfoList({kTakePrefix + QStringLiteral("*.caf")}, QDir::Files, QDir::Time | QDir::Reversed);
    QStringList recovered;
    QStringList kept;
    for (const QFileInfo& leftover : leftovers) {
        const QString path = leftover.absoluteFilePath();
        const AudioFileDuration measured = audioFileDuration(QUrl::fromLocalFile(path));
        const QLocale locale;
        const QString title = QStringLiteral("Recovered take ")
            + locale.toString(leftover.lastModified().toLocalTime(), QLocale::ShortFormat);
        // An unreadable or empty file gets a result without a value and is listed as kept, as is a
        // file that addRecording could not move. Neither is deleted.
        const VoiceTrackResult<VoiceTrackItem> filed = measured.ok() && measured.seconds > 0
            ? m_manager->addRecording(path, title, std::nullopt, measured.seconds)
            : VoiceTrackResult<VoiceTrackItem>{};
        if (filed.ok()) {
            recovered.append(filed.value->title);
        } else {
            kept.append(path);
        }
    }
    // A file that could not be filed matters more than those that were, so it is reported first,
    // and only the first path is named. With no leftovers the status text stays as it is.
    if (!kept.isEmpty()) {
        setStatusText(QStringLiteral("An unfinished voice take could not be read; it is kept at ") + kept.first());
    } else if (recovered.size() == 1) {
        setStatusText(QStringLiteral("Recovered an unfinished voice track: ") + recovered.first());
    } else if (!recovered.isEmpty()) {
        setStatusText(QStringLiteral("Recovered %1 unfinished voice tracks").arg(recovered.size()));
    }
}

void VoiceTrackRecorder::startRecording()
{
    // One take at a time, finalizing included: m_tempPath and m_waitingForRelease each have room
    // for a single take.
    if (m_isRecording || m_isFinalizing) {
        return;
    }
    if (!m_source) {
        setStatusText(QStringLiteral("Microphone service unavailable"));
        return;
    }
    if (m_source->permissionState() != VoiceTakeRecorder::PermissionState::authorized) {
        setStatusText(QStringLiteral("Microphone permission is required before recording a VT"));
        return;
    }
    QDir().mkpath(takesInProgressFolder());
    const QString path = QDir(takesInProgressFolder())
                             .filePath(kTakePrefix + uuidText(QUuid::createUuid()) + QStringLiteral(".caf"));
    // The path, start time and timer are set once the source has accepted the take, so a refused
    // start leaves no recording state behind.
    if (const std::optional<VoiceTakeError> error = m_source->startVoiceTrackRecording(path)) {
        setStatusText(QStringLiteral("Could not start VT recording: ") + error->message);
        return;
    }
    m_tempPath = path;
    m_startedAt = m_clock.now();
    setRecordingDuration(0);
    stopDurationTimer();
    QPointer<VoiceTrackRecorder> self(this);
    // Each tick computes the duration from the start time instead of adding up ticks, so late
    // ticks cause no drift: a tick 2350 ms after the start shows 2.35 s.
    m_timer = m_clock.every(
        kTickSeconds,
        [self] {
            // Once the take has ended m_startedAt is empty, and a tick that still arrives changes
            // nothing.
            if (self && self->m_startedAt) {
                self->setRecordingDuration(double(self->m_startedAt->msecsTo(self->m_clock.now())) / 1000.0);
            }
        },
        this);
    setIsRecording(true);
    setStatusText(QStringLiteral("Recording voice track..."));
}

void VoiceTrackRecorder::stopDurationTimer()
{
    if (m_timer) {
        m_clock.cancel(*m_timer);
        m_timer.reset();
    }
}

void VoiceTrackRecorder::stopRecording(const QString& title)
{
    if (!m_isRecording) {
        return;
    }
    setIsRecording(false);
    setIsFinalizing(true);
    stopDurationTimer();
    auto take = std::make_shared<Take>();
    // Moves the path into the take and empties m_tempPath, so the recorder no longer treats it as
    // the take being recorded.
    take->ownPath = std::exchange(m_tempPath, QString());
    take->title = title;
    take->manager = m_manager;
    m_startedAt.reset();
    setStatusText(QStringLiteral("Finalizing voice track..."));
    if (!take->manager) {
        setIsFinalizing(false);
        setStatusText(QStringLiteral("Recording stopped"));
        return;
    }
    finalizeTake(take);
}

void VoiceTrackRecorder::finalizeTake(const std::shared_ptr<Take>& take)
{
    if (!m_source) {
        // Losing the source does not mean losing the take: its file may already be readable, and
        // recover tries that.
        recover(take, serviceGoneWarning());
        return;
    }
    QPointer<VoiceTrackRecorder> self(this);
    // The callback shares ownership of the take, which keeps it alive until the source answers;
    // the recorder itself may be gone by then.
    m_source->finishVoiceTrackRecording([self, take](const VoiceTakeRecorder::Finished& finished) {
        if (self) {
            self->fileFinishedTake(take, finished);
        }
    });
}

void VoiceTrackRecorder::fileFinishedTake(const std::shared_ptr<Take>& take, const VoiceTakeRecorder::Finished& finished)
{
    if (finished.error) {
        recover(take, {kAudioInputDomain, finished.error->code, finished.error->message});
        return;
    }
    QString path = finished.path;
    // The reported path is preferred; the recorder's own path stands in when no file exists there.
    if (!QFileInfo::exists(path) && !take->ownPath.isEmpty()) {
        path = take->ownPath;
    }
    const VoiceTrackResult<VoiceTrackItem> filed = fileTake(*take, path);
    if (!filed.ok()) {
        // recover makes a second attempt from the take's own file, so a failure here is not yet
        // final.
        recover(take, *filed.error);
        return;
    }
    // A file of only the writer's filler silence is filed, but not reported as a recorded voice.
    succeed(*filed.value, finished.noAudio ? QStringLiteral(" (no microphone audio was captured)") : QString());
}

VoiceTrackResult<VoiceTrackItem> VoiceTrackRecorder::fileTake(const Take& take, const QString& path)
{
    // The length has to be read first, because addRecording moves the file away from this path.
    const AudioFileDuration measured = audioFileDuration(QUrl::fromLocalFile(path));
    if (!measured.ok()) {
        return {std::nullopt, audioFileError(measured.status, measured.message)};
    }
    if (!take.manager) {
        return {std::nullopt, serviceGoneWarning()};
    }
    return take.manager->addRecording(path, take.title, std::nullopt, measured.seconds);
}

void VoiceTrackRecorder::succeed(const VoiceTrackItem& track, const QString& note)
{
    // Set before finalizing ends, so whoever reacts to that change already finds the new id.
    assignIfChanged(m_lastSavedTrackID, std::optional<QUuid>(track.id), &VoiceTrackRecorder::lastSavedTrackIDChanged);
    setIsFinalizing(false);
    setStatusText(QStringLiteral("Saved VT: ") + track.title + note);
}

void VoiceTrackRecorder::recover(const std::shared_ptr<Take>& take, const VoiceTrackError& warning)
{
    // Without a file of its own the take has nothing to recover, and the warning is reported as it
    // is.
    if (take->ownPath.isEmpty() || !QFileInfo::exists(take->ownPath)) {
        fail(take, warning);
        return;
    }
    // Only a timed-out finish leaves the writer possibly at work. The domain is compared too,
    // because a code has meaning only within its domain.
    const bool writerMayStillWrite = warning.domain == kAudioInputDomain && warning.code == VoiceTakeError::finalizationTimedOutCode;
    // The release may have been signalled before the error arrived; waiting for it then would end
    // in the timeout.
    if (!writerMayStillWrite || m_releasedPaths.contains(take->ownPath)) {
        recoverReleasedFile(take, warning);
        return;
    }
    // The abandoned finish goes on writing: file the take only once the writer has closed it.
    take->pendingWarning = warning;
    m_waitingForRelease = take;
    QPointer<VoiceTrackRecorder> self(this);
    // isFinalizing stays true during the wait, so no new take can start. If the release does not
    // come in time, fail reports the take but leaves its file in the folder.
    take->releaseWait = m_clock.after(
        kReleaseWaitSeconds,
        [self, take] {
            // Checks that this very take is still the one waiting, so an outdated timer cannot end
            // another take's wait.
            if (self && self->m_waitingForRelease == take) {
                self->m_waitingForRelease.reset();
                self->fail(take, *take->pendingWarning);
            }
        },
        this);
}

void VoiceTrackRecorder::handleTakeAborted(const VoiceTakeError& error)
{
    // Once stopRecording has run, the finish callback decides what becomes of the take, so an
    // abort is ignored here.
    if (!m_isRecording) {
        return;
    }
    setIsRecording(false);
    stopDurationTimer();
    m_startedAt.reset();
    const QString path = std::exchange(m_tempPath, QString());
    printDiagnosticLine(QStringLiteral("VoiceTrackRecorder: take stopped: ")
        + describeRecorderError({kAudioInputDomain, error.code, error.message}));
    setStatusText(QStringLiteral("Microphone lost: the take was stopped"));
    // The abort and the release can arrive in either order. If the file is already released it is
    // deleted now; otherwise noteReleased deletes it once the writer lets go.
    if (m_releasedPaths.contains(path)) {
        discardReleasedTake(path);
    } else {
        m_discardOnRelease = path;
    }
}

void VoiceTrackRecorder::discardReleasedTake(const QString& path)
{
    m_releasedPaths.remove(path);
    QFile::remove(path);
}

void VoiceTrackRecorder::noteReleased(const QString& path)
{
    if (!path.isEmpty() && path == m_discardOnRelease) {
        m_discardOnRelease.clear();
        discardReleasedTake(path);
        return;
    }
    // Remembered for recover and handleTakeAborted, which may ask about this path after the signal
    // has passed.
    m_releasedPaths.insert(path);
    const std::shared_ptr<Take> take = m_waitingForRelease;
    if (!take || take->ownPath != path) {
        return;
    }
    // The wait is ended and its timer cancelled before the file is handled, so the timeout cannot
    // report the same take as failed.
    m_waitingForRelease.reset();
    if (take->releaseWait) {
        m_clock.cancel(*take->releaseWait);
    }
    recoverReleasedFile(take, *take->pendingWarning);
}

void VoiceTrackRecorder::recoverReleasedFile(const std::shared_ptr<Take>& take, const VoiceTrackError& warning)
{
    // The note has served its purpose once the file is dealt with, whatever the outcome below.
    m_releasedPaths.remove(take->ownPath);
    if (!decodesToItsEnd(take->ownPath)) {
        fail(take, warning);
        return;
    }
    const VoiceTrackResult<VoiceTrackItem> filed = fileTake(*take, take->ownPath);
    if (!filed.ok()) {
        // The original warning is reported rather than this second error, since it tells why the
        // take needed recovering.
        fail(take, warning);
        return;
    }
    succeed(*filed.value, QStringLiteral(" (recovered after recorder warning: ") + describeRecorderError(warning) + QStringLiteral(")"));
}

void VoiceTrackRecorder::fail(const std::shared_ptr<Take>& take, const VoiceTrackError& warning)
{
    QString text = QStringLiteral("VT save failed: ") + describeRecorderError(warning);
    // The file is left where it is, and the message names the place so the user can find it.
    if (!take->ownPath.isEmpty() && QFileInfo::exists(take->ownPath)) {
        text += QStringLiteral(" (the take is kept at ") + take->ownPath + QStringLiteral(")");
    }
    setIsFinalizing(false);
    setStatusText(text);
}

} // namespace kestovane
