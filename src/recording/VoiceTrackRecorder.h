#pragma once

#include <QObject>
#include <QPointer>

namespace kestovane {

class MicrophoneService;
class VoiceTrackManager;

// Records voice tracks from the microphone.
//
// This form keeps the microphone service and the manager that the first-show wiring gives it;
// recording arrives with the voice-track work.
//
// Main thread only.
class VoiceTrackRecorder : public QObject {
    Q_OBJECT
public:
    explicit VoiceTrackRecorder(QObject* parent = nullptr);
    ~VoiceTrackRecorder() override;

    MicrophoneService* microphoneService() const;
    void setMicrophoneService(MicrophoneService* service);
    VoiceTrackManager* manager() const;
    void setManager(VoiceTrackManager* manager);

signals:
    void microphoneServiceChanged();
    void managerChanged();

private:
    QPointer<MicrophoneService> m_microphoneService;
    QPointer<VoiceTrackManager> m_manager;
};

} // namespace kestovane
