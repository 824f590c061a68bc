// MicrophoneService: the capture configuration (which source each microphone records, when
// capture runs, what happens when a device goes) and the hand-over of the capture worker's
// results to the main thread.

#include "microphone/MicrophoneService.h"

#include "audio/AudioSettings.h"
#include "microphone/CaptureSinkBox.h"
#include "microphone/MicrophoneCaptureInput.h"
#include "microphone/ProcessedMonitorOutput.h"
#include "microphone/SettingsSnapshot.h"
#include "platform/audio/AudioDevices.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/SerialQueue.h"
#include "playout/PlayoutEngine.h"

#include <cmath>

namespace kestovane {

namespace {

// How long, in seconds, the program takes to return to full level when stopCapture() lifts the
// ducking.
constexpr double kStopRampSeconds = 0.05;

const QString kMainAttachText = QStringLiteral("The selected microphone couldn't be attached.");
const QString kSecondAttachText = QStringLiteral("The selected second microphone couldn't be attached.");
const QString kStartText = QStringLiteral("The audio input session failed to start.");
// No full stop here, unlike the texts above: fallbackText() continues this one and the next with
// ", using <input>".
const QString kDisconnectedText = QStringLiteral("Microphone disconnected");
const QString kSecondDisconnectedText = QStringLiteral("Second microphone disconnected");

} // namespace

// Builds the capture side around the path: the device watcher first, then the path with its
// reporters, the monitor and the take writer behind it, and last the two inputs. No input is
// started here, so the consumers are in place before the first block can arrive.
void MicrophoneService::makeCaptureSide()
{
    // Without a watcher m_devices stays null, and the device lookups below take an id as it stands
    // instead of checking it against the server's lists.
    if (m_options.watchDevices) {
        AudioDevices::Options deviceOptions;
        deviceOptions.serverAddress = m_options.serverAddress;
        m_devices = std::make_unique<AudioDevices>(deviceOptions);
        connect(m_devices.get(), &AudioDevices::devicesChanged, this, &MicrophoneService::handleDevicesChanged);
    }

    // The reporters run on the capture worker: they only post to the main thread.
    const QPointer<MicrophoneService> self(this);
    MicrophoneCapturePath::Reporters reporters;
    // The generation is read on the worker at posting and compared again on the main thread. If
    // stopCapture() raised it from 4 to 5 in between, the change is dropped, so talk from the
    // ended run cannot duck the program again. The main thread goes through the QPointer, which is
    // null once the service is gone; the raw pointer is only used on the worker.
    reporters.talkoverChanged = [self, this](CaptureMicrophone microphone, bool active) {
        const std::uint64_t generation = m_captureGeneration.load(std::memory_order_acquire);
        runOnMainThread([self, generation, microphone, active] {
            if (self && generation == self->m_captureGeneration.load(std::memory_order_acquire)) {
                self->updateTalkover(active, microphone == CaptureMicrophone::second);
            }
        });
    };
    // The publication is captured by value, because the posted call may run after the worker's own
    // object has gone. Its generation is checked in receivePublication().
    reporters.published = [self, this](const MicrophoneCapturePath::Publication& publication) {
        const std::uint64_t generation = m_captureGeneration.load(std::memory_order_acquire);
        runOnMainThread([self, generation, publication] {
            if (self) {
                self->receivePublication(generation, publication);
            }
        });
    };
    // The path borrows both chains and the sink box, so these members must stay declared before
    // it: members are destroyed in reverse order, and the worker has to end before what it uses
    // goes.
    m_capturePath = std::make_unique<MicrophoneCapturePath>(m_micProcessor, m_secondMicProcessor, *m_captureSinkBox,
        std::move(reporters), m_options.handlerClock);

    m_monitorOutput = std::make_unique<ProcessedMonitorOutput>(ProcessedMonitorOutput::Options{m_options.serverAddress, m_options.monitorOnDevice});
    m_voiceTrackRecordingBox = std::make_unique<VoiceTrackRecordingBox>();
    // The monitor and the writer are captured as raw pointers. They too are declared before the
    // path and so outlive its worker.
    ProcessedMonitorOutput* monitor = m_monitorOutput.get();
    m_capturePath->setMonitor([monitor](const PcmBuffer& buffer, CaptureMicrophone microphone, double) { monitor->schedule(buffer, microphone); });
    VoiceTrackRecordingBox* writer = m_voiceTrackRecordingBox.get();
    m_capturePath->setVoiceTrackWriter(
        [writer](const PcmBuffer& buffer, CaptureMicrophone microphone, double timestamp) { writer->append(buffer, microphone, timestamp); },
        [writer] { writer->sendQueued(); });

    for (const CaptureMicrophone microphone : {CaptureMicrophone::main, CaptureMicrophone::second}) {
        auto& input = m_inputs[micIndex(microphone)];
        if (m_options.makeInput) {
            input = m_options.makeInput(microphone);
        } else {
            const QString name = microphone == CaptureMicrophone::main ? QStringLiteral("Microphone 1") : QStringLiteral("Microphone 2");
            input = std::make_unique<SoundServerCaptureInput>(name, m_options.serverAddress);
        }
        // Connected once for the life of the input: attaching stops and starts the same object
        // again, so these connections hold across device changes.
        connect(input.get(), &MicrophoneCaptureInput::sourceChanged, this, [this, microphone] { handleSourceChanged(microphone); });
        connect(input.get(), &MicrophoneCaptureInput::stopped, this,
            [this, microphone](const QString& reason) { handleInputStopped(microphone, reason); });
    }
}

void MicrophoneService::observeSettings()
{
    auto& center = NotificationCenter::defaultCenter();
    // Without the removal a second configure() would leave the first observer in place, still
    // calling applySettings() beside the new one.
    if (m_settingsObserver != kNoObserver) {
        center.removeObserver(m_settingsObserver);
    }
    // The settings coalesce a burst of changes into one notification, posted on a later turn of
    // the main loop, so applying at once is already the deferred apply.
    m_settingsObserver = center.observe(QString(NotificationName::microphoneSettingsDidChange), this,
        [this](const Notification&) { applySettings(false); }, m_settings.data());
}

// --- Applying the settings ------------------------------------------------------------------------

void MicrophoneService::applySettings(bool force)
{
    // Names, monitor, gain, mute and chains are brought up to date before the inputs are touched.
    // A change of gain alone therefore takes effect even though attachInput() then finds the
    // stream already right and leaves it running.
    setPermissionState(PermissionState::authorized);
    if (!m_settings) {
        assignIfChanged(m_statusText, QStringLiteral("Input unavailable"), &MicrophoneService::statusTextChanged);
        return;
    }
    const AudioSettings& settings = *m_settings;
    const SettingsSnapshot snapshot = makeSettingsSnapshot(settings);
    updateDeviceNames();

    const bool mainWanted = settings.inputEnabled();
    const bool secondWanted = settings.doubleShowEnabled() && settings.secondInputEnabled();
    const QString monitorUID = resolveMonitorOutputUID(settings.inputMonitorDeviceUID()).value_or(QString());
    // The monitor depends on the main microphone alone: muting it, or switching on the on-air
    // monitor, turns this output off, and a second microphone by itself does not turn it on.
    const bool monitorOn = mainWanted && settings.inputMonitorEnabled() && !settings.inputMuted() && !settings.onAirMonitorEnabled();
    m_monitorOutput->configure(monitorOn, monitorUID);

    // Decibels become a linear amplitude factor: 0 dB gives 1, 6 dB gives 10^0.3, about 2, and -20
    // dB gives 0.1.
    m_capturePath->state(CaptureMicrophone::main).setGainAndMute(float(std::pow(10.0, settings.inputGainDB() / 20.0)), settings.inputMuted());
    m_capturePath->state(CaptureMicrophone::second)
        .setGainAndMute(float(std::pow(10.0, settings.secondInputGainDB() / 20.0)), settings.secondInputMuted());
    updateProcessorSettings(snapshot);
    // A muted microphone stays attached, so stopCapture() with its release of the program is not
    // reached for it. The talk has to be ended here instead.
    if (!isAnyMicLive(settings)) {
        applyTalkover(false, false);
    }
    if (!mainWanted && !secondWanted) {
        // A microphone that is switched off is not a lost one, so no flag from an earlier
        // unplugging may outlive this.
        m_deviceLost = {};
        stopCapture();
        assignIfChanged(m_statusText, QStringLiteral("Input disabled"), &MicrophoneService::statusTextChanged);
        return;
    }

    // Attaching opens the streams and startSessions() only checks what runs, so the second is
    // skipped once the first has failed.
    std::optional<AttachFailure> failure = attachInputs(force);
    if (!failure) {
        failure = startSessions();
    }
    if (failure) {
        // One failure ends capture for both microphones, even when the other one had been
        // attached. The lost flag set by attachInput() survives the stop and is read by
        // updateDeviceNames() below.
        stopCapture();
        const QString text = failure->message.isEmpty() ? QStringLiteral("Could not start input engine") : failure->message;
        assignIfChanged(m_statusText, text, &MicrophoneService::statusTextChanged);
        updateDeviceNames();
        return;
    }
    updateDeviceNames();
    applyTalkover(isAnyMicTalking(), !isAnyMicLive(settings));
    updateStatusText();
}

std::optional<MicrophoneService::AttachFailure> MicrophoneService::attachInputs(bool force)
{
    // The caller must have checked m_settings. The main microphone goes first, and when it fails
    // the second is not touched, as applySettings() then stops both.
    const AudioSettings& settings = *m_settings;
    if (settings.inputEnabled()) {
        if (auto failure = attachInput(CaptureMicrophone::main, settings.inputDeviceUID(), force)) {
            return failure;
        }
    } else {
        detachInput(CaptureMicrophone::main);
    }
    if (settings.doubleShowEnabled() && settings.secondInputEnabled()) {
        if (auto failure = attachInput(CaptureMicrophone::second, settings.secondInputDeviceUID(), force)) {
            return failure;
        }
    } else {
        detachInput(CaptureMicrophone::second);
        resetSecondReadouts();
    }
    // Kept for stopCapture(), which switches the monitor off with the output it was last resolved
    // to.
    m_lastMonitorUID = resolveMonitorOutputUID(settings.inputMonitorDeviceUID()).value_or(QString());
    return std::nullopt;
}

// Opens the microphone's record stream on its device, unless it already records there. With the
// server's devices known, a microphone whose device is gone and has no real input to take its place
// is disconnected; without them, a device the server does not know gives way to its default source.
std::optional<MicrophoneService::AttachFailure> MicrophoneService::attachInput(CaptureMicrophone microphone, const QString& uid, bool force)
{
    const std::size_t i = micIndex(microphone);
    const bool isSecond = microphone == CaptureMicrophone::second;
    MicrophoneCaptureInput& input = *m_inputs[i];
    const std::optional<AudioDeviceInfo> device = findCaptureDevice(uid);
    // Cleared for every attempt and set again only where the device or the server turns out to be
    // gone. A start that fails for another reason leaves it false.
    m_deviceLost[i] = false;
    // Without a sound server nothing records, whatever a stream waiting for one would say.
    const bool serverGone = m_devices && m_devices->serverStatus() == AudioDevices::ServerStatus::unavailable;
    if (serverGone || (!device && devicesKnown())) {
        input.stop();
        m_lastDeviceKeys[i].clear();
        m_deviceLost[i] = true;
        return AttachFailure{isSecond ? kSecondAttachFailed : kMainAttachFailed, isSecond ? kSecondDisconnectedText : kDisconnectedText};
    }
    // An empty target asks for the server's default source. The key is then the "__default__"
    // marker rather than an empty string, because an empty key means that nothing is attached.
    const QString target = device ? device->uniqueId : QString();
    const QString key = device ? device->uniqueId : kDefaultDeviceKey;
    // The key alone is not enough, since the server may have moved the stream. With "mic-a"
    // attached, moved to "mic-b" and "mic-a" back again, the key still matches but the source id
    // does not, so the stream is reopened on "mic-a". When both match it keeps recording without a
    // gap.
    const bool onTarget = target.isEmpty() || input.sourceId() == target;
    if (!force && input.isRunning() && m_lastDeviceKeys[i] == key && onTarget) {
        return std::nullopt;
    }

    // The old stream ends before the path's state is told of a new one. The key stays empty until
    // the start has succeeded, so a failed attempt cannot pass for an attached device at the next
    // apply.
    input.stop();
    m_lastDeviceKeys[i].clear();
    m_capturePath->state(microphone).startStream();
    MicrophoneCapturePath* path = m_capturePath.get();
    // Runs on the stream's real-time thread, so it captures just a pointer and the microphone and
    // does nothing but pass the block on.
    const auto handler = [path, microphone](const AudioCaptureStream::Block& block) {
        path->captured(microphone, block.samples, block.frames, block.channels, block.sampleRate, block.timestamp);
    };
    bool started = input.start(target, handler);
    // Only while the device lists are unknown can the id be one that was never checked, so only
    // then is the default source tried. The key recorded below still names the device asked for; a
    // later apply sees a different source id and tries that device again.
    if (!started && !target.isEmpty() && !devicesKnown()) {
        started = input.start(QString(), handler);
    }
    // A missing source is told as a disconnected microphone; any other failed start gets the
    // attach text and a diagnostic line with the input's own error.
    if (!started && devicesKnown() && input.sourceWasMissing()) {
        // The device went between the server's last device list and this start: the list is
        // only behind, the microphone is unplugged.
        m_deviceLost[i] = true;
        return AttachFailure{isSecond ? kSecondAttachFailed : kMainAttachFailed, isSecond ? kSecondDisconnectedText : kDisconnectedText};
    }
    if (!started) {
        printDiagnosticLine(QStringLiteral("Microphone %1 could not be attached: %2").arg(isSecond ? 2 : 1).arg(input.errorText()));
        return AttachFailure{isSecond ? kSecondAttachFailed : kMainAttachFailed, isSecond ? kSecondAttachText : kMainAttachText};
    }
    m_lastDeviceKeys[i] = key;
    // Only the system-default choice, an empty id, needs a remembered device. A microphone chosen
    // by id is compared with that id itself in isOnFallbackInput().
    if (uid.isEmpty() && device) {
        holdDefaultDevice(microphone, *device);
    } else {
        m_defaultDeviceHeld[i].clear();
    }
    return std::nullopt;
}

void MicrophoneService::holdDefaultDevice(CaptureMicrophone microphone, const AudioDeviceInfo& device)
{
    // Say "mic-a" is held. If it is unplugged and "mic-b" is attached, "mic-a" is no longer listed
    // and stays held, so the move shows as a fallback. If the default merely changes while both
    // are listed, "mic-b" becomes the held device and nothing is reported.
    QString& held = m_defaultDeviceHeld[micIndex(microphone)];
    if (held.isEmpty() || listedDevice(held)) {
        held = device.uniqueId;
    }
}

bool MicrophoneService::isOnFallbackInput(CaptureMicrophone microphone) const
{
    const bool isSecond = microphone == CaptureMicrophone::second;
    const QString chosen = isSecond ? m_settings->secondInputDeviceUID() : m_settings->inputDeviceUID();
    const MicrophoneCaptureInput& input = *m_inputs[micIndex(microphone)];
    if (!input.isRunning() || input.sourceId().isEmpty()) {
        return false;
    }
    if (!chosen.isEmpty()) {
        return input.sourceId() != chosen;
    }
    const QString& held = m_defaultDeviceHeld[micIndex(microphone)];
    // For the system default all three must hold: a device was recorded before, another one is
    // recorded now, and the earlier one is gone from the lists. Once it is listed again the
    // fallback is over, even if the stream has not moved back.
    return !held.isEmpty() && input.sourceId() != held && !listedDevice(held);
}

QString MicrophoneService::deviceLossText(CaptureMicrophone microphone) const
{
    if (!m_settings) {
        return {};
    }
    const bool isSecond = microphone == CaptureMicrophone::second;
    // The same condition under which attachInputs() attaches the microphone, so one that is not
    // wanted has no loss to tell.
    const bool wanted = isSecond ? m_settings->doubleShowEnabled() && m_settings->secondInputEnabled() : m_settings->inputEnabled();
    if (!wanted) {
        return {};
    }
    return m_deviceLost[micIndex(microphone)] ? m_statusText : fallbackText(microphone);
}

QString MicrophoneService::fallbackText(CaptureMicrophone microphone) const
{
    if (!isOnFallbackInput(microphone)) {
        return {};
    }
    const bool isSecond = microphone == CaptureMicrophone::second;
    // The name is the one updateDeviceNames() last stored, so that has to run first after a move;
    // applySettings() and handleSourceChanged() both call it before updateStatusText().
    return QStringLiteral("%1, using %2")
        .arg(isSecond ? kSecondDisconnectedText : kDisconnectedText, isSecond ? m_activeSecondInputDeviceName : m_activeInputDeviceName);
}

bool MicrophoneService::devicesKnown() const
{
    // False without a watcher and also while the server is not connected. Callers then treat a
    // device they cannot find as unknown, not as unplugged.
    return m_devices && m_devices->serverStatus() == AudioDevices::ServerStatus::connected;
}

std::optional<MicrophoneService::AttachFailure> MicrophoneService::startSessions()
{
    const AudioSettings& settings = *m_settings;
    // The streams were opened by attachInput(); here it is only read which of the wanted ones run.
    // One is enough for the service to count as running.
    const bool mainRuns = settings.inputEnabled() && m_inputs[0]->isRunning();
    const bool secondRuns = settings.doubleShowEnabled() && settings.secondInputEnabled() && m_inputs[1]->isRunning();
    setIsRunning(mainRuns || secondRuns);
    if (!m_isRunning) {
        return AttachFailure{kSessionStartFailed, kStartText};
    }
    return std::nullopt;
}

void MicrophoneService::stopCapture()
{
    // An open take is aborted before the inputs stop, with the error that capture ended, rather
    // than left waiting for blocks that no longer come.
    if (m_voiceTrackRecordingBox->isRecording()) {
        m_voiceTrackRecordingBox->abortRecording(AudioInputError::of(AudioInputError::captureEnded));
    }
    for (auto& input : m_inputs) {
        input->stop();
    }
    m_monitorOutput->configure(false, m_lastMonitorUID);
    // Raised before the readouts are reset: publications already waiting in the main loop carry
    // the old number and are dropped, so they cannot write old levels over the reset ones.
    m_captureGeneration.fetch_add(1, std::memory_order_acq_rel);
    setIsRunning(false);
    // With empty keys the next attach opens its stream anew. The lost flags are left alone on
    // purpose of the callers, which set or clear them around this call.
    m_lastDeviceKeys = {};
    m_lastMonitorUID.clear();
    resetReadouts();
    m_mainTalkover = false;
    m_secondTalkover = false;
    if (m_engine) {
        // A multiplier of 1 is the undimmed program. The engine is held weakly, hence the check
        // before it.
        handToEngine(1.0f, kStopRampSeconds);
    }
}

void MicrophoneService::detachInput(CaptureMicrophone microphone)
{
    m_inputs[micIndex(microphone)]->stop();
    m_lastDeviceKeys[micIndex(microphone)].clear();
    m_deviceLost[micIndex(microphone)] = false;
    // The other microphone may still be recording, so the service stops counting as running only
    // when neither input runs.
    setIsRunning(m_inputs[0]->isRunning() || m_inputs[1]->isRunning());
}

void MicrophoneService::resetReadouts()
{
    // Puts the readouts back to their starting values, the smoothed ones included, so the next run
    // does not fall back from an old peak. A value already at rest sends no signal.
    assignIfChanged(m_smoothedRMSDB, kFloorDB, &MicrophoneService::smoothedRMSDBChanged);
    assignIfChanged(m_smoothedPeakDB, kFloorDB, &MicrophoneService::smoothedPeakDBChanged);
    assignIfChanged(m_rmsDBFS, kFloorDB, &MicrophoneService::rmsDBFSChanged);
    assignIfChanged(m_peakDBFS, kFloorDB, &MicrophoneService::peakDBFSChanged);
    assignIfChanged(m_rmsMeterLevel, 0.0, &MicrophoneService::rmsMeterLevelChanged);
    assignIfChanged(m_peakMeterLevel, 0.0, &MicrophoneService::peakMeterLevelChanged);
    assignIfChanged(m_isSignalActive, false, &MicrophoneService::isSignalActiveChanged);
    assignIfChanged(m_isClipDetected, false, &MicrophoneService::isClipDetectedChanged);
    resetSecondReadouts();
    assignIfChanged(m_isTalkoverActive, false, &MicrophoneService::isTalkoverActiveChanged);
    assignIfChanged(m_compressorGainReductionDB, 0.0, &MicrophoneService::compressorGainReductionDBChanged);
    assignIfChanged(m_limiterGainReductionDB, 0.0, &MicrophoneService::limiterGainReductionDBChanged);
    assignIfChanged(m_inputCallbackMS, 0.0, &MicrophoneService::inputCallbackMSChanged);
    assignIfChanged(m_inputBufferBudgetMS, 0.0, &MicrophoneService::inputBufferBudgetMSChanged);
    assignIfChanged(m_inputOverloadCount, 0, &MicrophoneService::inputOverloadCountChanged);
    assignIfChanged(m_inputFormatLabel, QStringLiteral("Unknown"), &MicrophoneService::inputFormatLabelChanged);
}

void MicrophoneService::resetSecondReadouts()
{
    // Separate from the full reset because attachInputs() needs it alone: leaving a double show
    // clears these while the main microphone's meters go on.
    assignIfChanged(m_secondRMSDBFS, kFloorDB, &MicrophoneService::secondRMSDBFSChanged);
    assignIfChanged(m_secondPeakDBFS, kFloorDB, &MicrophoneService::secondPeakDBFSChanged);
    assignIfChanged(m_secondRMSMeterLevel, 0.0, &MicrophoneService::secondRMSMeterLevelChanged);
    assignIfChanged(m_secondPeakMeterLevel, 0.0, &MicrophoneService::secondPeakMeterLevelChanged);
    assignIfChanged(m_isSecondSignalActive, false, &MicrophoneService::isSecondSignalActiveChanged);
    assignIfChanged(m_isSecondClipDetected, false, &MicrophoneService::isSecondClipDetectedChanged);
}

// --- Devices --------------------------------------------------------------------------------------

// The source with exactly this id (a sink's monitor too: an operator may record one on purpose);
// for an empty or unknown id the server's default input, else its first one. A sink's monitor
// never stands in for a microphone: it plays what the studio itself puts out. None when the
// server has no input. Before the device lists are known, an id is taken as it stands.
std::optional<AudioDeviceInfo> MicrophoneService::findCaptureDevice(const QString& uid) const
{
    // With no lists to look in, the id also serves as the name. An empty id gives no device, which
    // attachInput() turns into the server's default source.
    if (!m_devices) {
        return uid.isEmpty() ? std::nullopt : std::optional<AudioDeviceInfo>(AudioDeviceInfo{uid, uid, 0, true, 2});
    }
    if (!uid.isEmpty()) {
        if (const auto listed = listedDevice(uid)) {
            return listed;
        }
        if (!devicesKnown()) {
            return AudioDeviceInfo{uid, uid, 0, true, 2};
        }
    }
    // Reached with an empty id, or with one that the known lists do not contain. If "mic-a" is
    // chosen but gone and the default input is "mic-b", "mic-b" is returned and attachInput()
    // records it in its place.
    if (const auto fallback = m_devices->defaultInputDevice()) {
        return fallback;
    }
    if (!m_devices->inputDevices().isEmpty()) {
        return m_devices->inputDevices().first();
    }
    return std::nullopt;
}

std::optional<QString> MicrophoneService::resolveMonitorOutputUID(const QString& uid) const
{
    // Without a watcher the id is taken unchecked. Otherwise an output that is not found gives way
    // to the default one, and with neither the result is empty, which the callers turn into an
    // empty id.
    if (!m_devices) {
        return uid.isEmpty() ? std::nullopt : std::optional<QString>(uid);
    }
    if (m_devices->outputDevice(uid)) {
        return uid;
    }
    if (const auto fallback = m_devices->defaultOutputDevice()) {
        return fallback->uniqueId;
    }
    return std::nullopt;
}

std::optional<AudioDeviceInfo> MicrophoneService::listedDevice(const QString& uid) const
{
    // Both the inputs and the sinks' monitors are searched, so a monitor chosen on purpose counts
    // as present. Without a watcher, or for an empty id, nothing is ever listed.
    if (m_devices && !uid.isEmpty()) {
        for (const QList<AudioDeviceInfo>* list : {&m_devices->inputDevices(), &m_devices->monitorSources()}) {
            for (const AudioDeviceInfo& device : *list) {
                if (device.uniqueId == uid) {
                    return device;
                }
            }
        }
    }
    return std::nullopt;
}

QString MicrophoneService::sourceName(const QString& sourceId) const
{
    const auto device = listedDevice(sourceId);
    return device ? device->name : QString();
}

// The names of what each microphone records: the chosen device, or where the server moved the
// recording when that device went.
void MicrophoneService::updateDeviceNames()
{
    if (!m_settings) {
        return;
    }
    // A microphone chosen by name and unplugged keeps that name: no other device stands in.
    const auto nameFor = [this](CaptureMicrophone microphone, const QString& uid, const QString& fallback) {
        const std::size_t i = micIndex(microphone);
        const MicrophoneCaptureInput& input = *m_inputs[i];
        // Remembered while the device is still listed, because its name can no longer be looked up
        // once it is unplugged.
        if (const auto chosen = listedDevice(uid)) {
            m_chosenDeviceSeen[i] = *chosen;
        }
        // What is really being recorded comes before what was chosen. A source missing from the
        // lists has no name, and the search goes on below.
        if (input.isRunning()) {
            const QString recorded = sourceName(input.sourceId());
            if (!recorded.isEmpty()) {
                return recorded;
            }
        }
        if (m_deviceLost[i]) {
            // The server's default may still name the device that went until its lists catch up.
            if (uid.isEmpty()) {
                return fallback;
            }
            // The remembered device may belong to an earlier choice, so its id must match. If the
            // chosen device was never seen listed, its bare id is shown instead of another
            // device's name.
            return m_chosenDeviceSeen[i].uniqueId == uid ? m_chosenDeviceSeen[i].name : uid;
        }
        // Neither recording nor lost: the name is that of the device an attach would pick now.
        const auto device = findCaptureDevice(uid);
        return device ? device->name : fallback;
    };
    assignIfChanged(m_activeInputDeviceName, nameFor(CaptureMicrophone::main, m_settings->inputDeviceUID(), QStringLiteral("System Default")),
        &MicrophoneService::activeInputDeviceNameChanged);
    assignIfChanged(m_activeSecondInputDeviceName,
        nameFor(CaptureMicrophone::second, m_settings->secondInputDeviceUID(), QStringLiteral("Second mic")),
        &MicrophoneService::activeSecondInputDeviceNameChanged);
    const QString monitor = resolveMonitorOutputUID(m_settings->inputMonitorDeviceUID()).value_or(QString());
    assignIfChanged(m_activeMonitorDeviceName, monitor.isEmpty() ? QStringLiteral("None") : monitor,
        &MicrophoneService::activeMonitorDeviceNameChanged);
}

// The server moved a microphone's recording because its device went. A real input carries on (the
// status line says the microphone is not the chosen one); anything else, a sink's monitor above
// all, is never recorded in its place: the input stops and the settings are applied again, which
// finds another real input or reports the microphone disconnected.
void MicrophoneService::handleSourceChanged(CaptureMicrophone microphone)
{
    MicrophoneCaptureInput& input = *m_inputs[micIndex(microphone)];
    const QString chosen = m_settings ? (microphone == CaptureMicrophone::second ? m_settings->secondInputDeviceUID() : m_settings->inputDeviceUID()) : QString();
    const QString source = input.sourceId();
    // The lookup covers inputs only, so a sink's monitor passes just when it is the chosen source
    // itself. Without a watcher nothing can be told apart and every source is accepted.
    const bool realInput = !m_devices || m_devices->inputDevice(source).has_value();
    if (source == chosen || realInput) {
        // The stream goes on where it is and the attached key is not changed. If the chosen device
        // comes back, attachInput() sees that the source id differs from it and reopens there.
        input.acceptSource();
        updateDeviceNames();
        updateStatusText();
        return;
    }
    input.stop();
    m_lastDeviceKeys[micIndex(microphone)].clear();
    // The lists may still name the device that went, so a refresh is asked for before the settings
    // look for a replacement.
    if (m_devices) {
        m_devices->refresh();
    }
    applySettings(false);
}

// A recording that ended by itself takes the failure path, its reason as the status; the
// microphone counts as lost until it is attached again (most often its device went, and the
// server's device lists follow).
void MicrophoneService::handleInputStopped(CaptureMicrophone microphone, const QString& reason)
{
    if (!m_settings) {
        return;
    }
    // Stops the other microphone as well. The settings are not applied again here, since that
    // would try to attach at once and replace the reason in the status line; the next settings or
    // device change does it.
    stopCapture();
    m_deviceLost[micIndex(microphone)] = true;
    assignIfChanged(m_statusText, reason.isEmpty() ? QStringLiteral("Could not start input engine") : reason,
        &MicrophoneService::statusTextChanged);
    updateDeviceNames();
}

// A device came or went: the chosen one may be back, or the names may have changed.
void MicrophoneService::handleDevicesChanged()
{
    if (m_settings) {
        // Not forced: a microphone whose key and source still match keeps recording, so plugging
        // in some unrelated device does not interrupt it.
        applySettings(false);
    }
}

// --- Results of the capture worker ----------------------------------------------------------------

void MicrophoneService::receivePublication(std::uint64_t generation, const MicrophoneCapturePath::Publication& publication)
{
    if (generation != m_captureGeneration.load(std::memory_order_acquire)) {
        return; // posted before capture stopped
    }
    publishMeters(publication.signalActive, publication.talkoverActive, publication.microphone == CaptureMicrophone::second,
        publication.levels.rmsDBFS, publication.levels.peakDBFS);
    const CallbackTimingSnapshot& timing = publication.timing;
    // Unlike the levels, the timing readouts exist once for both microphones and show whichever
    // published last.
    assignIfChanged(m_inputCallbackMS, timing.smoothedCallbackMS, &MicrophoneService::inputCallbackMSChanged);
    assignIfChanged(m_inputBufferBudgetMS, timing.budgetMS, &MicrophoneService::inputBufferBudgetMSChanged);
    assignIfChanged(m_inputOverloadCount, timing.overloadCount, &MicrophoneService::inputOverloadCountChanged);
    assignIfChanged(m_inputFormatLabel, timing.formatLabel, &MicrophoneService::inputFormatLabelChanged);
}

} // namespace kestovane
