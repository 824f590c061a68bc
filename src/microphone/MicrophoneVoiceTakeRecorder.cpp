/*
 * Adapts the microphone service to the VoiceTakeRecorder interface, forwarding its state signals,
 * start and finish calls while translating states and errors into the interface's own types. Each
 * call tests the service pointer first and answers with an unknown, not running or not recording
 * result when it is null. A take is started with a path, and its outcome arrives later through the
 * handler given to the finish call.
 */
#include "microphone/MicrophoneVoiceTakeRecorder.h"

#include "microphone/MicrophoneService.h"

namespace kestovane {

namespace {
VoiceTakeError voiceTakeError(const AudioInputError& error)
{
    return {error.code, error.message};
}
} // namespace

MicrophoneVoiceTakeRecorder::MicrophoneVoiceTakeRecorder(MicrophoneService& service, QObject* parent)
    : VoiceTakeRecorder(parent)
    , m_service(&service)
{
    // Signals are chained to signals, so listeners are told of a change and read the new value
    // through the getters below.
    connect(&service, &MicrophoneService::permissionStateChanged, this, &VoiceTakeRecorder::permissionStateChanged);
    connect(&service, &MicrophoneService::isRunningChanged, this, &VoiceTakeRecorder::isRunningChanged);
}

VoiceTakeRecorder::PermissionState MicrophoneVoiceTakeRecorder::permissionState() const
{
    if (!m_service) {
        return PermissionState::unknown;
    }
    switch (m_service->permissionState()) {
    case MicrophoneService::PermissionState::authorized:
        return PermissionState::authorized;
    case MicrophoneService::PermissionState::denied:
        return PermissionState::denied;
    // Leaves the switch and shares the final return, which also covers a value outside the listed
    // cases.
    case MicrophoneService::PermissionState::unknown:
        break;
    }
    return PermissionState::unknown;
}

bool MicrophoneVoiceTakeRecorder::isRunning() const
{
    return m_service && m_service->isRunning();
}

std::optional<VoiceTakeError> MicrophoneVoiceTakeRecorder::startVoiceTrackRecording(const QString& path)
{
    if (!m_service) {
        return VoiceTakeError::inputNotRunning();
    }
    if (const auto error = m_service->startVoiceTrackRecording(path)) {
        return voiceTakeError(*error);
    }
    return std::nullopt;
}

void MicrophoneVoiceTakeRecorder::finishVoiceTrackRecording(FinishHandler done)
{
    if (!m_service) {
        // The handler is still called, at once, so a caller waiting for the outcome is not left
        // hanging.
        done({QString(), VoiceTakeError::notRecording()});
        return;
    }
    m_service->finishVoiceTrackRecording([done = std::move(done)](const VoiceTrackFinish& result) {
        Finished finished{result.path, std::nullopt};
        if (result.error) {
            // A failed take drops its path, so a result carries either a path or an error, not
            // both.
            finished = {QString(), voiceTakeError(*result.error)};
        }
        done(finished);
    });
}

} // namespace kestovane
