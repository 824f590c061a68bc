/*
 * Adapts the microphone service to the voice take interface by forwarding calls and signals and
 * converting its errors and states to the interface's types. Nothing is cached: each query asks
 * the service at that moment, and each method first checks the weak pointer, which turns null when
 * the service is destroyed.
 */
#include "recording/MicrophoneVoiceTakes.h"

#include "microphone/MicrophoneService.h"

namespace kestovane {

namespace {

VoiceTakeError takeError(const AudioInputError& error)
{
    return VoiceTakeError{error.code, error.message};
}

} // namespace

MicrophoneVoiceTakes::MicrophoneVoiceTakes(MicrophoneService* service, QObject* parent)
    : VoiceTakeRecorder(parent)
    , m_service(service)
{
    // Without a service there is nothing to connect, and the other methods give their fixed
    // answers.
    if (!service) {
        return;
    }
    connect(service, &MicrophoneService::permissionStateChanged, this, &VoiceTakeRecorder::permissionStateChanged);
    connect(service, &MicrophoneService::isRunningChanged, this, &VoiceTakeRecorder::isRunningChanged);
    connect(&service->voiceTrackRecordingBox(), &VoiceTrackRecordingBox::fileReleased, this, &VoiceTakeRecorder::fileReleased);
    // The signal carries an AudioInputError, so it is converted before being passed on. `this` as
    // context ends the connection when this object is destroyed.
    connect(&service->voiceTrackRecordingBox(), &VoiceTrackRecordingBox::recordingAborted, this,
        [this](const AudioInputError& error) { emit takeAborted(takeError(error)); });
}

MicrophoneService* MicrophoneVoiceTakes::service() const
{
    return m_service;
}

VoiceTakeRecorder::PermissionState MicrophoneVoiceTakes::permissionState() const
{
    if (!m_service) {
        return PermissionState::unknown;
    }
    // There is no default case, so compilers can warn about a state added later.
    switch (m_service->permissionState()) {
    case MicrophoneService::PermissionState::authorized:
        return PermissionState::authorized;
    case MicrophoneService::PermissionState::denied:
        return PermissionState::denied;
    case MicrophoneService::PermissionState::unknown:
        break;
    }
    return PermissionState::unknown;
}

bool MicrophoneVoiceTakes::isRunning() const
{
    return m_service && m_service->isRunning();
}

std::optional<VoiceTakeError> MicrophoneVoiceTakes::startVoiceTrackRecording(const QString& path)
{
    if (!m_service) {
        return VoiceTakeError::inputNotRunning();
    }
    if (const std::optional<AudioInputError> error = m_service->startVoiceTrackRecording(path)) {
        return takeError(*error);
    }
    return std::nullopt;
}

void MicrophoneVoiceTakes::finishVoiceTrackRecording(FinishHandler done)
{
    if (!m_service) {
        // Without a service `done` is called before this method returns, so callers must be ready
        // for an immediate answer.
        done(Finished{QString(), VoiceTakeError::notRecording(), false});
        return;
    }
    // The callback owns `done` and does not capture `this`, so it does not depend on this object
    // still being there.
    m_service->finishVoiceTrackRecording([done = std::move(done)](const VoiceTrackFinish& finish) {
        done(Finished{finish.path,
            finish.error ? std::optional<VoiceTakeError>(takeError(*finish.error)) : std::nullopt, finish.noAudio});
    });
}

} // namespace kestovane
