#pragma once

#include "platform/foundation/Clock.h"
#include "recording/RecordingExport.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace kestovane {

class BroadcastService;
class ProgramRecordingSink;

// The program recorder: records the program mix (what the streaming service sends to the server)
// into a CAF file in a folder of our own ("Recordings in progress" in the cache folder, not the
// often RAM-backed temporary folder), and when recording stops exports it into the recording
// folder the operator chose (RecordingExport).
//
// The streaming service holds its program-output sinks weakly, so the service registers a sink it
// owns (ProgramRecordingSink); registering is what keeps the mix running. The folder resolved at
// start is the one the recording goes to. While recording, a mix that sends nothing for 2 s or a
// write that fails shows in the status line until blocks flow again. A recording found unfinished
// at start-up (the application ended while recording) is exported then.
//
// Start, stop and discard are virtual so that fakes in tests can take them over.
//
// Main thread only; the export runs on a worker and applies its outcome on the main thread.
class RecordingService : public QObject {
    Q_OBJECT
public:
    static inline const QString kFolderKey = QStringLiteral("recordingFolderBookmark");
    static inline const QString kReadyStatus = QStringLiteral("Ready to record");
    static inline const QString kNoFolderStatus = QStringLiteral("Choose a recording folder in Settings first");
    static inline const QString kUnfinishedKeptPrefix = QStringLiteral("An unfinished recording is kept at ");
    static inline const QString kNoMixStatus = QStringLiteral("Broadcast mix unavailable");
    static inline const QString kCouldNotStartPrefix = QStringLiteral("Could not start recording: ");
    static inline const QString kRecordingToPrefix = QStringLiteral("Recording to ");
    static inline const QString kFinalizingStatus = QStringLiteral("Finalizing recording...");
    static inline const QString kStoppedStatus = QStringLiteral("Recording stopped");
    static inline const QString kNoAudioStatus = QStringLiteral("Recording: no audio from the program mix");
    static inline const QString kWriteFailedPrefix = QStringLiteral("Recording: write failed: ");
    static inline const QString kInProgressFolderName = QStringLiteral("Recordings in progress");
    static inline const QString kFallbackFolderName = QStringLiteral("Kestovane Recordings");
    static constexpr double kDurationInterval = 0.25;
    static constexpr double kFinishDelay = 0.35;
    // After the finish delay, how long a stopped recording waits at most for the mix's blocks of
    // its last moments (the mix hands its blocks over several at a time), and how often it looks.
    static constexpr double kStopDrainSeconds = 1.5;
    static constexpr double kStopDrainPollSeconds = 0.05;
    static constexpr double kSilentMixSeconds = 2.0;
    // A saved recording this much shorter than its clock says what it holds (a mix block is 46 ms).
    static constexpr double kShortRecordingToleranceSeconds = 0.1;

    explicit RecordingService(QObject* parent = nullptr);
    ~RecordingService() override;

    BroadcastService* broadcastService() const;
    void setBroadcastService(BroadcastService* service);

    // True while the program mix is being recorded.
    bool isRecording() const { return m_isRecording; }
    // True while a finished recording is converted and saved into the recording folder.
    bool isFinalizing() const { return m_isFinalizing; }
    // Seconds since the current recording started; after a stop, the length of the last one.
    double recordingDuration() const { return m_recordingDuration; }
    const QString& statusText() const { return m_statusText; }
    // File name (with extension) of the last exported recording.
    const std::optional<QString>& lastSavedRecordingName() const { return m_lastSavedRecordingName; }
    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    // The file of the recording in progress.
    const std::optional<QString>& temporaryRecordingPath() const { return m_temporaryPath; }

    virtual void startRecording();
    virtual void stopRecording();
    // Throws a recording in progress away instead of saving it (reset and wipe).
    virtual void discardRecording();

    // The folder stored under "recordingFolderBookmark"; none when nothing usable is stored.
    static std::optional<QUrl> recordingFolderURL();
    static bool hasRecordingFolder() { return recordingFolderURL().has_value(); }
    // Where recordings in progress are written.
    static QString inProgressFolder();
    // Where a recording goes when the recording folder cannot be written at stop.
    static QString fallbackFolder();

