#include "streaming/BroadcastService.h"

#include "platform/audio/PcmBuffer.h"
#include "playout/engine/ProgramOutput.h"
#include "streaming/BroadcastEncoderState.h"
#include "streaming/SourceConnection.h"
#include "streaming/StreamMetadataUpdater.h"

#include "audio/AudioSettings.h"
#include "microphone/CaptureSinkBox.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/BlockTap.h"
#include "platform/audio/MixerNode.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/audio/PeakLimiterNode.h"
#include "platform/audio/RealTimePriority.h"
#include "platform/audio/SourceNode.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/NotificationNames.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutMetadataSink.h"
#include "streaming/ProgramMixFanOut.h"
#include "streaming/ProgramMixInlets.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace kestovane {

namespace {

// 128 blocks (5.9 s of the mix): beyond the 16 blocks of one wake, the ring bridges a tap thread
// held up for 5 s before a block is lost. The thread runs at the render thread's priority, but
// where real-time scheduling is refused it runs at normal priority, and with every core busy
// (load 20-50) such a thread came late often enough that a ring of 32 blocks lost 0.1-0.6 s of a
// 10-minute recording and stream, holes the studio never heard.
constexpr int kTapRingBlocks = 128;

// Where the engine publishes what goes on air: handed on to the service while it lives.
class NowPlayingRelay final : public PlayoutMetadataSink {
public:
    explicit NowPlayingRelay(BroadcastService* service)
        : m_service(service)
    {
    }
    void sendNowPlayingMetadata(const PlayoutItem& item) override
    {
        if (m_service) {
            m_service->sendNowPlayingMetadata(item);
        }
    }
    void clearNowPlayingMetadata() override
    {
        if (m_service) {
            m_service->clearNowPlayingMetadata();
        }
    }

private:
    QPointer<BroadcastService> m_service;
};

} // namespace

DeviceAudioOutput::Options BroadcastService::MixOutputs::defaultMonitorOptions()
{
    // The program output's buffers: a short render-ahead ring and a larger server target, which
    // held under load.
    DeviceAudioOutput::Options options;
    options.streamName = QStringLiteral("On-air monitor");
    return options;
}

BroadcastService::BroadcastService(QObject* parent)
    : QObject(parent)
    , m_inlets(std::make_shared<ProgramMixInlets>())
    , m_fanOut(std::make_shared<ProgramMixFanOut>())
    , m_graph(std::make_unique<AudioGraph>(kMixSampleRate))
    , m_metadataSink(std::make_shared<NowPlayingRelay>(this))
    , m_encoder(BroadcastEncoderState::make(m_fanOut->streamLive()))
    , m_metadata(new StreamMetadataUpdater(this))
{
    m_graph->mainMixer().setOutputVolume(0.0f);
    std::weak_ptr<BroadcastEncoderState> encoder = m_encoder;
    m_fanOut->setEncodeJob([encoder](const PcmBuffer& buffer) {
        if (auto alive = encoder.lock()) {
            alive->encode(buffer);
        }
    });
    // Reports reach the main thread after the work of the moment; one that arrives once the stream
    // has already ended changes nothing.
    QPointer<BroadcastService> self(this);
    m_encoder->setFailureHandler([self](const QString& message) {
        if (self && self->m_isStreaming) {
            self->handleConnectionFailure(message);
        }
    });
}

BroadcastService::~BroadcastService()
{
    cancelHandOver();
    setLocalHandOverGain(1.0f);
    cancelReconnect();
    cancelTimeout();
    if (m_connection) {
        m_connection->cancel();
    }
    m_encoder->setFailureHandler({});
    m_encoder->detachConnection();
    // The output goes before the graph it renders, the graph before the queues it reads.
    m_output.reset();
    m_graph.reset();
}

void BroadcastService::configure(PlayoutEngine* engine, MicrophoneService* microphone, AudioSettings* settings)
{
    const bool couldMonitor = canMonitorOnAir();
    // A sink registered before the services were wired already routes capture, to no engine:
    // the routing starts again with the services given here.
    if (m_captureRoutingActive && (engine != m_engine || microphone != m_microphone)) {
        unregisterCapture();
    }
    m_engine = engine;
    m_microphone = microphone;
    m_settings = settings;
    if (couldMonitor != canMonitorOnAir()) {
        emit canMonitorOnAirChanged();
    }
    if (engine) {
        engine->setMetadataSink(m_metadataSink);
    }
    installSettingsObservers(settings);
    updateCaptureRouting();
}

