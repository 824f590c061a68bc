/*
 * Auditions one stretch of an audio file through a graph of its own: a player node feeds a mixer,
 * which carries the preview volume, and an output plays the graph. A request is checked, replaces
 * whatever sounded before, and is scheduled on the node under a fresh token; the segment's end
 * comes back as a queued call that counts only while that token is current. A ticker moves the
 * reported position meanwhile. Settings choose the device and the volume, and a change of device
 * restarts what was playing. A saved-segue preview shares the position, the stop path and the
 * playing state.
 */
#include "audio/AudioPreviewer.h"

#include <QScopeGuard>

#include "audio/AudioSettings.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioDevices.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MixerNode.h"
#include "platform/audio/PlayerNode.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestovane {

namespace {

constexpr double kPlaybackTickSeconds = 0.05;
constexpr double kSameStartTolerance = 0.001;
constexpr double kResumeTolerance = 0.25;
constexpr float kVolumeTolerance = 0.005f;

// A negative, infinite or NaN start becomes 0, the beginning of the file.
double nonNegativeStart(double start)
{
    return std::isfinite(start) && start > 0 ? start : 0.0;
}

// The end counts only when it comes after the start.
std::optional<double> endAfter(double start, std::optional<double> end)
{
    // No end means playing to the end of the file: with start 5, an end of 5 or of NaN gives none,
    // an end of 5.1 is kept.
    if (end && std::isfinite(*end) && *end > start) {
        return end;
    }
    return std::nullopt;
}

double monotonicNow()
{
    return Clock::shared().monotonicSeconds();
}

} // namespace

AudioPreviewer::AudioPreviewer(QObject* parent) : AudioPreviewer(Options{}, parent) {}

AudioPreviewer::AudioPreviewer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_graph(std::make_unique<AudioGraph>())
{
    m_playerNode = m_graph->addPlayerNode();
    m_mixerNode = m_graph->addMixerNode();
    m_graph->connectNode(m_playerNode, m_mixerNode);
    m_graph->connectNode(m_mixerNode);
    m_mixerNode->setOutputVolume(1.0f);

    // An output made by the caller leaves both m_devices and m_deviceOutput null, so looking up
    // and routing devices by UID has no effect with it.
    if (m_options.makeOutput) {
        m_output = m_options.makeOutput(*m_graph);
    } else {
        AudioDevices::Options deviceOptions;
        deviceOptions.serverAddress = m_options.serverAddress;
        deviceOptions.reconnectSeconds = m_options.reconnectSeconds;
        m_devices = std::make_unique<AudioDevices>(deviceOptions);
        DeviceAudioOutput::Options outputOptions = DeviceAudioOutput::Options::cue();
        outputOptions.serverAddress = m_options.serverAddress;
        outputOptions.reconnectSeconds = m_options.reconnectSeconds;
        outputOptions.streamName = QStringLiteral("Preview");
        auto output = std::make_unique<DeviceAudioOutput>(*m_graph, QString(), outputOptions);
        // A second, non-owning pointer to the output that m_output owns, kept for the device
        // calls.
        m_deviceOutput = output.get();
        m_output = std::move(output);
    }
    // A failure here is only printed; play() tries to start the output again.
    startEngineIfNeeded();
}

AudioPreviewer::~AudioPreviewer()
{
    // Observer and tickers go first so that no callback arrives during the teardown. The output is
    // destroyed before the graph because it was built on a reference to it.
    NotificationCenter::defaultCenter().removeObserver(m_settingsObserver);
    Clock::shared().cancel(m_playbackTicker);
    Clock::shared().cancel(m_savedSeguePreviewTicker);
    m_sequenceToken.reset();
    m_activeCompletion = {};
    m_output.reset();
    m_graph.reset();
}

// ---- Settings, volume and device ----------------------------------------------------------------

void AudioPreviewer::attachSettings(AudioSettings* settings)
{
    m_settings = settings;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The old registration is removed and its id zeroed even when settings is null, so attaching
    // again never leaves two observers.
    center.removeObserver(std::exchange(m_settingsObserver, 0));
    if (!settings) {
        return;
    }
    applySettings();
    m_settingsObserver = center.observe(
        NotificationName::previewOutputSettingsDidChange, this,
        [this](const Notification&) {
            // Queued, so the device is switched after the notifying call has returned, and the
            // values read are those that stand by then.
            QMetaObject::invokeMethod(this, [this] { applySettings(); }, Qt::QueuedConnection);
        },
        settings);
}

