/*
 * Takes a program recording from its start to a saved file. startRecording opens a CAF in the
 * in-progress folder and registers the sink that fills it; a repeating tick then refreshes
 * duration, losses and status. stopRecording leads through drainStoppedRecording and
 * finishRecording to a worker that exports the file and comes back to the main thread through
 * applyOutcome. The worker gets copies of what it needs, so it reads no member of the service.
 * m_isRecording and m_isFinalizing guard the path: start and recovery return at once while either
 * is set. Recovery sends files left by an earlier run through the same export.
 */
#include "recording/RecordingService.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/CafWriter.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/foundation/StoredFolderBookmarks.h"
#include "platform/foundation/UserDefaults.h"
#include "recording/ProgramRecordingSink.h"
#include "streaming/BroadcastService.h"
#include "streaming/LameManager.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cmath>
#include <thread>

namespace kestovane {

namespace {

const QString kRecoveringStatus = QStringLiteral("Recovering an unfinished recording...");
// Shared by startRecording, which names the files, and the recovery, which finds them by this
// prefix; a recording left under another prefix would not be found.
const QString kTemporaryPrefix = QStringLiteral("kestovane-recording-");
// Added after the whole file name, so a note ends in ".caf.exporting" and does not match the
// "*.caf" pattern by which the recovery lists recordings.
const QString kPartialFilesNoteSuffix = QStringLiteral(".exporting");

// The folder exists (it is created when missing) and takes new files.
bool isWritableFolder(const QString& path)
{
    // mkpath also succeeds when the folder is already there, so a folder deleted since the
    // recording began is made again here.
    if (path.isEmpty() || !QDir().mkpath(path)) {
        return false;
    }
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// The base name carries no extension and is fixed before the worker starts, so the note of partial
// files and the export itself work from the same name.
struct PendingExport {
    QString temporaryPath;
    QString baseName;
};

// Exports each recording into `folder`, or into the fallback folder when `folder` cannot be
// written; the outcome of the last one, with the text that names the fallback folder.
struct ExportRun {
    RecordingExportOutcome outcome;
    QString statusSuffix;
};

// Into `folder`; into the fallback folder when `folder` cannot be written or could not take the
// file (a full disk). A recording no folder took stays where it is, and the status says where.
RecordingExportOutcome exportOne(const PendingExport& recording, const QString& folder, const RecordingExport::Steps& steps,
    QString* statusSuffix)
{
    using Kind = RecordingExportOutcome::Kind;
    // Kept for the status text: it tells a folder that could not be written from one that passed
    // this check but then failed to take the file.
    const bool writable = isWritableFolder(folder);
    if (writable) {
        const RecordingExportOutcome outcome = RecordingExport::run(recording.temporaryPath, folder, recording.baseName, steps);
        // noAudio returns here too: a recording without a frame would be just as empty in the
        // fallback folder, so no second attempt is made.
        if (outcome.kind != Kind::failed) {
            statusSuffix->clear();
            return outcome;
        }
    }
    const QString fallback = RecordingService::fallbackFolder();
    // A default outcome has kind failed, so "no fallback to try" and "the fallback failed too"
    // meet in the same branch below. When the fallback is the chosen folder itself, it is not
    // tried a second time.
    RecordingExportOutcome outcome = fallback == folder || !isWritableFolder(fallback)
        ? RecordingExportOutcome{}
        : RecordingExport::run(recording.temporaryPath, fallback, recording.baseName, steps);
    // The file is looked up before its path is promised to the operator; when it no longer exists
    // the status only says that the save failed.
    if (outcome.kind == Kind::failed) {
        outcome.statusText = RecordingExport::kSaveFailedStatus;
        *statusSuffix = QFile::exists(recording.temporaryPath)
            ? QStringLiteral(". The recording is kept at ") + QDir::toNativeSeparators(recording.temporaryPath)
            : QString();
    } else if (outcome.kind == Kind::noAudio) {
        statusSuffix->clear();
    } else {
        *statusSuffix = writable ? QStringLiteral(" (the recording folder could not take the file)")
                                 : QStringLiteral(" (the recording folder could not be written)");
    }
    return outcome;
}

// Beside the recording while it is exported: the hidden files the export may leave if the
// process is killed meanwhile, for the next start to remove.
QString partialFilesNotePath(const QString& temporaryPath)
{
    return temporaryPath + kPartialFilesNoteSuffix;
}

// Works through the list one by one on the calling worker. Outcome and suffix are overwritten each
// time, so after three recordings the status tells of the third.
ExportRun exportRecordings(const QList<PendingExport>& recordings, const QString& folder, const RecordingExport::Steps& steps)
{
    ExportRun run;
    for (const PendingExport& recording : recordings) {
        const QString note = partialFilesNotePath(recording.temporaryPath);
        // Both folders are noted because exportOne may turn to the fallback halfway: with three
        // partial names per folder, that is six lines for one recording. The note is written
        // before the export starts, so a kill during the export still finds the names on disk. A
        // note that cannot be written is only logged; the recording is exported all the same.
        const QStringList partials = RecordingExport::partialPaths(folder, recording.baseName)
            + RecordingExport::partialPaths(RecordingService::fallbackFolder(), recording.baseName);
        if (const FileWriteResult written = writeFileAtomically(note, partials.join(u'\n').toUtf8()); !written) {
            printDiagnosticLine(QStringLiteral("RecordingService: could not note the export's files: ") + written.error);
        }
        run.outcome = exportOne(recording, folder, steps, &run.statusSuffix);
        // Removed whatever the outcome, since an export that returned has cleaned up its own
        // partial files.
        QFile::remove(note);
    }
    return run;
}

// The hidden files named by the notes of exports an earlier run began and did not end.
void removePartialFilesOfUnfinishedExports(const QString& inProgressFolder)
{
    const QDir folder(inProgressFolder);
    for (const QFileInfo& note : folder.entryInfoList({kTemporaryPrefix + QLatin1Char('*') + kPartialFilesNoteSuffix}, QDir::Files)) {
        QFile file(note.absoluteFilePath());
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
        for (const QString& path : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts)) {
            // The lines are text read back from disk, so a path is deleted only when it has the
            // form of a partial file and is a regular file. Without the check a damaged note could
            // remove something else.
            if (RecordingExport::isPartialPath(path) && QFileInfo(path).isFile()) {
                QFile::remove(path);
            }
        }
        // The note goes even when it could not be read, so it is not met again at each start.
        // QFile::remove closes the file first, which matters where an open file cannot be deleted.
        file.remove();
    }
}

} // namespace

RecordingService::RecordingService(QObject* parent)
    : QObject(parent)
    , m_sink(std::make_shared<ProgramRecordingSink>())
    , m_clock(Clock::shared())
    , m_lameLocator([] { return LameManager::executableForEncoder(); })
{
    UserDefaults::standard().observe(kFolderKey, this, [this] { followRecordingFolder(); });
}

// A problem that only wanted a folder ends as soon as one is chosen, not at the next Record; a
// recording left unfinished for want of one is saved there at once.
void RecordingService::followRecordingFolder()
{
    // During a recording or an export the status line belongs to that work, and the recording
    // keeps the folder resolved at its start. The change may also have cleared the setting, hence
    // the last test.
    if (m_isRecording || m_isFinalizing || !hasRecordingFolder()) {
        return;
    }
    if (m_statusText == kNoFolderStatus) {
        setStatusText(kReadyStatus);
    } else if (m_statusText.startsWith(kUnfinishedKeptPrefix)) {
        recoverUnfinishedRecordings();
    }
}

// Ends the timers first so none fires into a half-destroyed object, then detaches the sink before
// its writer is dropped. The CAF is not deleted: a recording running at quit stays in the
// in-progress folder for the next start to recover. An export still running is not waited for
// here.
RecordingService::~RecordingService()
{
    stopDurationTimer();
    m_clock.cancel(m_finishTimer);
    m_sink->setActive(false);
    registerSink(false);
    m_sink->setWriter(nullptr);
}

void RecordingService::setBroadcastService(BroadcastService* service)
{
    if (m_broadcastService == service) {
        return;
    }
    m_broadcastService = service;
    emit broadcastServiceChanged();
}

BroadcastService* RecordingService::broadcastService() const
{
    return m_broadcastService;
}

std::optional<QUrl> RecordingService::recordingFolderURL()
{
    return storedBookmarkURL(kFolderKey);
}

QString RecordingService::inProgressFolder()
{
    return QDir(AppPaths::caches()).filePath(kInProgressFolderName);
}

QString RecordingService::fallbackFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)).filePath(kFallbackFolderName);
}