void BroadcastService::setMixOutputs(MixOutputs outputs)
{
    m_mixOutputs = std::move(outputs);
}

PlayoutEngine* BroadcastService::engine() const
{
    return m_engine;
}

MicrophoneService* BroadcastService::microphoneService() const
{
    return m_microphone;
}

AudioSettings* BroadcastService::audioSettings() const
{
    return m_settings;
}

void BroadcastService::setStatusText(const QString& text)
{
    if (m_statusText == text) {
        return;
    }
    m_statusText = text;
    emit statusTextChanged();
}

void BroadcastService::setIsStreaming(bool streaming)
{
    if (m_isStreaming == streaming) {
        return;
    }
    m_isStreaming = streaming;
    emit isStreamingChanged();
    updateCaptureRouting();
}

void BroadcastService::setIsConnecting(bool connecting)
{
    if (m_isConnecting == connecting) {
        return;
    }
    m_isConnecting = connecting;
    emit isConnectingChanged();
    updateCaptureRouting();
}

void BroadcastService::setOnAirMonitorPlaying(bool playing)
{
    if (m_isOnAirMonitorPlaying == playing) {
        return;
    }
    m_isOnAirMonitorPlaying = playing;
    if (m_engine) {
        m_engine->programOutput().setOnAirMonitorPlaying(playing);
    }
    emit isOnAirMonitorPlayingChanged();
}

// --- Sinks -------------------------------------------------------------------------------------

ProgramOutputSinkBox& BroadcastService::outputSinkBox()
{
    return m_fanOut->outputSinkBox();
}

void BroadcastService::addProgramOutputSink(const std::shared_ptr<ProgramOutputCaptureSink>& sink)
{
    if (sink) {
        m_fanOut->setSinkStart(sink.get(), tapFrameNow());
    }
    outputSinkBox().add(sink);
    updateCaptureRouting();
}

void BroadcastService::removeProgramOutputSink(const std::shared_ptr<ProgramOutputCaptureSink>& sink)
{
    outputSinkBox().remove(sink);
    m_fanOut->forgetSinkStart(sink.get());
    updateCaptureRouting();
}

std::int64_t BroadcastService::tapFrameNow() const
{
    const BlockTap* tap = m_limiterNode ? m_limiterNode->outputTap().get() : nullptr;
    return tap ? m_graph->currentFrame() - m_tapOrigin - tap->droppedFrames() : 0;
}

void BroadcastService::waitUntilMixDelivered()
{
    if (m_limiterNode && m_limiterNode->outputTap()) {
        m_limiterNode->outputTap()->waitUntilDelivered();
    }
    m_fanOut->waitUntilIdle();
}

std::int64_t BroadcastService::mixDroppedFrames() const
{
    const PeakLimiterNode* limiter = m_limiterNode;
    const std::int64_t tapDropped = limiter && limiter->outputTap() ? limiter->outputTap()->droppedFrames() : 0;
    return tapDropped + m_graph->skippedFrames();
}

std::int64_t BroadcastService::streamDroppedFrames() const
{
    return mixDroppedFrames() + m_fanOut->encoderSkippedFrames();
}

std::int64_t BroadcastService::mixHoleFrames() const
{
    return m_inlets->programLackedFrames();
}

QString BroadcastService::holeText(double holeSeconds, const QString& where)
{
    return holeSeconds > 0 ? QStringLiteral("%1 s of silence in %2 where the program played (it reached the mix late)")
                                 .arg(holeSeconds, 0, 'f', 2)
                                 .arg(where)
                           : QString();
}

