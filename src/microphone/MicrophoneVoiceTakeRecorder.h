#pragma once

#include "playout/VoiceTakeRecorder.h"

#include <QPointer>

namespace kestovane {

class MicrophoneService;

// The microphone service as the segue editor's voice-take recorder: the same permission, state,
// start and finish, with the service's errors handed on unchanged (code and text). Main thread.
class MicrophoneVoiceTakeRecorder final : public VoiceTakeRecorder {
    Q_OBJECT
public:
    explicit MicrophoneVoiceTakeRecorder(MicrophoneService& service, QObject* parent = nullptr);

    PermissionState permissionState() const override;
    bool isRunning() const override;
    std::optional<VoiceTakeError> startVoiceTrackRecording(const QString& path) override;
    void finishVoiceTrackRecording(FinishHandler done) override;

private:
    QPointer<MicrophoneService> m_service;
};

} // namespace kestovane