    // Seconds of the program the recording in progress (or, after a stop, the last one) lacks
    // because the mix lost them on their way to the recorder, and seconds of silence in it where
    // the program played (the program reached the mix late); "" or what the operator is told.
    double lostSeconds() const { return m_lostSeconds; }
    double holeSeconds() const { return m_holeSeconds; }
    QString lostAudioText() const;

    // Whether the status line reports a problem the operator should see (a recording that does not
    // start, fails to write, hears no mix, was cut short or could not be saved).
    bool statusNeedsAttention() const { return m_statusNeedsAttention; }

    // At start-up: removes the hidden partial files of exports an earlier run began and did not end
    // (each export notes them beside its recording until it ends), then exports every recording
    // left unfinished by an earlier run, into the recording folder; without one they stay, and the
    // status names them.
    void recoverUnfinishedRecordings();

    // Where the export finds `lame`; by default the encoder manager's cached program.
    void setLameLocator(RecordingExport::LameLocator locator);
    // The export steps (tests replace one to make it fail).
    void setExportSteps(RecordingExport::Steps steps);
    // The running export, for tests and for waiting at quit.
    QFuture<void> pendingExport() const { return m_export; }

signals:
    void broadcastServiceChanged();
    void isRecordingChanged();
    void isFinalizingChanged();
    void recordingDurationChanged();
    void statusTextChanged();
    void lastSavedRecordingNameChanged();
    void lostSecondsChanged();

protected:
    void setIsRecording(bool recording);
    void setIsFinalizing(bool finalizing);
    void setRecordingDuration(double seconds);
    void setStatusText(const QString& text, bool needsAttention = false);

private:
    void setLastSavedRecordingName(const std::optional<QString>& name);
    void followRecordingFolder();
    void registerSink(bool registered);
    void startDurationTimer();
    void stopDurationTimer();
    void tick();
    // What the mix lost before the recorder since the recording started: logged and kept.
    void noteLostAudio();
    QString recordingStatus() const;
    QString folderName() const;
    // After the stop: waits until the file holds the recording's clock, or the wait is over.
    void drainStoppedRecording(const QString& temporaryPath, const QUrl& folder, const QString& baseName, double waited);
    void finishRecording(const QString& temporaryPath, const QUrl& folder, const QString& baseName);
    void applyOutcome(const RecordingExportOutcome& outcome, const QString& statusPrefix, const QString& statusSuffix,
        const QString& shortNote = {});
    // What is known at stop of how much the file holds against the recording's duration.
    struct ShortRecording {
        double recordedSeconds = 0;
        double writtenSeconds = 0;
        std::optional<QString> writeError;
        double lostSeconds = 0;
        double holeSeconds = 0;
        // Worker: " (it holds ... s of the ... s recorded...)" when the file is short, and what
        // silence it holds where the program played.
        QString note(const QString& temporaryPath) const;
    };
    ShortRecording shortRecording() const;
    RecordingExport::Steps exportSteps() const;

    std::shared_ptr<ProgramRecordingSink> m_sink;
    QPointer<BroadcastService> m_broadcastService;
    Clock& m_clock;
    TimerId m_durationTimer = kNoTimer;
    TimerId m_finishTimer = kNoTimer;
    std::optional<QString> m_temporaryPath;
    std::optional<QUrl> m_folder;
    std::optional<QDateTime> m_startedAt;
    double m_startedAtMonotonic = 0;
    std::uint64_t m_lastSeenBlocks = 0;
    std::int64_t m_mixDroppedAtStart = 0;
    std::int64_t m_mixHolesAtStart = 0;
    double m_lostSeconds = 0;
    double m_holeSeconds = 0;
    double m_lastBlockAt = 0;
    bool m_isRecording = false;
    bool m_isFinalizing = false;
    double m_recordingDuration = 0;
    QString m_statusText = kReadyStatus;
    bool m_statusNeedsAttention = false;
    std::optional<QString> m_lastSavedRecordingName;
    RecordingExport::LameLocator m_lameLocator;
    std::optional<RecordingExport::Steps> m_exportSteps;
    QFuture<void> m_export;
};

} // namespace kestovane