AudioSettings* AudioPreviewer::settings() const
{
    return m_settings.data();
}

void AudioPreviewer::applySettings()
{
    if (!m_settings) {
        return;
    }
    setOutputDevice(m_settings->previewDeviceUID());
    applyPreviewVolume(m_settings->previewVolume());
}

void AudioPreviewer::applyPreviewVolume(float percent)
{
    // Percent to gain: 75 gives 0.75, 130 gives 1, and NaN or infinity gives silence.
    const float gain = std::isfinite(percent) ? std::clamp(percent / 100.0f, 0.0f, 1.0f) : 0.0f;
    // Differences of up to half a percent are skipped: from 80 to 80.4 the gain would move by
    // 0.004 and stays, to 81 it moves.
    if (std::abs(gain - m_mixerNode->outputVolume()) > kVolumeTolerance) {
        m_mixerNode->setOutputVolume(gain);
    }
}

void AudioPreviewer::setVolume(float percent)
{
    const float clamped = std::isfinite(percent) ? std::clamp(percent, 0.0f, 100.0f) : 0.0f;
    // The mixer is set before the value is stored, so if storing it leads back to applySettings()
    // the gain already matches.
    applyPreviewVolume(clamped);
    if (m_settings) {
        m_settings->setPreviewVolume(clamped);
    }
}

float AudioPreviewer::outputVolume() const
{
    return m_mixerNode->outputVolume();
}

void AudioPreviewer::startEngineIfNeeded()
{
    QString error;
    if (!engineRunning(error)) {
        printLine(QStringLiteral("Failed to start engine: ") + error);
    }
}

bool AudioPreviewer::engineRunning(QString& error)
{
    if (!m_output) {
        error = QStringLiteral("the preview has no output");
        return false;
    }
    if (!m_output->isRunning()) {
        m_output->start();
    }
    // Asked again because start() returns no result here; error is filled only when the answer is
    // false.
    if (!m_output->isRunning()) {
        error = m_deviceOutput ? m_deviceOutput->statusText() : QStringLiteral("the preview output did not start");
        return false;
    }
    return true;
}

std::optional<std::uint32_t> AudioPreviewer::findOutputDeviceID(const QString& uniqueId) const
{
    if (!m_devices) {
        return std::nullopt;
    }
    for (const AudioDeviceInfo& device : m_devices->outputDevices()) {
        if (device.channels(false) > 0 && device.uniqueId == uniqueId) {
            return device.index;
        }
    }
    return std::nullopt;
}

void AudioPreviewer::setOutputDevice(const QString& uniqueId)
{
    // An empty UID stands for the system default.
    if (uniqueId.isEmpty()) {
        followDefaultOutput();
        return;
    }
    // Compared with where the output really plays, so a device that vanished and came back is
    // routed to again.
    if (m_activeOutputDeviceUID == uniqueId && m_deviceOutput && m_deviceOutput->activeDevice() == uniqueId) {
        return;
    }
    // The index only proves that the device is present and appears in the log line; routing goes
    // by the UID.
    const std::optional<std::uint32_t> deviceID = findOutputDeviceID(uniqueId);
    if (!deviceID) {
        // Before the first reading of the server there is nothing to report: the next preview
        // tries again.
        const bool listRead = m_devices && m_devices->serverStatus() != AudioDevices::ServerStatus::connecting;
        // The same missing UID is reported once, until a successful routing or a return to the
        // default clears the memory of it.
        if (listRead && m_reportedMissingDeviceUID != uniqueId) {
            m_reportedMissingDeviceUID = uniqueId;
            printLine(QStringLiteral("No device found for UID ") + uniqueId);
        }
        return;
    }

    // Everything needed for the restart is copied now, because the stop() calls below and inside
    // play() clear these members.
    const bool singleFileWasPlaying = m_playerNode->isPlaying() && !m_currentlyPlayingURL.isEmpty();
    const QUrl url = m_currentlyPlayingURL;
    const double start = m_currentlyPlayingStartTime;
    const std::optional<double> end = m_currentlyPlayingEndTime;
    const bool savedSegueWasRunning = savedSeguePreviewRunning();
    const double savedSeguePosition = m_currentPlaybackTime;
    if (singleFileWasPlaying) {
        // Without its token the stopped segment's completion is ignored, so the switch does not
        // count as the end of the preview.
        m_sequenceToken.reset();
        m_playerNode->stop();
    }
    if (savedSegueWasRunning) {
        stop();
    }

    QString error;
    if (!routeOutput(uniqueId, error)) {
        printLine(QStringLiteral("Failed to set output device: ") + error);
        // The token is already gone, so the node will not end this preview; it is ended here and
        // its completion called.
        if (singleFileWasPlaying) {
            endSinglePreview();
        }
        return;
    }
    // Recorded before the restart: play() routes to the settings' device while no active UID is
    // set, and would otherwise come back into this method.
    m_activeOutputDeviceUID = uniqueId;
    m_reportedMissingDeviceUID.clear();
    if (singleFileWasPlaying) {
        // A single file begins again at its own start, whereas the saved segue takes up the
        // position it had reached.
        play(url, start, end);
    } else if (savedSegueWasRunning) {
        playSavedSeguePreview(m_savedSeguePreviewClips, m_savedSeguePreviewDuration, savedSeguePosition);
    }
    printLine(QStringLiteral("Output set to UID %1 ID %2").arg(uniqueId, QString::number(*deviceID)));
}

