// MicrophoneService: recording a voice take from the processed microphones.

#include "microphone/MicrophoneService.h"

#include "platform/foundation/Clock.h"

#include <QFile>

namespace kestovane {

std::optional<AudioInputError> MicrophoneService::startVoiceTrackRecording(const QString& path)
{
    if (m_permissionState != PermissionState::authorized) {
        return AudioInputError::of(AudioInputError::permissionRequired);
    }
    if (!m_isRunning) {
        // Tries to bring the input up on demand. The flag is tested again at once, so an input
        // that starts running later still yields inputNotRunning.
        applySettings(true);
        if (!m_isRunning) {
            return AudioInputError::of(AudioInputError::inputNotRunning);
        }
    }
    // Must precede the removal below, or a second start on the same path would delete the file of
    // the take in progress.
    if (m_voiceTrackRecordingBox->isRecording()) {
        return AudioInputError::of(AudioInputError::alreadyRecording);
    }
    QFile existing(path);
    if (existing.exists() && !existing.remove()) {
        return AudioInputError{AudioInputError::fileSystem, existing.errorString()};
    }
    return m_voiceTrackRecordingBox->beginRecording(path);
}

void MicrophoneService::finishVoiceTrackRecording(VoiceTrackRecordingBox::FinishHandler done)
{
    // With no take running, the handler is called before this method returns.
    if (!m_voiceTrackRecordingBox->isRecording()) {
        done({QString(), AudioInputError::of(AudioInputError::notRecording), false});
        return;
    }
    Clock& clock = Clock::shared();
    VoiceTrackRecordingBox* box = m_voiceTrackRecordingBox.get();
    // Armed before finishing starts, because the finish handler needs the timer id to cancel it.
    // If the time runs out first, the take is failed with finalizationTimedOut.
    const TimerId timeout = clock.after(
        kVoiceTrackFinishSeconds, [box] { box->failRecording(AudioInputError::of(AudioInputError::finalizationTimedOut)); }, box);
    box->finishRecording([done = std::move(done), timeout, &clock](const VoiceTrackFinish& result) {
        clock.cancel(timeout);
        done(result);
    });
}

} // namespace kestovane