void RecordingService::setLameLocator(RecordingExport::LameLocator locator)
{
    m_lameLocator = std::move(locator);
}

void RecordingService::setExportSteps(RecordingExport::Steps steps)
{
    m_exportSteps = std::move(steps);
}

// Steps given through setExportSteps win, and the locator then plays no part. Both callers ask on
// the main thread when an export begins and hand the worker its own copy, so a later change
// touches only the next export.
RecordingExport::Steps RecordingService::exportSteps() const
{
    return m_exportSteps ? *m_exportSteps : RecordingExport::standardSteps(m_lameLocator);
}

// Checks folder, mix and file in turn; each failure leaves the service not recording, with a
// status that needs attention. Only after the file is open does any recording state change to a
// running one.
void RecordingService::startRecording()
{
    if (m_isRecording || m_isFinalizing) {
        return;
    }
    const std::optional<QUrl> folder = recordingFolderURL();
    if (!folder) {
        setStatusText(kNoFolderStatus, true);
        return;
    }
    if (!m_broadcastService) {
        setStatusText(kNoMixStatus, true);
        return;
    }
    // The result is not tested: if the folder cannot be made, opening the file in it fails below
    // and that error reaches the status.
    QDir().mkpath(inProgressFolder());
    // A fresh UUID for each recording keeps an earlier CAF, still there because its export failed,
    // from being overwritten.
    const QString path = QDir(inProgressFolder())
                             .filePath(kTemporaryPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                 + QStringLiteral(".caf"));
    auto writer = std::make_shared<CafWriter>();
    if (!writer->open(path)) {
        m_sink->setWriter(nullptr);
        m_temporaryPath.reset();
        setStatusText(kCouldNotStartPrefix + writer->errorText(), true);
        return;
    }
    m_sink->resetHealth();
    // The writer is in place before the sink is made active and registered, so the first block to
    // arrive has a file to go to.
    m_sink->setWriter(std::move(writer));
    m_temporaryPath = path;
    m_folder = folder;
    m_sink->setActive(true);
    registerSink(true);
    m_startedAt = m_clock.now();
    m_startedAtMonotonic = m_clock.monotonicSeconds();
    m_lastSeenBlocks = 0;
    // Counting from the start gives the mix the full kSilentMixSeconds to deliver its first block
    // before the status reports silence.
    m_lastBlockAt = m_startedAtMonotonic;
    // The mix's counters are not reset for a recording, so their values now are the baseline:
    // 1,000 dropped frames here and 1,500 later make 500 for this recording.
    m_mixDroppedAtStart = m_broadcastService->mixDroppedFrames();
    m_mixHolesAtStart = m_broadcastService->mixHoleFrames();
    if (m_lostSeconds != 0 || m_holeSeconds != 0) {
        m_lostSeconds = 0;
        m_holeSeconds = 0;
        emit lostSecondsChanged();
    }
    setRecordingDuration(0);
    setLastSavedRecordingName(std::nullopt);
    startDurationTimer();
    setIsRecording(true);
    // The status needs attention whenever it is anything but the plain "Recording to" line; tick
    // applies the same rule.
    setStatusText(recordingStatus(), recordingStatus() != kRecordingToPrefix + folderName());
}

