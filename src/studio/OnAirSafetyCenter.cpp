/*
 * Watches the program output for silence and for a feed that stops, and collects the facts behind
 * the preflight checks. bind attaches it to the broadcast service as a sink; each buffer is
 * reduced to a peak where it arrives, and only that number is queued to the application's thread,
 * where handleProgramLevel updates the silence, dead air and feed state. A timer notices when no
 * blocks come at all. The preflight side reads that state together with the services passed in,
 * and a file cache follows the engine's rows.
 */
#include "studio/OnAirSafetyCenter.h"

#include "audio/AudioPreviewer.h"
#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "recording/RecordingService.h"
#include "streaming/BroadcastService.h"
#include "streaming/StreamMetadataUpdater.h"
#include "studio/PreflightChecklist.h"
#include "studio/PreflightFileCache.h"

#include <QCoreApplication>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>

namespace kestovane {

namespace {
const QString kThresholdKey = QStringLiteral("onAirSafetySilenceThresholdSeconds");
const QString kAutoAdvanceKey = QStringLiteral("onAirSafetyAutoAdvanceEnabled");
} // namespace

// A missing threshold falls back to the default and a missing auto-advance setting to off. Without
// a runner, file tests go to BackgroundTaskRunner's thread pool.
OnAirSafetyCenter::OnAirSafetyCenter(UserDefaults& defaults, Clock& clock, std::shared_ptr<BackgroundTaskRunner> fileTestRunner, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_fileCache(std::make_unique<PreflightFileCache>(clock, fileTestRunner ? fileTestRunner : BackgroundTaskRunner::threadPool()))
    , m_silenceThresholdSeconds(defaults.exactNumber(kThresholdKey).value_or(kDefaultSilenceThresholdSeconds))
    , m_autoAdvanceEnabled(defaults.exactBool(kAutoAdvanceKey).value_or(false))
{
}

OnAirSafetyCenter::~OnAirSafetyCenter()
{
    m_clock.cancel(m_feedTimer);
}

void OnAirSafetyCenter::setPlayoutEngine(PlayoutEngine* engine)
{
    m_engine = engine;
    if (!engine) {
        return;
    }
    // The braced list needs signals of one type; the other two are connected on their own. Each of
    // them resends the full list of URLs, so no row arithmetic is needed here.
    for (auto signal : {&PlayoutEngine::rowsInserted, &PlayoutEngine::rowsRemoved, &PlayoutEngine::rowsChanged}) {
        connect(engine, signal, this, &OnAirSafetyCenter::syncFileUrls);
    }
    connect(engine, &PlayoutEngine::rowsMoved, this, &OnAirSafetyCenter::syncFileUrls);
    connect(engine, &PlayoutEngine::rowsReset, this, &OnAirSafetyCenter::syncFileUrls);
    // Rows already in the engine sent their signals earlier, so the first list has to be pushed by
    // hand.
    syncFileUrls();
}

void OnAirSafetyCenter::setSelectedProfileEnabledReader(std::function<std::optional<bool>()> reader)
{
    // Kept as a function and called when the checks are built, so the selection is read at that
    // moment; without a reader the value is unknown.
    m_selectedProfileEnabled = std::move(reader);
}

void OnAirSafetyCenter::setSelectedStreamConfigReader(std::function<std::optional<BroadcastStreamConfig>()> reader)
{
    m_selectedStreamConfig = std::move(reader);
}

void OnAirSafetyCenter::setPreviewer(AudioPreviewer* previewer)
{
    m_previewer = previewer;
}

std::optional<BroadcastStreamConfig> OnAirSafetyCenter::selectedStreamConfig() const
{
    return m_selectedStreamConfig ? m_selectedStreamConfig() : std::nullopt;
}

void OnAirSafetyCenter::syncFileUrls()
{
    QList<QUrl> urls;
    if (m_engine) {
        urls.reserve(m_engine->items().size());
        for (const PlayoutItem& item : m_engine->items()) {
            urls.append(item.url);
        }
    }
    m_fileCache->setUrls(urls);
}

QList<OnAirSafetyCheck> OnAirSafetyCenter::buildPreflightChecks(const PlayoutEngine& engine, const AudioSettings& settings,
    const MicrophoneService& microphone, const RecordingService& recording, BroadcastService& broadcast) const
{
    PreflightChecklist::Inputs in;
    in.items = engine.items();
    in.currentIndex = engine.currentIndex();
    in.isPlaying = engine.isPlaying();
    in.mainMuted = settings.mainMuted();
    in.mainVolume = settings.mainVolume();
    in.programDeviceProblem = programDeviceProblem(engine);
    in.previewVolume = settings.previewVolume();
    in.previewDeviceProblem = m_previewer ? m_previewer->outputDeviceProblem() : std::nullopt;
    in.hearOnAirHeld = settings.confidenceSoloOn();
    in.onAirMonitorPlaying = broadcast.isOnAirMonitorPlaying();
    in.onAirMonitorVolume = settings.onAirMonitorVolume();
    in.inputEnabled = settings.inputEnabled();
    in.inputMuted = settings.inputMuted();
    in.microphoneStatusText = microphone.statusText();
    in.microphonePermissionDenied = microphone.permissionState() == MicrophoneService::PermissionState::denied;
    in.microphoneClipDetected = microphone.isClipDetected();
    in.isRecording = recording.isRecording();
    in.hasRecordingFolder = RecordingService::hasRecordingFolder();
    in.broadcastStatusText = broadcast.statusText();
    in.isStreaming = broadcast.isStreaming();
    in.isConnecting = broadcast.isConnecting();
    in.hasBroadcastError = broadcast.lastErrorMessage().has_value();
    in.selectedProfileEnabled = m_selectedProfileEnabled ? m_selectedProfileEnabled() : std::nullopt;
    in.lastMetadataStatus = broadcast.metadata().lastMetadataStatus();
    in.lastMetadataValue = broadcast.metadata().lastMetadataValue();
    in.isDeadAirDetected = m_isDeadAirDetected;
    in.deadAirSeconds = m_deadAirSeconds;
    in.isProgramFeedStale = !m_isBound || m_isProgramFeedStale; // a watch not listening cannot vouch
    // The cache follows the rows of its own engine and has counted them; another engine's rows
    // are asked one by one.
    const PreflightFileCache& files = *m_fileCache;
    if (&engine == m_engine.data()) {
        in.missingFileCount = files.missingCount();
    } else {
        in.isFileMissing = [&files](const QUrl& url) { return files.isMissing(url); };
    }
    return PreflightChecklist::build(in);
}

void OnAirSafetyCenter::storePreflightRun(const QDateTime& runAt, const QList<OnAirSafetyCheck>& checks)
{
    // Emits on each call, even with the same rows, since the time of the run is new.
    m_lastPreflightRunAt = runAt;
    m_preflightChecks = checks;
    emit preflightChecksChanged();
}

void OnAirSafetyCenter::refreshPreflightChecks(const QList<OnAirSafetyCheck>& checks)
{
    // Just these three fields count: a difference in any other field keeps the old list and sends
    // no signal. The run time stays as it was, unlike in storePreflightRun.
    const auto sameRows = [](const OnAirSafetyCheck& a, const OnAirSafetyCheck& b) {
        return a.title == b.title && a.detail == b.detail && a.level == b.level;
    };
    if (std::equal(checks.begin(), checks.end(), m_preflightChecks.begin(), m_preflightChecks.end(), sameRows)) {
        return;
    }
    m_preflightChecks = checks;
    emit preflightChecksChanged();
}

BroadcastService* OnAirSafetyCenter::broadcastService() const
{
    return m_broadcastService.data();
}

void OnAirSafetyCenter::bind(BroadcastService& service)
{
    if (m_isBound) {
        return;
    }
    m_broadcastService = &service;
    // Set before the timer starts, so a newly bound watch has kStaleFeedSeconds to get its first
    // block before it counts as stale.
    m_lastBlockAt = m_clock.monotonicSeconds();
    m_feedTimer = m_clock.every(kStaleCheckInterval, [this] { checkFeed(); }, this);
    // shared_from_this throws unless a shared_ptr already owns this object, so that must be so
    // before bind is called.
    service.addProgramOutputSink(shared_from_this()); // also reconciles the capture routing
    assignIfChanged(m_isBound, true, &OnAirSafetyCenter::isBoundChanged);
}

namespace {
// The largest absolute value of `count` contiguous samples, four lanes at a time where SSE exists.
float planePeak(const float* samples, int count)
{
    int frame = 0;
    float peak = 0.0f;
#if defined(__SSE2__)
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 lanesA = _mm_setzero_ps();
    __m128 lanesB = _mm_setzero_ps();
    // Takes eight samples per pass in two groups of four: with 19 samples the passes cover 0 to 15
    // and the scalar loop below the last three. Without SSE that loop does it all.
    for (; frame + 8 <= count; frame += 8) {
        lanesA = _mm_max_ps(lanesA, _mm_and_ps(_mm_loadu_ps(samples + frame), absMask));
        lanesB = _mm_max_ps(lanesB, _mm_and_ps(_mm_loadu_ps(samples + frame + 4), absMask));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(lanesA, lanesB));
    peak = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#endif
    for (; frame < count; ++frame) {
        peak = std::max(peak, std::fabs(samples[frame]));
    }
    return peak;
}
} // namespace

float OnAirSafetyCenter::programPeakLevel(const PcmBuffer& buffer)
{
    const float* const* channels = buffer.floatChannelData();
    const int channelCount = buffer.channelCount();
    const int frames = buffer.frameLength();
    if (!channels || channelCount <= 0 || frames <= 0) {
        return 0.0f;
    }
    // The stride is the distance between samples of one channel: 480 frames at stride 2 are 960
    // contiguous samples in channels[0], and all of them are scanned.
    const int stride = buffer.stride();
    if (stride == 1) {
        float peak = 0.0f;
        for (int channel = 0; channel < channelCount; ++channel) {
            peak = std::max(peak, planePeak(channels[channel], frames));
        }
        return peak;
    }
    // Interleaved: one plane holds every channel.
    return planePeak(channels[0], frames * stride);
}

void OnAirSafetyCenter::receiveProgramOutputBuffer(const PcmBuffer& buffer)
{
    // The peak is taken before returning, so the queued call carries a float and never touches the
    // buffer later.
    const float level = programPeakLevel(buffer);
    // A weak pointer, because the queued call may run after the last owner has let go; it then
    // does nothing.
    std::weak_ptr<OnAirSafetyCenter> weakSelf = weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weakSelf, level] {
            if (auto self = weakSelf.lock()) {
                self->handleProgramLevel(level);
            }
        },
        Qt::QueuedConnection);
}

