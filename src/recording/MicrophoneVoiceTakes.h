#pragma once

#include "playout/VoiceTakeRecorder.h"

#include <QPointer>

namespace kestovane {

class MicrophoneService;

// The microphone service as a source of voice takes: permission, capture state, starting and
// finishing a take with the service's codes and texts unchanged, and the writer's release of a
// take's file. The voice-track recorder and the segue editor record through it. The service is
// held weakly: once it is gone nothing runs, a start is refused and a finish reports −2014.
//
// Main thread only.
class MicrophoneVoiceTakes final : public VoiceTakeRecorder {
    Q_OBJECT
public:
    explicit MicrophoneVoiceTakes(MicrophoneService* service, QObject* parent = nullptr);

    MicrophoneService* service() const;

    PermissionState permissionState() const override;
    bool isRunning() const override;
    std::optional<VoiceTakeError> startVoiceTrackRecording(const QString& path) override;
    void finishVoiceTrackRecording(FinishHandler done) override;

private:
    QPointer<MicrophoneService> m_service;
};

} // namespace kestovane
