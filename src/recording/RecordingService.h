#pragma once

#include <QObject>
#include <QPointer>

namespace kestovane {

class BroadcastService;

// The program recorder.
//
// This form keeps the streaming service that the first-show wiring gives it and the observable
// state that views follow; it stays at rest, and starting and stopping do nothing until recording
// arrives with the recording work. Both are virtual so that the real recorder, and fakes in tests,
// can take them over.
//
// Main thread only.
class RecordingService : public QObject {
    Q_OBJECT
public:
    explicit RecordingService(QObject* parent = nullptr);
    ~RecordingService() override;

    BroadcastService* broadcastService() const;
    void setBroadcastService(BroadcastService* service);
    // Throws a recording in progress away instead of saving it (wipe). Nothing records yet.
    virtual void discardRecording() {}

    // True while the program mix is being recorded.
    bool isRecording() const { return m_isRecording; }
    // True while a finished recording is converted and saved into the recording folder.
    bool isFinalizing() const { return m_isFinalizing; }
    // Seconds since the current recording started.
    double recordingDuration() const { return m_recordingDuration; }

    virtual void startRecording() {}
    virtual void stopRecording() {}

signals:
    void broadcastServiceChanged();
    void isRecordingChanged();
    void isFinalizingChanged();
    void recordingDurationChanged();

protected:
    void setIsRecording(bool recording);
    void setIsFinalizing(bool finalizing);
    void setRecordingDuration(double seconds);

private:
    QPointer<BroadcastService> m_broadcastService;
    bool m_isRecording = false;
    bool m_isFinalizing = false;
    double m_recordingDuration = 0;
};

} // namespace kestovane