QString BroadcastService::streamLostAudioText() const
{
    QStringList lines;
    if (m_streamLostFrames > 0) {
        lines << QStringLiteral("%1 s of the program lost before the stream").arg(streamLostSeconds(), 0, 'f', 2);
    }
    lines << holeText(streamHoleSeconds(), QStringLiteral("the stream"));
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

void BroadcastService::logMixDrops()
{
    const auto logNew = [this](std::int64_t total, std::int64_t& logged, const char* where) {
        if (total == logged) {
            return;
        }
        printDiagnosticLine(QStringLiteral("Program mix: %1 s lost before %2 (%3 s in all)")
                .arg(double(total - logged) / kMixSampleRate, 0, 'f', 2)
                .arg(QLatin1String(where))
                .arg(double(total) / kMixSampleRate, 0, 'f', 2));
        logged = total;
    };
    logNew(mixDroppedFrames(), m_loggedTapDrops,
        "the recorder, the stream and the dead-air watch (the mix's renderer or its tap's thread was late)");
    logNew(m_fanOut->encoderSkippedFrames(), m_loggedEncoderSkips, "the stream (the encoder was late)");
    if (const std::int64_t holes = mixHoleFrames(); holes != m_loggedHoles) {
        printDiagnosticLine(QStringLiteral("Program mix: %1 s of silence where the program played (a deck's audio reached "
                                           "the mix late; %2 s in all)")
                .arg(double(holes - m_loggedHoles) / kMixSampleRate, 0, 'f', 2)
                .arg(double(holes) / kMixSampleRate, 0, 'f', 2));
        m_loggedHoles = holes;
    }
    if (m_isStreaming) {
        const std::int64_t lost = streamDroppedFrames() - m_streamDroppedAtLive;
        const std::int64_t holes = mixHoleFrames() - m_streamHolesAtLive;
        if (lost != m_streamLostFrames || holes != m_streamHoleFrames) {
            m_streamLostFrames = lost;
            m_streamHoleFrames = holes;
            emit streamStatusChanged();
        }
    }
}

// --- The mix engine ---------------------------------------------------------------------------

bool BroadcastService::needsCaptureRouting() const
{
    return m_isStreaming || m_isConnecting || hasPendingReconnect() || m_fanOut->outputSinkBox().count() > 0 || monitorWanted()
        || m_handingBack;
}

bool BroadcastService::mixMayRest() const
{
    return !m_isStreaming && !m_isConnecting && !monitorWanted() && !m_handingBack;
}

bool BroadcastService::monitorWanted() const
{
    return m_settings && m_settings->onAirMonitorEnabled();
}

void BroadcastService::buildGraph()
{
    if (m_graphBuilt) {
        return;
    }
    m_graphBuilt = true;
    m_mixNode = m_graph->addMixerNode();
    for (ProgramMixInlets::Source source : ProgramMixInlets::kSources) {
        BroadcastPCMQueue* queue = &m_inlets->queue(source);
        ProgramMixInlets* inlets = m_inlets.get();
        SourceNode* node = m_graph->addSourceNode(
            [inlets, source](float* interleaved, int frames) { inlets->render(source, interleaved, frames); }, kMixSampleRate);
        node->setRestsWhen([this, queue] { return mixMayRest() && queue->snapshot().bufferedFrames == 0; });
        m_graph->connectNode(node, m_mixNode, 1.0f);
        m_sourceNodes.push_back(node);
    }
    m_limiterNode = m_graph->addPeakLimiterNode(m_mixNode);
    m_graph->connectNode(m_limiterNode);
    m_tapOrigin = m_graph->currentFrame();

    // The tap's handler holds the fan-out weakly: a block tapped as the service goes is dropped.
    std::weak_ptr<ProgramMixFanOut> fanOut = m_fanOut;
    m_limiterNode->setOutputTap(std::make_shared<BlockTap>(kTapBlockFrames, kTapRingBlocks,
        [fanOut](int frames) {
            auto alive = fanOut.lock();
            return alive ? alive->emptyBlock(frames) : nullptr;
        },
        [fanOut](std::unique_ptr<PcmBuffer> block) {
            if (auto alive = fanOut.lock()) {
                alive->deliver(std::move(block));
            }
        },
        m_mixOutputs.offline ? BlockTap::Pacing::offline : BlockTap::Pacing::realTime, tapBlocksPerWake(),
        [fanOut] {
            if (auto alive = fanOut.lock()) {
                alive->flush();
            }
        },
        m_mixOutputs.offline ? nullptr : RealTimePriority::shared()));
}

void BroadcastService::makeOutputFor(bool monitor)
{
    if (m_output && m_outputIsMonitor == monitor) {
        return;
    }
    // Only one output renders a graph: the old one goes first.
    m_output.reset();
    m_activeOutputDeviceUID.reset();
    m_outputIsMonitor = monitor;
    // On the program device the mix keeps the program's pace by itself; on any other output it
    // follows the program's queues.
    m_inlets->clockServo().setNeutral(monitor);
    const QString uid = m_settings ? m_settings->mainDeviceUID() : QString();
    if (monitor && m_mixOutputs.makeMonitorOutput) {
        m_output = m_mixOutputs.makeMonitorOutput(*m_graph, uid);
    } else if (monitor) {
        auto device = std::make_unique<DeviceAudioOutput>(*m_graph, uid, m_mixOutputs.monitorOptions);
        // Queued: what the refresh may do (end a solo, and so swap this very output) must not run
        // inside the output's own call that announced the move.
        connect(device.get(), &DeviceAudioOutput::activeDeviceChanged, this, [this] { refreshMonitorPlaying(); },
            Qt::QueuedConnection);
        m_output = std::move(device);
    } else if (m_mixOutputs.makeSilentOutput) {
        m_output = m_mixOutputs.makeSilentOutput(*m_graph);
    } else {
        m_output = std::make_unique<NullAudioOutput>(*m_graph);
    }
    if (m_isPrepared) {
        m_output->start();
        noteActiveDevice();
    }
}

DeviceAudioOutput* BroadcastService::monitorOutput() const
{
    return m_outputIsMonitor ? dynamic_cast<DeviceAudioOutput*>(m_output.get()) : nullptr;
}

// The device the monitor was asked for, once it plays there.
void BroadcastService::noteActiveDevice()
{
    DeviceAudioOutput* device = monitorOutput();
    if (device && !device->device().isEmpty() && device->activeDevice() == device->device()) {
        m_activeOutputDeviceUID = device->device();
    }
}

bool BroadcastService::startMixEngine(QString* error)
{
    if (!m_isPrepared) {
        buildGraph();
        makeOutputFor(monitorWanted());
        applyMonitorSettings();
        m_output->start();
        if (!m_output->isRunning()) {
            if (error) {
                *error = QStringLiteral("the mix output did not start");
            }
            return false;
        }
        m_isPrepared = true;
        noteActiveDevice();
        refreshMonitorPlaying();
        return true;
    }
    if (!m_output->isRunning()) {
        m_output->start();
        if (!m_output->isRunning()) {
            if (error) {
                *error = QStringLiteral("the mix output did not start");
            }
            return false;
        }
    }
    if (monitorWanted()) {
        applyOutputDevice(m_settings->mainDeviceUID());
    }
    return true;
}

// Every wake of the tap thread is a system call, two context switches and the wake of a second
// thread (the sinks get the blocks of each wake in one job), so a wake is worth several blocks.
// While a stream is live or connecting, four (186 ms of the mix): the stream is heard live, and the
// encoder's bound of waiting blocks must not be spent on bursts, so that an encoder held up for
// seconds on a busy machine still loses nothing. Otherwise the recorder and the dead-air
// watch are the only consumers, which need the blocks in order, not within a block's time:
// sixteen (743 ms; the dead-air watch calls a feed stale after 1 s without a block).
int BroadcastService::tapBlocksPerWake() const
{
    return m_isStreaming || m_isConnecting ? kStreamingTapBlocksPerWake : kSinksTapBlocksPerWake;
}

void BroadcastService::updateCaptureRouting()
{
    if (m_limiterNode && m_limiterNode->outputTap()) {
        m_limiterNode->outputTap()->setBlocksPerWake(tapBlocksPerWake());
    }
    // A recording (and the dead-air watch, which times silence) takes the mix's blocks as its
    // clock: a rest that ends while the mix's renderer sleeps still gives them its silence.
    m_graph->setKeepsTimeLineAtRest(m_fanOut->outputSinkBox().count() > 0);
    if (needsCaptureRouting()) {
        QString error;
        if (!startMixEngine(&error)) {
            if (!m_isStreaming && !m_isConnecting) {
                setStatusText(kEngineStartFailedPrefix + error);
            }
            refreshMonitorPlaying();
            return;
        }
        if (!m_captureRoutingActive) {
            registerCapture();
        }
    } else if (m_captureRoutingActive) {
        unregisterCapture();
    }
    applyMonitorSettings();
}

void BroadcastService::registerCapture()
{
    m_inlets->resetQueues();
    if (m_engine) {
        m_engine->programOutput().addProgramCaptureSink(m_inlets);
    }
    if (m_microphone) {
        m_microphone->captureSinkBox().add(m_inlets);
    }
    m_captureRoutingActive = true;
}

void BroadcastService::unregisterCapture()
{
    if (m_engine) {
        m_engine->programOutput().removeProgramCaptureSink(m_inlets);
    }
    if (m_microphone) {
        m_microphone->captureSinkBox().remove(m_inlets);
    }
    m_inlets->resetQueues();
    m_captureRoutingActive = false;
}

float BroadcastService::monitorVolume() const
{
    return m_graph->mainMixer().outputVolume();
}

void BroadcastService::applyMonitorSettings()
{
    if (!mixMayRest()) {
        m_graph->noteActive(); // a stream or the monitor is heard live: block by block again
    }
    if (!monitorWanted() && handBackToLocalOutput()) {
        return;
    }
    if (m_handingBack || !monitorWanted()) {
        cancelHandOver(); // wanted again: the take-over starts from where the hand-back got to
    }
    // A monitor that has not taken over yet is faded in by the take-over.
    if (!monitorWanted() || m_isOnAirMonitorPlaying) {
        m_graph->mainMixer().setOutputVolume(wantedMonitorVolume());
    }
    if (m_isPrepared) {
        makeOutputFor(monitorWanted());
    }
    if (monitorWanted()) {
        applyOutputDevice(m_settings->mainDeviceUID());
    }
    refreshMonitorPlaying();
}

void BroadcastService::applyOutputDevice(const QString& uid)
{
    if (!monitorWanted() || uid.isEmpty() || m_activeOutputDeviceUID == uid) {
        return;
    }
    if (!m_outputIsMonitor || !m_output) {
        return;
    }
    DeviceAudioOutput* device = monitorOutput();
    if (!device) {
        m_activeOutputDeviceUID = uid; // a test's own monitor output
        return;
    }
    // A device output moves a playing stream at once; the same id again changes nothing.
    device->setDevice(uid);
    noteActiveDevice();
}

std::optional<QString> BroadcastService::monitorUnavailableReason() const
{
    if (!m_isPrepared || !m_outputIsMonitor || !m_output || !m_output->isRunning()) {
        return QStringLiteral("the mix engine is not running");
    }
    DeviceAudioOutput* device = monitorOutput();
    if (device && device->isOnNullDevice()) {
        const QString status = device->statusText();
        return status.isEmpty() ? QStringLiteral("no output device") : status;
    }
    return std::nullopt;
}

// The local program is silenced only while the monitor really plays on a device. When an enabled
// monitor cannot play, the status says why, and a confidence solo (which mutes the local output
// for the monitor) ends, so the studio is never left silent.
void BroadcastService::refreshMonitorPlaying()
{
    if (!monitorWanted()) {
        if (!m_handingBack) {
            cancelHandOver();
            setLocalHandOverGain(1.0f);
        }
        setOnAirMonitorPlaying(false);
        return;
    }
    const std::optional<QString> unavailable = monitorUnavailableReason();
    if (unavailable) {
        cancelHandOver();
        setLocalHandOverGain(1.0f);
        setOnAirMonitorPlaying(false);
    } else if (!takeOverFromLocalOutput()) {
        setOnAirMonitorPlaying(true);
    }
    if (!unavailable) {
        if (m_statusText.startsWith(kMonitorUnavailablePrefix)) {
            setStatusText(m_isStreaming ? m_statusText : kNotConnectedStatus);
        }
        return;
    }
    if (!m_isPrepared) {
        return; // the engine is still starting
    }
    setStatusText(kMonitorUnavailablePrefix + *unavailable);
    if (m_settings->confidenceSoloOn()) {
        m_settings->setConfidenceSolo(false);
    }
}

void BroadcastService::installSettingsObservers(AudioSettings* settings)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (ObserverId observer : m_settingsObservers) {
        center.removeObserver(observer);
    }
    m_settingsObservers.clear();
    if (!settings) {
        return;
    }
    m_settingsObservers.push_back(center.observe(NotificationName::programOutputSettingsDidChange, this,
        [this](const Notification&) {
            if (monitorWanted()) {
                applyOutputDevice(m_settings->mainDeviceUID());
            }
        },
        settings));
    m_settingsObservers.push_back(center.observe(NotificationName::onAirMonitorSettingsDidChange, this,
        [this](const Notification&) {
            applyMonitorSettings();
            updateCaptureRouting();
        },
        settings));
}

QString BroadcastService::statusSummary() const
{
    const bool down = m_statusText == kDisconnectedStatus || m_statusText == kReconnectingStatus;
    if (down && m_lastErrorMessage && !m_lastErrorMessage->isEmpty()) {
        return m_statusText + QStringLiteral(" (") + *m_lastErrorMessage + QLatin1Char(')');
    }
    return m_statusText;
}

} // namespace kestovane
