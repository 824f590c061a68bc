/*
 * Takes a voice take from the microphone to the segue through a chain of callbacks: stopping asks
 * the recorder to finish, its answer leads to the length check and the alert, and the alert's
 * answer either deletes the file or passes an item to the model and the log. The recording and
 * finalising flags live in the model and decide what the button does. Each callback holds a
 * guarded pointer, because this object or the editor's model can go away while it waits. A chain
 * ends in endFinalizing, in addToSegue without a model, or in the analysis callback.
 */
#include "segues/SegueVoiceTake.h"

#include "analysis/AudioAnalysisRequests.h"
#include "audio/AudioSettings.h"
#include "platform/audio/AudioFileDuration.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/views/AlertService.h"
#include "playout/RecordedVoiceTakeSegue.h"
#include "playout/VoiceTakeLibrary.h"
#include "segues/SegueEditorModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>

namespace kestovane {

namespace {

const QString kRecordingText = QStringLiteral("Recording into this segue...");
const QString kFinalizingText = QStringLiteral("Finalizing take...");

// These values follow the order in which addFinishedVoiceTrack lists the alert's buttons; change
// both together.
enum Answer { saveToLibrary = 0, useInSegueOnly = 1 };

// A folder does not count as a file.
bool fileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

SegueVoiceTake::SegueVoiceTake(SegueEditorModel& model, Services services, QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_recorder(services.recorder)
    , m_library(services.library)
    , m_audioSettings(services.audioSettings)
    , m_onVoiceTrackRecorded(std::move(services.onVoiceTrackRecorded))
{
    // A missing recorder or settings object is allowed; it just sends no updates.
    if (m_recorder) {
        connect(m_recorder, &VoiceTakeRecorder::permissionStateChanged, this, &SegueVoiceTake::buttonStateChanged);
        connect(m_recorder, &VoiceTakeRecorder::isRunningChanged, this, &SegueVoiceTake::buttonStateChanged);
    }
    if (m_audioSettings) {
        connect(m_audioSettings, &AudioSettings::inputEnabledChanged, this, &SegueVoiceTake::buttonStateChanged);
    }
}

SegueVoiceTake::~SegueVoiceTake()
{
    // The timer's callback captures this object.
    stopVoiceTrackTimer();
}

QString SegueVoiceTake::formatVoiceTrackElapsed(double seconds)
{
    // Fractions are cut, not rounded: 75.9 gives 1:15. Minutes are not split into hours, so 3600
    // gives 60:00. The finite test comes before the cast because converting infinity or NaN to an
    // integer is undefined.
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
}

QString SegueVoiceTake::takeTitle(const PlayoutItem& trackA, const PlayoutItem& trackB)
{
    return QStringLiteral("VT: ") + trackA.title + QStringLiteral(" into ") + trackB.title;
}

// The shared temporary folder would let another user plant a link at a guessable name; this
// user's own folder cannot hold one.
QString SegueVoiceTake::temporaryTakePath()
{
    // The UUID gives each take its own name, so a new recording does not write over one still
    // being finalised.
    const QString name = QStringLiteral("kestovane-segue-vt-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
    return QDir(AppPaths::temporary()).filePath(name);
}

void SegueVoiceTake::setAlertWindow(QWidget* window)
{
    m_alertWindow = window;
}

bool SegueVoiceTake::isOffered() const
{
    return m_recorder && m_library && m_onVoiceTrackRecorded;
}

bool SegueVoiceTake::isButtonEnabled() const
{
    if (!m_model || m_model->isFinalizingVoiceTrack()) {
        return false;
    }
    // Missing settings do not switch the button off, whereas a missing recorder does. Whether the
    // recorder is running is not tested here; startSegueVoiceTrack tests it and gives the reason
    // in the status line.
    if (m_audioSettings && !m_audioSettings->inputEnabled()) {
        return false;
    }
    return m_recorder && m_recorder->permissionState() == VoiceTakeRecorder::PermissionState::authorized;
}

void SegueVoiceTake::toggleVoiceTrackRecording()
{
    if (m_model && m_model->isRecordingVoiceTrack()) {
        stopSegueVoiceTrack();
    } else {
        startSegueVoiceTrack();
    }
}

// Each unmet condition returns with its own status line. The recording state in the model changes
// only after the recorder has accepted the file, so a refused start leaves nothing to undo.
void SegueVoiceTake::startSegueVoiceTrack()
{
    if (!m_model) {
        return;
    }
    if (!m_recorder) {
        setStatus(QStringLiteral("Microphone unavailable"));
        return;
    }
    if (m_recorder->permissionState() != VoiceTakeRecorder::PermissionState::authorized) {
        setStatus(QStringLiteral("Mic permission required"));
        return;
    }
    if (!m_recorder->isRunning()) {
        setStatus(QStringLiteral("Enable audio input first"));
        return;
    }
    const QString path = temporaryTakePath();
    if (const std::optional<VoiceTakeError> error = m_recorder->startVoiceTrackRecording(path)) {
        setStatus(QStringLiteral("Could not record: ") + error->message);
        return;
    }
    // The path must be in the model before recording can be stopped: stopSegueVoiceTrack uses it
    // as the fallback and editorClosing uses it to delete the file. The start time must be there
    // before the timer's first tick, which does nothing without it.
    m_model->setVoiceTrackTempURL(QUrl::fromLocalFile(path));
    m_model->setVoiceTrackStartedAt(Clock::shared().now());
    m_model->setVoiceTrackRecordingDuration(0);
    setStatus(kRecordingText);
    m_model->setIsRecordingVoiceTrack(true);
    startVoiceTrackTimer();
    emit buttonStateChanged();
}

void SegueVoiceTake::startVoiceTrackTimer()
{
    // A second start would otherwise overwrite the id of a running timer, which could then no
    // longer be cancelled.
    stopVoiceTrackTimer();
    m_elapsedTimer = Clock::shared().every(elapsedTickSeconds, [this] { updateElapsed(); }, this);
}

void SegueVoiceTake::stopVoiceTrackTimer()
{
    // Stopping twice does no harm, which matters because Stop, the closing editor and the
    // destructor all come through here.
    if (m_elapsedTimer != kNoTimer) {
        Clock::shared().cancel(m_elapsedTimer);
        m_elapsedTimer = kNoTimer;
    }
}

void SegueVoiceTake::updateElapsed()
{
    if (!m_model || !m_model->voiceTrackStartedAt()) {
        return;
    }
    // Measured from the start time instead of adding up ticks, so late or lost ticks cause no
    // drift: 12340 ms gives 12.34.
    const double elapsed = m_model->voiceTrackStartedAt()->msecsTo(Clock::shared().now()) / 1000.0;
    m_model->setVoiceTrackRecordingDuration(elapsed);
}

void SegueVoiceTake::stopSegueVoiceTrack()
{
    if (!m_model || !m_model->isRecordingVoiceTrack() || !m_recorder) {
        return;
    }
    // Both flags change before the recorder is asked to finish, so its callback finds the
    // finalising state already set whenever it comes. That state also keeps the button off until
    // the take is settled.
    m_model->setIsRecordingVoiceTrack(false);
    m_model->setIsFinalizingVoiceTrack(true);
    stopVoiceTrackTimer();
    std::optional<QString> fallback;
    // Copied out before the model's path is cleared below.
    if (const std::optional<QUrl> url = m_model->voiceTrackTempURL()) {
        fallback = url->toLocalFile();
    }
    m_model->setVoiceTrackTempURL(std::nullopt);
    m_model->setVoiceTrackStartedAt(std::nullopt);
    setStatus(kFinalizingText);
    emit buttonStateChanged();
    finalizeSegueVoiceTrack(fallback);
}

void SegueVoiceTake::finalizeSegueVoiceTrack(std::optional<QString> fallbackPath)
{
    // If this object is destroyed before the recorder answers, the pointer is null and the
    // callback does nothing.
    const QPointer<SegueVoiceTake> self(this);
    m_recorder->finishVoiceTrackRecording([self, fallbackPath](const VoiceTakeRecorder::Finished& finished) {
        if (!self) {
            return;
        }
        if (finished.error) {
            self->endFinalizing(QStringLiteral("VT failed: ") + finished.error->message);
            return;
        }
        QString path = finished.path;
        // The recorder's own path comes first; the path given at the start is used only when the
        // first names no existing file.
        if (!fileExists(path) && fallbackPath) {
            path = *fallbackPath;
        }
        // Supplies the take's length and also stops a file whose length cannot be read before the
        // operator is asked about it.
        const AudioFileDuration length = audioFileDuration(QUrl::fromLocalFile(path));
        if (!length.ok()) {
            self->endFinalizing(QStringLiteral("VT failed: ") + length.message);
            return;
        }
        self->addFinishedVoiceTrack(path, length.seconds);
    });
}

void SegueVoiceTake::addFinishedVoiceTrack(const QString& path, double seconds)
{
    if (!m_library) {
        endFinalizing(QStringLiteral("Voice track manager unavailable"));
        return;
    }
    AlertRequest request;
    request.title = alertTitle;
    request.text = alertText;
    request.buttons = {saveButton, segueOnlyButton, discardButton};
    request.style = AlertStyle::informational;
    // The answer comes later, so the callback keeps its own copies of the path and length; the
    // references end with this call.
    const QPointer<SegueVoiceTake> self(this);
    AlertService::shared().present(request, m_alertWindow, [self, path, seconds](int answer) {
        if (self) {
            self->decide(answer, path, seconds);
        }
    });
}

void SegueVoiceTake::decide(int answer, const QString& path, double seconds)
{
    // Without the model the track titles are out of reach, so the title that editorClosing stored
    // is used.
    const QString title = m_model ? takeTitle(m_model->trackA(), m_model->trackB()) : m_takeTitle;
    if (answer == saveToLibrary) {
        const VoiceTakeLibrary::Result<VoiceTrackItem> kept = m_library->addRecording(path, title, seconds, std::nullopt);
        // A failure ends here, before addToSegue, so neither the model nor the log receives an
        // item.
        if (!kept.ok()) {
            endFinalizing(QStringLiteral("Could not add VT: ") + kept.errorMessage);
            return;
        }
        addToSegue(m_library->makePlayoutItem(*kept.value), QStringLiteral("Saved and added as third track"));
        return;
    }
    if (answer == useInSegueOnly) {
        const VoiceTakeLibrary::Result<PlayoutItem> moved = m_library->makeUnsavedPlayoutItem(path, title, seconds);
        if (!moved.ok()) {
            endFinalizing(QStringLiteral("Could not add VT: ") + moved.errorMessage);
            return;
        }
        addToSegue(*moved.value, QStringLiteral("Added as third track"));
        return;
    }
    // Any answer other than the two above ends here and deletes the recording.
    QFile::remove(path);
    endFinalizing(QStringLiteral("Take discarded"));
}

// Updates the editor if it is still there, hands the item to the log in either case, and then
// either loads the waveform or ends a detached take. The finalising flag stays set on the way with
// a model, until the analysis callback clears it.
void SegueVoiceTake::addToSegue(const PlayoutItem& item, const QString& status)
{
    if (m_model) {
        setStatus(status);
        m_model->setRecordedVoiceTrackItem(item);
        // The start's setter holds it to 0 ... the limit of the item beneath.
        m_model->setIncomingOverlayStartSeconds(m_model->incomingOverlayStartSeconds());
        // In a transition the box edits the ducking of the overlay attached to track B, which is
        // now this take: it shows the take's own ducking, which Save writes unless the operator
        // changes it. In overlay mode the box is track A's own ducking and stays as it is.
        if (m_model->mode() == SegueSettings::Mode::transition) {
            const SegueSettings takeSegue = recordedVoiceTakeSegue(item.segueToNext.trackAGain);
            m_model->setOverlayDuckingEnabled(takeSegue.overlayDuckingEnabled);
            m_model->setOverlayDuckingReduction(takeSegue.overlayDuckingReduction);
            m_model->setOverlayDuckingFadeSeconds(takeSegue.overlayDuckingFadeSeconds);
        }
        // Shows the third track as loading until loadRecordedVoiceTrackAnalysis has its answer.
        m_model->setLoadingIncomingOverlayPartner(true);
    }
    if (m_onVoiceTrackRecorded) {
        m_onVoiceTrackRecorded(item);
    }
    // Tested again because the handler above runs code outside this class, and the guarded pointer
    // becomes null if the model is destroyed. A detached take needs no waveform and ends here.
    if (!m_model) {
        finishIfDetached();
        return;
    }
    loadRecordedVoiceTrackAnalysis(item);
}

void SegueVoiceTake::loadRecordedVoiceTrackAnalysis(const PlayoutItem& item)
{
    // Finalising ends in this callback and not through endFinalizing, so the status line set by
    // addToSegue stays. An empty analysis takes the same path, so a failed load still clears both
    // flags and frees the button.
    const QPointer<SegueVoiceTake> self(this);
    AudioAnalysisRequests::shared().loadAudioAnalysis(item.url, SegueEditorModel::waveformResolution,
        AnalysisPriority::utility, [self](std::optional<AudioAnalysis> analysis) {
            if (!self) {
                return;
            }
            // The editor may have closed during the load while this object lives on; then only the
            // final step is left.
            if (SegueEditorModel* model = self->m_model.data()) {
                model->setAnalysisIncomingOverlayPartner(analysis);
                model->setLoadingIncomingOverlayPartner(false);
                model->setIsFinalizingVoiceTrack(false);
                emit self->buttonStateChanged();
                emit self->previewRefreshRequested(SegueEditorModel::modeRefreshDelaySeconds);
            }
            self->finishIfDetached();
        });
}

// The exit for failures and for a discarded take. With the editor gone the status is dropped and
// only the detached object's deletion remains.
void SegueVoiceTake::endFinalizing(const QString& status)
{
    if (m_model) {
        m_model->setIsFinalizingVoiceTrack(false);
        setStatus(status);
        emit buttonStateChanged();
    }
    finishIfDetached();
}

void SegueVoiceTake::setStatus(const QString& status)
{
    if (m_model) {
        m_model->setVoiceTrackStatusText(status);
    }
}

void SegueVoiceTake::editorClosing()
{
    stopVoiceTrackTimer();
    if (!m_model) {
        return;
    }
    // A take still recording has no result to keep, so it is finished only to release the
    // microphone and delete the file.
    if (m_model->isRecordingVoiceTrack() && m_recorder) {
        m_model->setIsRecordingVoiceTrack(false);
        const std::optional<QUrl> url = m_model->voiceTrackTempURL();
        discardUnfinishedTake(*m_recorder, url ? url->toLocalFile() : QString());
        return;
    }
    if (m_model->isFinalizingVoiceTrack()) {
        // The title has to be built before the model is let go below.
        m_takeTitle = takeTitle(m_model->trackA(), m_model->trackB());
        m_detached = true;
        m_alertWindow = nullptr;
        // Without a parent this object is not deleted along with the window; from here on
        // finishIfDetached has to delete it.
        setParent(nullptr);
        m_model = nullptr;
    }
}

// The microphone must not keep writing a take nobody can stop any more.
void SegueVoiceTake::discardUnfinishedTake(VoiceTakeRecorder& recorder, const QString& path)
{
    printDiagnosticLine(QStringLiteral("Segue editor closed while recording a voice take; the take is discarded: ") + path);
    // The callback captures the path alone, so it works even after this object is gone. Both the
    // recorder's path and the requested one are tried, whether or not finishing reported an error;
    // if they are the same, the second pass finds no file.
    recorder.finishVoiceTrackRecording([path](const VoiceTakeRecorder::Finished& finished) {
        for (const QString& file : {finished.path, path}) {
            if (fileExists(file)) {
                QFile::remove(file);
            }
        }
    });
}

void SegueVoiceTake::finishIfDetached()
{
    if (m_detached) {
        // Deletion is deferred because this is called from methods and callbacks of the same
        // object that are still running. An object that was not detached is left to its parent.
        deleteLater();
    }
}

} // namespace kestovane
