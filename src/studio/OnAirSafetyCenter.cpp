#include "studio/OnAirSafetyCenter.h"

#include "platform/audio/PcmBuffer.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "streaming/BroadcastService.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {
const QString kThresholdKey = QStringLiteral("onAirSafetySilenceThresholdSeconds");
const QString kAutoAdvanceKey = QStringLiteral("onAirSafetyAutoAdvanceEnabled");
} // namespace

OnAirSafetyCenter::OnAirSafetyCenter(UserDefaults& defaults, Clock& clock, QObject* parent)
    : KestovaneObservableModel(parent)
    , m_defaults(defaults)
    , m_clock(clock)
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
    m_lastBlockAt = m_clock.monotonicSeconds();
    m_feedTimer = m_clock.every(kStaleCheckInterval, [this] { checkFeed(); }, this);
    service.addProgramOutputSink(shared_from_this()); // also reconciles the capture routing
    assignIfChanged(m_isBound, true, &OnAirSafetyCenter::isBoundChanged);
}

float OnAirSafetyCenter::programPeakLevel(const PcmBuffer& buffer)
{
    const float* const* channels = buffer.floatChannelData();
    const int channelCount = buffer.channelCount();
    const int frames = buffer.frameLength();
    if (!channels || channelCount <= 0 || frames <= 0) {
        return 0.0f;
    }
    const int stride = buffer.stride();
    float peak = 0.0f;
    for (int channel = 0; channel < channelCount; ++channel) {
        const float* samples = channels[channel];
        for (int frame = 0; frame < frames; ++frame) {
            peak = std::max(peak, std::fabs(samples[frame * stride]));
        }
    }
    return peak;
}

void OnAirSafetyCenter::receiveProgramOutputBuffer(const PcmBuffer& buffer)
{
    const float level = programPeakLevel(buffer);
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
    const float clamped = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
    assignIfChanged(m_lastProgramLevel, clamped, &OnAirSafetyCenter::lastProgramLevelChanged);

    const double now = m_clock.monotonicSeconds();
    m_lastBlockAt = now;
    assignIfChanged(m_isProgramFeedStale, false, &OnAirSafetyCenter::isProgramFeedStaleChanged);

    bool deadAir = false;
    if (clamped > kSilenceLevel) {
        m_lastSignalAt = m_clock.now();
        m_silenceStartedAt.reset();
        assignIfChanged(m_deadAirSeconds, 0.0, &OnAirSafetyCenter::deadAirSecondsChanged);
    } else {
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

// One skip per change to dead air: the flag stays up for the whole silence, so a silent next
// item is not skipped again.
void OnAirSafetyCenter::handleDeadAirChange()
{
    if (m_isDeadAirDetected && m_autoAdvanceEnabled && m_engine && m_engine->isPlaying()) {
        m_engine->skipToNext();
    }
}

void OnAirSafetyCenter::checkFeed()
{
    const bool stale = m_clock.monotonicSeconds() - m_lastBlockAt >= kStaleFeedSeconds;
    assignIfChanged(m_isProgramFeedStale, stale, &OnAirSafetyCenter::isProgramFeedStaleChanged);
}

void OnAirSafetyCenter::setSilenceThresholdSeconds(double seconds)
{
    m_defaults.set(kThresholdKey, seconds);
    assignIfChanged(m_silenceThresholdSeconds, seconds, &OnAirSafetyCenter::silenceThresholdSecondsChanged);
}

void OnAirSafetyCenter::setAutoAdvanceEnabled(bool enabled)
{
    m_defaults.set(kAutoAdvanceKey, enabled);
    assignIfChanged(m_autoAdvanceEnabled, enabled, &OnAirSafetyCenter::autoAdvanceEnabledChanged);
}

} // namespace kestovane
