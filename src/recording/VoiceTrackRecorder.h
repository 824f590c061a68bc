#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/KestovaneObservableModel.h"
#include "playout/VoiceTakeRecorder.h"
#include "recording/VoiceTrackError.h"
#include "playout/VoiceTrackItem.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace kestovane {

class MicrophoneService;
class MicrophoneVoiceTakes;
class VoiceTrackManager;

// Records a voice-track take from the processed microphone and files it in the library.
//
// The microphone writes the take into "kestovane-vt-<UUID>.caf" in the application's data folder
// ("Voice takes in progress", kept across a crash or a kill, unlike the temporary folder); a take
// found there at start-up (the application ended while recording it) is filed then;
// when the take is stopped the recorder waits (without blocking) for the microphone to finish it,
// measures it and hands it to the manager. When finishing went wrong the take is filed from the
// recorder's own file, but only once the writer has let go of it and it decodes to its end: after
// a finish that timed out the writer may still be writing, so the recorder waits up to 10 s on
// the clock for its release. Every outcome is the status line; nothing filed or kept for filing
// is ever deleted. A take the microphone cut off (its device went) stops at once and is not filed:
// it is a fragment the presenter records again, so its file goes once the writer lets go of it,
// and no later start-up files it as an unfinished take.
//
// One recorder for the application; main thread only.
class VoiceTrackRecorder : public KestovaneObservableModel {
    Q_OBJECT
public:
    static constexpr double kTickSeconds = 0.2;
    static constexpr double kReleaseWaitSeconds = 10.0;

    explicit VoiceTrackRecorder(QObject* parent = nullptr);
    ~VoiceTrackRecorder() override;

    // The microphone service records the takes (held weakly).
    MicrophoneService* microphoneService() const;
    void setMicrophoneService(MicrophoneService* service);
    // Any other source of takes in place of the microphone service (held weakly).
    void setTakeSource(VoiceTakeRecorder* source);
    VoiceTrackManager* manager() const;
    void setManager(VoiceTrackManager* manager);

    bool isRecording() const { return m_isRecording; }
    bool isFinalizing() const { return m_isFinalizing; }
    double recordingDuration() const { return m_recordingDuration; }
    QString statusText() const { return m_statusText; }
    std::optional<QUuid> lastSavedTrackID() const { return m_lastSavedTrackID; }

    // Starts a take; ignored while recording or finalizing.
    void startRecording();
    // Ends the take and files it under `title` as typed (blank: the manager's default title);
    // ignored unless recording.
    void stopRecording(const QString& title);

    // Where takes are written while they are recorded.
    static QString takesInProgressFolder();
    // At start-up, once the manager is set: files every take left unfinished by an earlier run
    // under "Recovered take" and its time; one that cannot be read stays, and the status says where.
    void recoverUnfinishedTakes();

    // "<text> [<domain> <code>]".
    static QString describeRecorderError(const VoiceTrackError& error);

signals:
    void microphoneServiceChanged();
    void managerChanged();
    void isRecordingChanged();
    void isFinalizingChanged();
    void recordingDurationChanged();
    void statusTextChanged();
    void lastSavedTrackIDChanged();

private:
    struct Take;

    void setIsRecording(bool recording);
    void setIsFinalizing(bool finalizing);
    void setRecordingDuration(double seconds);
    void setStatusText(const QString& text);
    void stopDurationTimer();
    void finalizeTake(const std::shared_ptr<Take>& take);
    void fileFinishedTake(const std::shared_ptr<Take>& take, const VoiceTakeRecorder::Finished& finished);
    void recover(const std::shared_ptr<Take>& take, const VoiceTrackError& warning);
    void recoverReleasedFile(const std::shared_ptr<Take>& take, const VoiceTrackError& warning);
    // Measures `path` and files it through the manager.
    VoiceTrackResult<VoiceTrackItem> fileTake(const Take& take, const QString& path);
    void fail(const std::shared_ptr<Take>& take, const VoiceTrackError& warning);
    void succeed(const VoiceTrackItem& track, const QString& note);
    void noteReleased(const QString& path);
    void handleTakeAborted(const VoiceTakeError& error);
    void discardReleasedTake(const QString& path);

    Clock& m_clock;
    QPointer<MicrophoneService> m_microphoneService;
    std::unique_ptr<MicrophoneVoiceTakes> m_microphoneTakes;
    QPointer<VoiceTakeRecorder> m_source;
    QPointer<VoiceTrackManager> m_manager;

    bool m_isRecording = false;
    bool m_isFinalizing = false;
    double m_recordingDuration = 0;
    QString m_statusText = QStringLiteral("Ready");
    std::optional<QUuid> m_lastSavedTrackID;

    QString m_tempPath;
    std::optional<QDateTime> m_startedAt;
    std::optional<TimerId> m_timer;
    // Take files the writer has let go of since they were stopped.
    QSet<QString> m_releasedPaths;
    std::shared_ptr<Take> m_waitingForRelease;
    // The file of a take the microphone cut off: removed once the writer lets go of it.
    QString m_discardOnRelease;
};

} // namespace kestovane