// Runs on each tick and once more after the drain. When the streaming service is gone, the last
// known figures stay.
void RecordingService::noteLostAudio()
{
    if (!m_broadcastService) {
        return;
    }
    m_broadcastService->logMixDrops();
    const double lost = double(m_broadcastService->mixDroppedFrames() - m_mixDroppedAtStart) / BroadcastService::kMixSampleRate;
    const double holes = double(m_broadcastService->mixHoleFrames() - m_mixHolesAtStart) / BroadcastService::kMixSampleRate;
    // Comparing doubles exactly works here: unchanged frame counts give the same quotients, so the
    // signal is sent only when a count moved.
    if (lost != m_lostSeconds || holes != m_holeSeconds) {
        m_lostSeconds = lost;
        m_holeSeconds = holes;
        emit lostSecondsChanged();
    }
}

QString RecordingService::lostAudioText() const
{
    QStringList lines;
    if (m_lostSeconds > 0) {
        lines << QStringLiteral("%1 s of the program lost before the recorder").arg(m_lostSeconds, 0, 'f', 2);
    }
    lines << BroadcastService::holeText(m_holeSeconds, QStringLiteral("the recording"));
    // Drops an empty hole text, so join leaves no stray line break and the result is "" when there
    // is nothing to tell.
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

void RecordingService::stopRecording()
{
    if (!m_isRecording) {
        return;
    }
    // The recording holds exactly its clock: the mix's blocks of the last moments, still on their
    // way, are taken up to the moment of the stop.
    setRecordingDuration(m_clock.monotonicSeconds() - m_startedAtMonotonic);
    // The clock's length in frames, rounded. drainStoppedRecording computes its target with the
    // same expression; if the two differed, the drain could wait for frames the limit keeps out.
    m_sink->setFrameLimit(std::llround(m_recordingDuration * BroadcastService::kMixSampleRate));
    setIsRecording(false);
    setIsFinalizing(true);
    stopDurationTimer();
    // Path, folder and name travel in the timer's closure from here on, because m_temporaryPath is
    // cleared below while the file still has to be finished.
    const QString temporaryPath = m_temporaryPath.value_or(QString());
    const QUrl folder = m_folder.value_or(QUrl());
    // The saved file is named after the moment of the stop, not of the start.
    const QString baseName = RecordingExport::makeRecordingBaseName(m_clock.now());
    m_temporaryPath.reset();
    m_startedAt.reset();
    setStatusText(kFinalizingStatus);
    // The sink stays active and registered during this delay, so late blocks still reach the file
    // up to the frame limit.
    m_finishTimer = m_clock.after(kFinishDelay, [this, temporaryPath, folder, baseName] {
        drainStoppedRecording(temporaryPath, folder, baseName, 0.0);
    }, this);
}

// Calls itself through the timer until the file holds its clock, a write has failed or the wait is
// used up. `waited` adds up poll intervals rather than measured time: 1.5 s in steps of 0.05 s is
// about 30 looks, so with the finish delay a stalled mix holds the export back for roughly 1.85 s.
void RecordingService::drainStoppedRecording(const QString& temporaryPath, const QUrl& folder, const QString& baseName,
    double waited)
{
    m_finishTimer = kNoTimer;
    const bool holdsItsClock = m_sink->framesWritten() >= std::llround(m_recordingDuration * BroadcastService::kMixSampleRate);
    if (!holdsItsClock && !m_sink->lastWriteError() && waited < kStopDrainSeconds) {
        m_finishTimer = m_clock.after(kStopDrainPollSeconds, [this, temporaryPath, folder, baseName, waited] {
            drainStoppedRecording(temporaryPath, folder, baseName, waited + kStopDrainPollSeconds);
        }, this);
        return;
    }
    // The duration timer ended at the stop, so this last look catches what the mix lost since
    // then. It has to come before finishRecording, which copies the figures for the worker.
    noteLostAudio();
    m_sink->setActive(false);
    registerSink(false);
    finishRecording(temporaryPath, folder, baseName);
}

// A snapshot taken on the main thread, so that note() can run on the worker without touching the
// service.
RecordingService::ShortRecording RecordingService::shortRecording() const
{
    ShortRecording facts;
    facts.recordedSeconds = m_recordingDuration;
    facts.writtenSeconds = double(m_sink->framesWritten()) / CafWriter::kSampleRate;
    facts.writeError = m_sink->lastWriteError();
    facts.lostSeconds = m_lostSeconds;
    facts.holeSeconds = m_holeSeconds;
    return facts;
}

// A recording shorter than its clock (the disk filled, writes failed, the mix stalled) says what
// it holds. The file itself is counted when writes failed: frames accepted into its buffer may
// never have reached the disk. Silence where the program played is told beside it.
QString RecordingService::ShortRecording::note(const QString& temporaryPath) const
{
    const QString holeNote = holeSeconds > 0
        ? QStringLiteral(" (%1 s of silence where the program played: it reached the mix late)").arg(holeSeconds, 0, 'f', 2)
        : QString();
    double held = writtenSeconds;
    // With 10.0 s recorded and 9.95 s written, the gap is within the 0.1 s tolerance and the file
    // is not even opened. After a write error the written count is not relied on, and the file is
    // measured whatever it says.
    if (!writeError && held > recordedSeconds - kShortRecordingToleranceSeconds) {
        return holeNote;
    }
    AudioDecoder decoder;
    // If the file does not open, the sink's written count stays the best figure known.
    if (decoder.open(temporaryPath) == AudioDecodeStatus::ok) {
        held = decoder.countDuration().seconds();
    }
    if (held > recordedSeconds - kShortRecordingToleranceSeconds) {
        return holeNote;
    }
    QString cause;
    // A write error outranks lost seconds as the cause; with neither, the note gives the two
    // lengths alone.
    if (writeError) {
        cause = QStringLiteral(": ") + *writeError;
    } else if (lostSeconds > 0) {
        cause = QStringLiteral(": %1 s lost before the recorder").arg(lostSeconds, 0, 'f', 1);
    }
    // For 7.5 s held of 10.0 s with the error "disk full" this reads " (it holds 7.5 s of the 10.0
    // s recorded: disk full)". The cause is filled in last, so a "%1" inside an error text is not
    // taken for a place to put a number.
    return QStringLiteral(" (it holds %1 s of the %2 s recorded%3)")
               .arg(held, 0, 'f', 1)
               .arg(recordedSeconds, 0, 'f', 1)
               .arg(cause)
        + holeNote;
}

void RecordingService::finishRecording(const QString& temporaryPath, const QUrl& folder, const QString& baseName)
{
    // The file closes when the last reference goes: here, or when a write still running returns.
    const std::weak_ptr<CafWriter> closing = m_sink->releaseWriter();
    // Without a path or a folder there is nothing to export, so the finalizing state ends here
    // instead of in applyOutcome.
    if (temporaryPath.isEmpty() || folder.isEmpty()) {
        m_startedAt.reset();
        setIsFinalizing(false);
        setStatusText(kStoppedStatus);
        return;
    }
    const RecordingExport::Steps steps = exportSteps();
    const QList<PendingExport> recordings{{temporaryPath, baseName}};
    const QString folderPath = folder.toLocalFile();
    const ShortRecording facts = shortRecording();
    // Tested only inside the main-thread callback: if the service was destroyed during the export,
    // the file is still saved and just the status update is dropped.
    QPointer<RecordingService> self(this);
    m_export = QtConcurrent::run(&workerThreadPool(), [self, recordings, folderPath, steps, closing, facts] {
        // Waits on the worker, so the main thread is not held up, until the writer is gone and the
        // file is closed. Measuring or exporting earlier could read a file still being written.
        while (!closing.expired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Has to come before the export, which may delete the CAF that note() measures.
        const QString shortNote = facts.note(recordings.first().temporaryPath);
        const ExportRun run = exportRecordings(recordings, folderPath, steps);
        runOnMainThread([self, run, shortNote] {
            if (self) {
                self->applyOutcome(run.outcome, QString(), run.statusSuffix, shortNote);
            }
        });
    });
}

// Common end of a normal export and of a recovery; the recovery passes a prefix and no short note.
// The status is prefix, outcome, folder suffix and, only for a saved file, the short note. A
// recording that was not saved, or was saved short, needs attention.
void RecordingService::applyOutcome(const RecordingExportOutcome& outcome, const QString& statusPrefix,
    const QString& statusSuffix, const QString& shortNote)
{
    using Kind = RecordingExportOutcome::Kind;
    const bool saved = outcome.kind != Kind::failed && outcome.kind != Kind::noAudio;
    // The name is empty when nothing was saved, and the name of an earlier recording then stays.
    if (!outcome.savedName.isEmpty()) {
        setLastSavedRecordingName(outcome.savedName);
    }
    m_startedAt.reset();
    setIsFinalizing(false);
    setStatusText(statusPrefix + outcome.statusText + statusSuffix + (saved ? shortNote : QString()),
        !saved || !shortNote.isEmpty());
}

void RecordingService::discardRecording()
{
    // Copied because the member is cleared before the file is deleted. The delete comes last, once
    // the sink has let go of its writer, as some platforms refuse to remove an open file.
    const std::optional<QString> temporaryPath = m_temporaryPath;
    setIsRecording(false);
    setIsFinalizing(false);
    stopDurationTimer();
    m_sink->setActive(false);
    registerSink(false);
    m_sink->setWriter(nullptr);
    m_temporaryPath.reset();
    m_startedAt.reset();
    setRecordingDuration(0);
    setStatusText(kReadyStatus);
    if (temporaryPath) {
        QFile::remove(*temporaryPath);
    }
}

void RecordingService::recoverUnfinishedRecordings()
{
    // A recording in progress has the same prefix and extension as a leftover, so without this
    // guard it would be exported while still being written. A running export would likewise lose
    // its note and partial files.
    if (m_isRecording || m_isFinalizing) {
        return;
    }
    // Done before the folder is asked for, so partial files are cleared even when the recordings
    // themselves must wait for a folder.
    removePartialFilesOfUnfinishedExports(inProgressFolder());
    const QDir folder(inProgressFolder());
    // QDir::Time puts the newest first and Reversed turns that round. The oldest is exported
    // first, so the final status tells of the newest recording.
    const QFileInfoList leftovers = folder.entryInfoList({kTemporaryPrefix + QStringLiteral("*.caf")}, QDir::Files, QDir::Time | QDir::Reversed);
    if (leftovers.isEmpty()) {
        return;
    }
    const std::optional<QUrl> recordingFolder = recordingFolderURL();
    if (!recordingFolder) {
        setStatusText(kUnfinishedKeptPrefix
            + QDir::toNativeSeparators(leftovers.first().absoluteFilePath())
            + QStringLiteral(": choose a recording folder in Settings to save it"), true);
        return;
    }
    QList<PendingExport> recordings;
    for (const QFileInfo& leftover : leftovers) {
        // The file's last change stands in for the unknown moment at which the recording broke
        // off.
        recordings.append({leftover.absoluteFilePath(), RecordingExport::makeRecoveredBaseName(leftover.lastModified())});
    }
    setIsFinalizing(true);
    setStatusText(kRecoveringStatus);
    const QString prefix = recordings.size() == 1 ? QStringLiteral("Recovered an unfinished recording: ")
                                                  : QStringLiteral("Recovered %1 unfinished recordings: ").arg(recordings.size());
    const RecordingExport::Steps steps = exportSteps();
    const QString folderPath = recordingFolder->toLocalFile();
    QPointer<RecordingService> self(this);
    // No wait for a writer as in finishRecording: these files come from an earlier run, or from an
    // export that has ended.
    m_export = QtConcurrent::run(&workerThreadPool(), [self, recordings, folderPath, steps, prefix] {
        const ExportRun run = exportRecordings(recordings, folderPath, steps);
        runOnMainThread([self, run, prefix] {
            if (self) {
                self->applyOutcome(run.outcome, prefix, run.statusSuffix);
            }
        });
    });
}

void RecordingService::registerSink(bool registered)
{
    if (!m_broadcastService) {
        return;
    }
    if (registered) {
        m_broadcastService->addProgramOutputSink(m_sink);
    } else {
        m_broadcastService->removeProgramOutputSink(m_sink);
    }
}

void RecordingService::startDurationTimer()
{
    // Ends a timer that may still run, so that two of them do not tick side by side.
    stopDurationTimer();
    m_durationTimer = m_clock.every(kDurationInterval, [this] { tick(); }, this);
}

void RecordingService::stopDurationTimer()
{
    m_clock.cancel(m_durationTimer);
    m_durationTimer = kNoTimer;
}

void RecordingService::tick()
{
    if (!m_startedAt) {
        return;
    }
    // The monotonic clock keeps the duration right when the system time is changed during a
    // recording.
    const double now = m_clock.monotonicSeconds();
    setRecordingDuration(now - m_startedAtMonotonic);
    const std::uint64_t blocks = m_sink->blocksReceived();
    // Any change of the counter counts as a sign of life, and the time kept is that of the tick
    // that saw it, not of the block's arrival.
    if (blocks != m_lastSeenBlocks) {
        m_lastSeenBlocks = blocks;
        m_lastBlockAt = now;
    }
    noteLostAudio();
    const QString status = recordingStatus();
    setStatusText(status, status != kRecordingToPrefix + folderName());
}

// The last part of the path only: "/music/Shows" gives "Shows". Without a folder it is empty.
QString RecordingService::folderName() const
{
    return QFileInfo(m_folder ? m_folder->toLocalFile() : QString()).fileName();
}

// A write error comes before a silent mix, since it means audio that did arrive is not being kept.
// The silence clears by itself: if the last new block was seen at 10.0 s, the status changes at
// 12.0 s and goes back on the tick that sees the next block.
QString RecordingService::recordingStatus() const
{
    if (const std::optional<QString> error = m_sink->lastWriteError()) {
        return kWriteFailedPrefix + *error;
    }
    if (m_clock.monotonicSeconds() - m_lastBlockAt >= kSilentMixSeconds) {
        return kNoAudioStatus;
    }
    return kRecordingToPrefix + folderName();
}

// Like the setters below, it stores the value before it emits, so a slot that reads the getter
// sees the new state, and an unchanged value emits nothing.
void RecordingService::setIsRecording(bool recording)
{
    if (m_isRecording == recording) {
        return;
    }
    m_isRecording = recording;
    emit isRecordingChanged();
}

void RecordingService::setIsFinalizing(bool finalizing)
{
    if (m_isFinalizing == finalizing) {
        return;
    }
    m_isFinalizing = finalizing;
    emit isFinalizingChanged();
}

void RecordingService::setRecordingDuration(double seconds)
{
    if (m_recordingDuration == seconds) {
        return;
    }
    m_recordingDuration = seconds;
    emit recordingDurationChanged();
}

// tick calls this several times a second, mostly with the same text, so the comparison spares
// listeners needless updates. Both parts are compared: the same text with a different attention
// flag is still a change.
void RecordingService::setStatusText(const QString& text, bool needsAttention)
{
    if (m_statusText == text && m_statusNeedsAttention == needsAttention) {
        return;
    }
    m_statusText = text;
    m_statusNeedsAttention = needsAttention;
    emit statusTextChanged();
}

void RecordingService::setLastSavedRecordingName(const std::optional<QString>& name)
{
    if (m_lastSavedRecordingName == name) {
        return;
    }
    m_lastSavedRecordingName = name;
    emit lastSavedRecordingNameChanged();
}

} // namespace kestovane
