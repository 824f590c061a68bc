#pragma once

#include "platform/foundation/Clock.h"
#include "playout/PlayoutItem.h"
#include "playout/VoiceTakeRecorder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestovane {

class AudioSettings;
class SegueEditorModel;
class VoiceTakeLibrary;

// A voice take recorded into the segue being edited: Record starts the microphone writing a file
// in the private temporary folder, Stop finishes it, the operator decides whether the library
// keeps it, and the take becomes the editor's third track and is handed at once to the log
// through onVoiceTrackRecorded. Every outcome is one status line in the model; the model also
// shows whether a take is recording or being finalised and how long it has run.
//
// The take outlives its editor when the window closes while the take is being finalised: it is
// then no longer the window's child, still asks its question (over the active window) and still
// hands the take to the log, skips the closed editor's state and deletes itself at the end. A take
// still recording when the window closes is finished and its file deleted, so the microphone is
// never left writing.
//
// Main thread only.
class SegueVoiceTake final : public QObject {
    Q_OBJECT
public:
    struct Services {
        VoiceTakeRecorder* recorder = nullptr;
        VoiceTakeLibrary* library = nullptr;
        AudioSettings* audioSettings = nullptr;
        std::function<void(const PlayoutItem&)> onVoiceTrackRecorded;
    };

    // How often the elapsed time is brought up to date while recording.
    static constexpr double elapsedTickSeconds = 0.2;
    static inline const QString alertTitle = QStringLiteral("Save this voice track?");
    static inline const QString alertText = QStringLiteral(
        "The take will be added to this segue either way. Saving it also keeps it in the Voice Tracks library for reuse.");
    static inline const QString saveButton = QStringLiteral("Save to Voice Tracks");
    static inline const QString segueOnlyButton = QStringLiteral("Use in Segue Only");
    static inline const QString discardButton = QStringLiteral("Discard");

    SegueVoiceTake(SegueEditorModel& model, Services services, QObject* parent = nullptr);
    ~SegueVoiceTake() override;

    // Whole minutes and seconds ("1:15"); negative or not a number is 0:00.
    static QString formatVoiceTrackElapsed(double seconds);
    // "VT: " + track A's title + " into " + track B's title, the titles as they are.
    static QString takeTitle(const PlayoutItem& trackA, const PlayoutItem& trackB);
    // A new "kestovane-segue-vt-<UUID>.caf" in this user's private temporary folder.
    static QString temporaryTakePath();

    // Recording is offered only with a microphone, a library and someone to hand the take to.
    bool isOffered() const;
    // The Record/Stop button: off while finalising, while audio input is switched off in the
    // settings, and without a microphone that has permission.
    bool isButtonEnabled() const;

    void toggleVoiceTrackRecording();
    void startSegueVoiceTrack();
    void stopSegueVoiceTrack();

    // The window the decision alert belongs to; while it is unset, the active window.
    void setAlertWindow(QWidget* window);
    // The editor is closing: a take still recording is finished and discarded; one being
    // finalised carries on without the editor.
    void editorClosing();

signals:
    // The button's enabled state may have changed (permission, capture, input setting).
    void buttonStateChanged();
    // A playing preview should pick up the new third track after this delay.
    void previewRefreshRequested(double delaySeconds);

private:
    void startVoiceTrackTimer();
    void stopVoiceTrackTimer();
    void updateElapsed();
    void finalizeSegueVoiceTrack(std::optional<QString> fallbackPath);
    void addFinishedVoiceTrack(const QString& path, double seconds);
    void decide(int answer, const QString& path, double seconds);
    void addToSegue(const PlayoutItem& item, const QString& status);
    void loadRecordedVoiceTrackAnalysis(const PlayoutItem& item);
    // Ends finalising with a status line.
    void endFinalizing(const QString& status);
    void setStatus(const QString& status);
    // A take that carried on without its editor is done.
    void finishIfDetached();
    static void discardUnfinishedTake(VoiceTakeRecorder& recorder, const QString& path);

    QPointer<SegueEditorModel> m_model;
    QPointer<VoiceTakeRecorder> m_recorder;
    VoiceTakeLibrary* m_library;
    QPointer<AudioSettings> m_audioSettings;
    std::function<void(const PlayoutItem&)> m_onVoiceTrackRecorded;
    QPointer<QWidget> m_alertWindow;
    TimerId m_elapsedTimer = kNoTimer;
    // Set when the editor closed while the take was being finalised.
    bool m_detached = false;
    QString m_takeTitle;
};

} // namespace kestovane
