#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestovane {

// Why the microphone could not start or finish a voice take: an error code of the audio input
// domain and the text the operator sees.
struct VoiceTakeError {
    static constexpr int permissionRequiredCode = -2011;
    static constexpr int inputNotRunningCode = -2012;
    static constexpr int alreadyRecordingCode = -2013;
    static constexpr int notRecordingCode = -2014;
    static constexpr int noOutputFileCode = -2015;
    static constexpr int finalizationTimedOutCode = -2016;

    int code = 0;
    QString message;

    static VoiceTakeError permissionRequired();
    static VoiceTakeError inputNotRunning();
    static VoiceTakeError alreadyRecording();
    static VoiceTakeError notRecording();
    static VoiceTakeError noOutputFile();
    static VoiceTakeError finalizationTimedOut();

    friend bool operator==(const VoiceTakeError&, const VoiceTakeError&) = default;
};

// What a voice take needs of the microphone: whether it may and can record, and writing the
// processed microphone signal into one file at a time. The microphone service adapts itself to
// this; the segue editor records through it. Main thread only.
class VoiceTakeRecorder : public QObject {
    Q_OBJECT
public:
    enum class PermissionState { unknown, denied, authorized };

    // The finished take: the file written, or why there is none.
    struct Finished {
        QString path;
        std::optional<VoiceTakeError> error;
        // No microphone audio arrived: the file holds a short stretch of silence.
        bool noAudio = false;
    };
    using FinishHandler = std::function<void(const Finished&)>;

    using QObject::QObject;

    virtual PermissionState permissionState() const = 0;
    // Whether microphone capture is running.
    virtual bool isRunning() const = 0;
    // Begins writing to `path`, first removing a file already there; an error when permission is
    // missing, capture is not running, a take is already being written, or the file in the way
    // cannot be removed.
    virtual std::optional<VoiceTakeError> startVoiceTrackRecording(const QString& path) = 0;
    // Closes the take's file and calls `done` once, possibly later, on the main thread.
    virtual void finishVoiceTrackRecording(FinishHandler done) = 0;

signals:
    void permissionStateChanged();
    void isRunningChanged();
    // The file of a take was closed, also one whose finish was given up after a time-out: it may
    // be moved or read whole from now on.
    void fileReleased(const QString& path);
    // The take being written ended on its own (the microphone's capture stopped, its device gone):
    // nothing is recording any more, and a finish has no file to give.
    void takeAborted(const kestovane::VoiceTakeError& error);
};

} // namespace kestovane
