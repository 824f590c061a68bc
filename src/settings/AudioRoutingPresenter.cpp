/*
 * Carries the audio page's choices to the settings and, for the cue, on to the previewer if there
 * is one. The test tone goes through a file that the previewer then plays, while a device refresh
 * is split into a queued part for the engine and a direct call for the microphone.
 */
#include "settings/AudioRoutingPresenter.h"

#include "audio/AudioEngine.h"
#include "audio/AudioPreviewer.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/DiagnosticLine.h"
#include "settings/TestTone.h"

#include <QCoreApplication>
#include <QUrl>

namespace kestovane {

AudioRoutingPresenter::AudioRoutingPresenter(AudioSettings& settings, AudioPreviewer* previewer, AudioEngine* engine,
    ApplyMicrophoneSettings applyMicrophoneSettings)
    : m_settings(settings)
    , m_previewer(previewer)
    , m_engine(engine)
    , m_applyMicrophoneSettings(std::move(applyMicrophoneSettings))
{
}

void AudioRoutingPresenter::choosePreviewDevice(const QString& uniqueId)
{
    m_settings.setPreviewDeviceUID(uniqueId);
    if (!m_previewer) {
        return;
    }
    m_previewer->setOutputDevice(uniqueId);
    // The previewer's settings pointer can be null; when set, it gets the same id.
    if (AudioSettings* previewerSettings = m_previewer->settings()) {
        previewerSettings->setPreviewDeviceUID(uniqueId);
    }
}

void AudioRoutingPresenter::setPreviewVolume(double percent)
{
    m_settings.setPreviewVolume(float(percent));
    if (m_previewer) {
        m_previewer->setVolume(float(percent));
    }
}

void AudioRoutingPresenter::chooseMainDevice(const QString& uniqueId)
{
    m_settings.setMainDeviceUID(uniqueId);
}

void AudioRoutingPresenter::setMainVolume(double percent)
{
    m_settings.setMainVolume(float(percent));
}

void AudioRoutingPresenter::setMainMuted(bool muted)
{
    m_settings.setMainMuted(muted);
}

void AudioRoutingPresenter::playTestTone()
{
    // Written even without a previewer; then nothing is played.
    const FileWriteResult written = TestTone::write();
    if (!written) {
        printDiagnosticLine(QStringLiteral("Failed to play test tone: ") + written.error);
        return;
    }
    if (m_previewer) {
        m_previewer->play(QUrl::fromLocalFile(TestTone::filePath()), 0);
    }
}

void AudioRoutingPresenter::refreshAudioDevices()
{
    // The queued call captures this guarded pointer and not the presenter, so it may outlive the
    // presenter and does nothing once the engine is gone.
    QPointer<AudioEngine> engine = m_engine;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [engine] {
            if (engine) {
                engine->refreshDevices();
            }
        },
        Qt::QueuedConnection);
    // Runs now, ahead of the queued device refresh.
    if (m_applyMicrophoneSettings) {
        m_applyMicrophoneSettings(true);
    }
}

} // namespace kestovane