// The output moves to the server's default sink on its own, without a restart of what sounds.
void AudioPreviewer::followDefaultOutput()
{
    // Already on the default: a repeated call changes nothing and prints nothing.
    if (!m_deviceOutput || m_deviceOutput->device().isEmpty()) {
        return;
    }
    m_deviceOutput->setDevice(QString());
    m_activeOutputDeviceUID.reset();
    m_reportedMissingDeviceUID.clear();
    printLine(QStringLiteral("Output set to the system default"));
}

bool AudioPreviewer::routeOutput(const QString& uniqueId, QString& error)
{
    if (!m_deviceOutput) {
        error = QStringLiteral("the preview output plays on no device");
        return false;
    }
    m_deviceOutput->setDevice(uniqueId);
    if (!engineRunning(error)) {
        return false;
    }
    // A running output may be playing on another device than the one asked for, which counts as a
    // failure with the output's own status as the reason.
    if (m_deviceOutput->activeDevice() != uniqueId) {
        error = m_deviceOutput->statusText();
        return false;
    }
    return true;
}

void AudioPreviewer::routeToPreviewDeviceIfUnrouted()
{
    if (!m_activeOutputDeviceUID && m_settings) {
        setOutputDevice(m_settings->previewDeviceUID());
    }
}

// ---- Single-file preview ------------------------------------------------------------------------

void AudioPreviewer::play(const QUrl& url, double start, std::optional<double> end, Completion completion)
{
    // Runs on each way out, so listeners hear of it whenever the playing state differs from what
    // they were last told.
    const auto tell = qScopeGuard([this] { updateIsPlaying(); });
    start = nonNegativeStart(start);
    end = endAfter(start, end);
    // The same stretch is already sounding and goes on undisturbed; the completion passed with
    // this request is not used.
    if (m_currentlyPlayingURL == url && std::abs(m_currentlyPlayingStartTime - start) < kSameStartTolerance
        && m_currentlyPlayingEndTime == end && m_playerNode->isPlaying()) {
        return;
    }
    // Stopping comes before routing: with the URL cleared, setOutputDevice() finds no single
    // preview to restart from inside this call.
    stop();
    routeToPreviewDeviceIfUnrouted();

    const OpenedFile file = openFile(url);
    QString error = file.error;
    if (!error.isEmpty() || !engineRunning(error)) {
        failPlayback(error);
        return;
    }

    setCurrentlyPlayingURL(url);
    m_pausedPreview.reset();
    m_currentlyPlayingStartTime = start;
    m_currentlyPlayingEndTime = end;
    m_activeCompletion = std::move(completion);
    m_playbackStartedAt = monotonicNow();
    setCurrentPlaybackTime(start);
    startPlaybackTicker(url);

    // Fewer than one frame, for example a start at or past the end of the file, ends the preview
    // at once. The ticker then stops itself on its next tick because the URL no longer matches.
    const FrameSpan span = framesOf(file, start, end);
    if (span.count() < 1) {
        setCurrentlyPlayingURL({});
        m_currentlyPlayingStartTime = 0;
        m_currentlyPlayingEndTime.reset();
        takeAndCallCompletion();
        return;
    }
    // A new token for each scheduling tells a late completion of an earlier segment from this one,
    // even for the same URL.
    const QUuid token = QUuid::createUuid();
    m_sequenceToken = token;
    const double rate = file.sampleRate;
    // The times are rebuilt from whole frames: at 44100 Hz a start of 1.00001 s falls in frame
    // 44100 and is scheduled as 1.0 s.
    const std::optional<double> segmentEnd = end ? std::optional<double>(double(span.endFrame) / rate) : std::nullopt;
    m_playerNode->scheduleSegment(url.toLocalFile(), double(span.startFrame) / rate, segmentEnd, std::nullopt,
        [this, url, token](bool) {
            // Handled later, like a completion from another thread: the segment's end never
            // re-enters the call that stopped it.
            QMetaObject::invokeMethod(this, [this, url, token] { finishPlayback(url, token); }, Qt::QueuedConnection);
        });
    m_graph->hearChangesNow();
}