void OnAirSafetyCenter::handleProgramLevel(float level)
{
    // A NaN level counts as silence, since 0 takes its place; clamp alone would pass it through.
    const float clamped = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    assignIfChanged(m_lastProgramLevel, clamped, &OnAirSafetyCenter::lastProgramLevelChanged);

    const double now = m_clock.monotonicSeconds();
    m_lastBlockAt = now;
    // A block, even a silent one, shows that the feed is alive, so this does not depend on the
    // level.
    assignIfChanged(m_isProgramFeedStale, false, &OnAirSafetyCenter::isProgramFeedStaleChanged);

    bool deadAir = false;
    if (clamped > kSilenceLevel) {
        m_lastSignalAt = m_clock.now();
        m_silenceStartedAt.reset();
        assignIfChanged(m_deadAirSeconds, 0.0, &OnAirSafetyCenter::deadAirSecondsChanged);
    } else if (!isOnAir()) {
        // Silence off air is no dead air; a silence counts from the moment the station goes on air.
        m_silenceStartedAt.reset();
        assignIfChanged(m_deadAirSeconds, 0.0, &OnAirSafetyCenter::deadAirSecondsChanged);
    } else {
        // The first silent block sets the start and later ones measure from it: with a threshold
        // of 5, silence from 100.0 reads 0 at first and becomes dead air at the first block
        // handled at 105.0 or later.
        if (!m_silenceStartedAt) {
            m_silenceStartedAt = now;
        }
        assignIfChanged(m_deadAirSeconds, now - *m_silenceStartedAt, &OnAirSafetyCenter::deadAirSecondsChanged);
        deadAir = m_deadAirSeconds >= m_silenceThresholdSeconds;
    }
    if (assignIfChanged(m_isDeadAirDetected, deadAir, &OnAirSafetyCenter::isDeadAirDetectedChanged)) {
        handleDeadAirChange();
    }
}