void AudioPreviewer::failPlayback(const QString& error)
{
    const auto tell = qScopeGuard([this] { updateIsPlaying(); });
    clearSinglePreview();
    printLine(QStringLiteral("Playback failed: ") + error);
    takeAndCallCompletion();
}

void AudioPreviewer::finishPlayback(const QUrl& url, const QUuid& token)
{
    const auto tell = qScopeGuard([this] { updateIsPlaying(); });
    // stop(), pause() or a newer play() may have run while this call was queued; the token then
    // differs or is empty and the call is dropped.
    if (m_sequenceToken != token || m_currentlyPlayingURL != url) {
        return;
    }
    // Cleared before the completion runs, since that may call play() and set a token of its own.
    m_sequenceToken.reset();
    endSinglePreview();
}

void AudioPreviewer::endSinglePreview()
{
    // State is cleared first, so the completion finds an idle previewer and can start the next
    // preview.
    clearSinglePreview();
    takeAndCallCompletion();
}

void AudioPreviewer::clearSinglePreview()
{
    setCurrentlyPlayingURL({});
    m_currentlyPlayingStartTime = 0;
    m_currentlyPlayingEndTime.reset();
    cancelPlaybackTicker();
    setCurrentPlaybackTime(0);
    m_playbackStartedAt.reset();
}

void AudioPreviewer::takeAndCallCompletion()
{
    // Moved out before the call: it runs at most once, and a completion stored by a play() inside
    // it is not overwritten.
    Completion completion = std::exchange(m_activeCompletion, {});
    if (completion) {
        completion();
    }
}

void AudioPreviewer::pause()
{
    const auto tell = qScopeGuard([this] { updateIsPlaying(); });
    if (!m_playerNode->isPlaying() || m_currentlyPlayingURL.isEmpty()) {
        return;
    }
    // This is the position of the last tick, so it can lag the sound by about 0.05 s. The URL and
    // the position stay set, and the playhead rests where it was.
    const double time = m_currentPlaybackTime;
    const std::optional<double> end = m_currentlyPlayingEndTime;
    // A resume schedules the rest again, so the node lets go of the segment; the token goes first
    // so that the segment's completion does not end the paused preview.
    m_sequenceToken.reset();
    m_playerNode->fadeOutAndStop(kStopDeclickSeconds);
    m_graph->hearChangesNow();
    cancelPlaybackTicker();
    m_playbackStartedAt.reset();
    m_pausedPreview = PausedPreview{m_currentlyPlayingURL, time, end};
}

void AudioPreviewer::togglePlayback(const QUrl& url, double start, std::optional<double> end)
{
    start = nonNegativeStart(start);
    end = endAfter(start, end);
    // While this file sounds, a toggle pauses it whatever start and end are given.
    if (m_playerNode->isPlaying() && m_currentlyPlayingURL == url) {
        pause();
        return;
    }
    // Resumes when the requested start lies within 0.25 s of the pause and the end is the same:
    // paused at 12.3, a start of 12.4 goes on from 12.3, while a start of 10 plays from 10.
    if (m_pausedPreview && m_pausedPreview->url == url && std::abs(m_pausedPreview->time - start) < kResumeTolerance
        && m_pausedPreview->endTime == end) {
        // A copy, because play() takes the URL by reference and its stop() resets m_pausedPreview.
        const PausedPreview paused = *m_pausedPreview;
        play(paused.url, paused.time, paused.endTime);
        return;
    }
    play(url, start, end);
}

void AudioPreviewer::stop()
{
    const auto tell = qScopeGuard([this] { updateIsPlaying(); });
    // Token and completion go before the node stops, so a stopped or replaced preview never calls
    // its completion.
    m_sequenceToken.reset();
    m_activeCompletion = {};
    stopSavedSeguePreview();
    m_playerNode->fadeOutAndStop(kStopDeclickSeconds);
    m_graph->hearChangesNow();
    clearSinglePreview();
    m_pausedPreview.reset();
}

std::optional<QString> AudioPreviewer::outputDeviceProblem() const
{
    return m_output ? m_output->deviceProblem() : std::optional<QString>(QStringLiteral("the preview has no output"));
}

bool AudioPreviewer::isPlaying() const
{
    if (m_playerNode->isPlaying()) {
        return true;
    }
    // The saved segue plays on nodes of its own; one that still sounds is enough.
    return std::any_of(m_savedSeguePreviewNodes.begin(), m_savedSeguePreviewNodes.end(),
        [](const SavedSegueNode& entry) { return entry.node->isPlaying(); });
}

void AudioPreviewer::updateIsPlaying()
{
    if (const bool playing = isPlaying(); playing != m_toldPlaying) {
        // Stored before the signal, so a slot that leads back here does not announce the same
        // change twice.
        m_toldPlaying = playing;
        emit isPlayingChanged();
    }
}

void AudioPreviewer::setCurrentlyPlayingURL(const QUrl& url)
{
    if (m_currentlyPlayingURL != url) {
        m_currentlyPlayingURL = url;
        emit currentlyPlayingURLChanged();
    }
}

void AudioPreviewer::setCurrentPlaybackTime(double seconds)
{
    if (m_currentPlaybackTime != seconds) {
        m_currentPlaybackTime = seconds;
        emit currentPlaybackTimeChanged();
    }
}

void AudioPreviewer::startPlaybackTicker(const QUrl& url)
{
    cancelPlaybackTicker();
    // The URL is captured so that a ticker outliving its preview recognises this and cancels
    // itself.
    m_playbackTicker = Clock::shared().every(
        kPlaybackTickSeconds,
        [this, url] {
            if (m_currentlyPlayingURL != url || !m_playbackStartedAt) {
                cancelPlaybackTicker();
                return;
            }
            // Measured from the start instant rather than summed per tick, so late ticks cause no
            // drift: a start of 30 shows 31.5 after 1.5 s.
            setCurrentPlaybackTime(m_currentlyPlayingStartTime + (monotonicNow() - *m_playbackStartedAt));
            // Notices a node that began or ended playing between calls.
            updateIsPlaying();
        },
        this);
}

void AudioPreviewer::cancelPlaybackTicker()
{
    // The id is forgotten along with the cancel, so calling this again is harmless.
    Clock::shared().cancel(std::exchange(m_playbackTicker, kNoTimer));
}

// ---- Files --------------------------------------------------------------------------------------

AudioPreviewer::OpenedFile AudioPreviewer::openFile(const QUrl& url)
{
    AudioDecoder decoder;
    if (decoder.open(url) != AudioDecodeStatus::ok) {
        return {0, 0, decoder.lastMessage()};
    }
    const AudioStreamInfo info = decoder.info();
    // Frames come from the stated duration, 2.5 s at 48000 Hz being 120000; only when that gives
    // none does the decoder count them.
    std::int64_t frames = std::llround(info.statedDurationSeconds * info.sampleRate);
    if (frames <= 0) {
        const AudioDuration counted = decoder.countDuration();
        frames = counted.frames;
    }
    return {info.sampleRate, frames, {}};
}

AudioPreviewer::FrameSpan AudioPreviewer::framesOf(const OpenedFile& file, double start, std::optional<double> end)
{
    const double rate = file.sampleRate;
    FrameSpan span;
    // Start rounds down and end rounds up, so no requested audio is cut: 1.5 to 2.00001 s at 44100
    // Hz is frame 66150 to 88201. Taking the minimum before the conversion keeps huge times within
    // the integer range.
    span.startFrame = std::clamp<std::int64_t>(std::int64_t(std::floor(std::min(start * rate, double(file.frames)))), 0, file.frames);
    span.endFrame = end ? std::int64_t(std::ceil(std::min(*end * rate, double(file.frames)))) : file.frames;
    // An end before the start collapses to an empty span, which play() treats as finished.
    span.endFrame = std::clamp(span.endFrame, span.startFrame, file.frames);
    return span;
}

void AudioPreviewer::printLine(const QString& line)
{
    std::fprintf(stdout, "AudioPreviewer: %s\n", qPrintable(line));
    // Flushed so that the line appears at once even when stdout is a pipe or a file.
    std::fflush(stdout);
}

} // namespace kestovane