std::optional<QString> OnAirSafetyCenter::programDeviceProblem(const PlayoutEngine& engine)
{
    const AudioOutput* output = engine.audioGraph().output();
    return output ? output->deviceProblem() : std::nullopt;
}

// On air: the log plays or a stream is live. A watch that knows neither the engine nor the
// streaming service cannot tell, and watches all the time.
bool OnAirSafetyCenter::isOnAir() const
{
    if (!m_engine && !m_broadcastService) {
        return true;
    }
    return (m_engine && m_engine->isPlaying()) || (m_broadcastService && m_broadcastService->isStreaming());
}

// One skip per change to dead air: the flag stays up for the whole silence, so a silent next
// item is not skipped again.
void OnAirSafetyCenter::handleDeadAirChange()
{
    // Only the change to true skips; the call made when dead air ends fails the first test.
    if (m_isDeadAirDetected && m_autoAdvanceEnabled && m_engine && m_engine->isPlaying()) {
        m_engine->skipToNext();
    }
}

void OnAirSafetyCenter::checkFeed()
{
    // Needed because handleProgramLevel runs only when a block arrives and so cannot notice that
    // they stopped. The dead air values stay as the last block set them.
    const bool stale = m_clock.monotonicSeconds() - m_lastBlockAt >= kStaleFeedSeconds;
    assignIfChanged(m_isProgramFeedStale, stale, &OnAirSafetyCenter::isProgramFeedStaleChanged);
}

void OnAirSafetyCenter::setSilenceThresholdSeconds(double seconds)
{
    // Applies from the next block: with 8 s of silence on air so far, lowering the threshold from
    // 10 to 5 raises dead air when another silent block arrives.
    m_defaults.set(kThresholdKey, seconds);
    assignIfChanged(m_silenceThresholdSeconds, seconds, &OnAirSafetyCenter::silenceThresholdSecondsChanged);
}

void OnAirSafetyCenter::setAutoAdvanceEnabled(bool enabled)
{
    // Turning it on during dead air that is already detected skips nothing, since the skip is tied
    // to the flag's change.
    m_defaults.set(kAutoAdvanceKey, enabled);
    assignIfChanged(m_autoAdvanceEnabled, enabled, &OnAirSafetyCenter::autoAdvanceEnabledChanged);
}

} // namespace kestovane
