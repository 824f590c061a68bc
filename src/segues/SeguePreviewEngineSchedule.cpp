// The preview's schedule once its players are positioned: a transition's track A, track B's
// readiness and its start on the frame of its moment, the end by itself; an overlay preview's
// carrier and the item on top with its end guard; the third item laid over a transition; and
// the end of a preview whose file cannot be played.

#include "segues/SeguePreviewEngine.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "segues/SegueEditorLimits.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestovane {

namespace {

using Limits = SegueEditorLimits;
using Plan = SeguePreviewStartPlan;

constexpr double kNoLimit = std::numeric_limits<double>::infinity();
// Fades of this length or shorter are not performed.
constexpr double kShortestScheduledFadeSeconds = 0.05;
// Overlay mode: the preview ends this long after A's end on the timeline, but no sooner than the
// shortest preview after its start, and never sooner than the shortest delay.
constexpr double kEndGuardMarginSeconds = 0.75;
constexpr double kShortestOverlayPreviewSeconds = 3.0;
constexpr double kShortestEndGuardLengthA = 0.1;
constexpr double kShortestEndGuardDelaySeconds = 1.0;
// The third item starts at once when due within this; it spans at least the shortest span, and
// its pause comes no sooner than the shortest pause delay.
constexpr double kThirdItemStartsNowWithin = 0.02;
constexpr double kShortestThirdItemSpan = 0.1;
constexpr double kShortestThirdItemPauseSeconds = 1.0;

double fadeInSeconds(const SegueSettings& settings)
{
    return Limits::floorAtZero(settings.trackBFadeInSeconds);
}

} // namespace

TimerId SeguePreviewEngine::scheduleRunTimer(double seconds, std::function<void()> fn, bool repeating)
{
    const std::uint64_t run = m_run;
    return scheduleTimer(seconds, [this, run, fn = std::move(fn)] {
        if (isCurrentRun(run)) {
            fn();
        }
    }, repeating);
}

// ---- Transition: A and the clock -----------------------------------------------------------------

void SeguePreviewEngine::transitionTrackAPositioned(const TransitionHandOver& handOver)
{
    // B due at once and not ready: A, B and the clock start together once B is.
    if (handOver.plan.delayUntilB <= deferralThresholdSeconds && !handOver.prepared->isReady) {
        deferTransitionTimeline(handOver);
        return;
    }
    beginTransitionTimeline(handOver);
}

void SeguePreviewEngine::deferTransitionTimeline(const TransitionHandOver& handOver)
{
    // The record keeps the deferred begin, which holds the record only weakly: neither keeps the
    // other alive when B never becomes ready.
    TransitionHandOver deferred = handOver;
    deferred.prepared.reset();
    const std::weak_ptr<PreparedPreviewStart> record = handOver.prepared;
    const QPointer<SeguePreviewEngine> engine(this);
    handOver.prepared->beginTimelineWhenReady = [engine, deferred, record]() mutable {
        deferred.prepared = record.lock();
        if (engine && deferred.prepared) {
            engine->beginTransitionTimeline(deferred);
        }
    };
}

void SeguePreviewEngine::beginTransitionTimeline(const TransitionHandOver& handOver)
{
    PreparedPreviewStart& prepared = *handOver.prepared;
    if (!isCurrentRun(prepared.run) || prepared.didBeginTimeline) {
        return;
    }
    prepared.didBeginTimeline = true;
    prepared.beginTimelineWhenReady = nullptr;

    const Plan::Transition& plan = handOver.plan;
    beginTimeline(plan.start);
    startTimelineTicker();
    m_timelineStartFrame = m_graph->currentFrame();
    if (plan.startsBeforeAEnd) {
        playTrackAUntil(plan.positions.sourceA, handOver.timeline.audioEndA, handOver.settings.trackAFadeOutSeconds,
            m_timelineStartFrame);
    }
    scheduleOverlayTrack(handOver.overlayItem, handOver.overlayItemAnalysis, handOver.timeline, plan.start);
    aimTrackBOnset(prepared, handOver.settings);
    scheduleRunTimer(plan.delayUntilB, [this, handOver] { requestTrackBStart(handOver); });
}

void SeguePreviewEngine::playTrackAUntil(double from, double until, double fadeSeconds, std::int64_t frame)
{
    m_playerA->setPlaybackEndTime(until); // silent from its audible end, to the frame
    m_playerA->playAtFrame(frame);
    scheduleFadeOut(*m_playerA, from, until, fadeSeconds);
    schedulePause(*m_playerA, from, until);
}

// ---- Transition: B -------------------------------------------------------------------------------

void SeguePreviewEngine::prepareTrackB(const SegueSettings& settings, const AccessToken& token,
    const std::shared_ptr<PreparedPreviewStart>& prepared, double timelineAnchor, double runSeconds)
{
    if (!isCurrentRun(prepared->run) || prepared->didStart) {
        return;
    }
    if (!m_playerB->hasItem() || m_playerB->status() == MediaPlayer::Status::failed) {
        releaseAccessToken(token);
        failPreview(*m_playerB, m_titles[1]);
        return;
    }
    if (m_playerB->status() == MediaPlayer::Status::readyToPlay) {
        const QPointer<SeguePreviewEngine> engine(this);
        m_playerB->preroll([engine, settings, token, prepared, timelineAnchor, runSeconds](bool) {
            if (engine) {
                engine->markTrackBReady(settings, token, prepared, timelineAnchor, runSeconds);
            }
        });
        return;
    }
    if (++prepared->readinessAttempts > readinessPollLimit) {
        releaseAccessToken(token);
        failPreview(*m_playerB, m_titles[1]);
        return;
    }
    scheduleRunTimer(readinessPollSeconds, [this, settings, token, prepared, timelineAnchor, runSeconds] {
        prepareTrackB(settings, token, prepared, timelineAnchor, runSeconds);
    });
}

void SeguePreviewEngine::markTrackBReady(const SegueSettings& settings, const AccessToken& token,
    const std::shared_ptr<PreparedPreviewStart>& prepared, double timelineAnchor, double runSeconds)
{
    if (!isCurrentRun(prepared->run)) {
        releaseAccessToken(token);
        return;
    }
    if (m_playerB->status() == MediaPlayer::Status::failed) {
        releaseAccessToken(token);
        failPreview(*m_playerB, m_titles[1]);
        return;
    }
    prepared->isReady = true;
    // Taken out first: running it clears the slot it lives in.
    if (auto begin = std::exchange(prepared->beginTimelineWhenReady, nullptr)) {
        begin();
    }
    aimTrackBOnset(*prepared, settings);
    if (prepared->playRequested) {
        startPreparedTrackB(settings, token, prepared, prepared->requestedTimelineStart.value_or(timelineAnchor), runSeconds);
    }
}

// A ready B is set to start on the graph frame of its moment, counted from the frame on which A
// and the clock began, so the overlap is exact to the frame. A moment already past is left to
// B's start request, which starts B at once.
void SeguePreviewEngine::aimTrackBOnset(PreparedPreviewStart& prepared, const SegueSettings& settings)
{
    if (!prepared.isReady || !prepared.didBeginTimeline || prepared.playRequested || prepared.didStart
        || prepared.trackBOnsetFrame) {
        return;
    }
    const std::int64_t frame = m_timelineStartFrame + m_graph->framesFor(prepared.delayUntilB);
    if (frame < m_graph->currentFrame()) {
        return;
    }
    if (fadeInSeconds(settings) > kShortestScheduledFadeSeconds) {
        setGainPart(*m_playerB, GainPart::fade, 0.0f);
    }
    m_playerB->playAtFrame(frame);
    prepared.trackBOnsetFrame = frame;
}

void SeguePreviewEngine::requestTrackBStart(const TransitionHandOver& handOver)
{
    PreparedPreviewStart& prepared = *handOver.prepared;
    const bool overlapping = handOver.plan.startsBeforeAEnd && handOver.settings.overlapSeconds > 0;
    setPreviewPhase(overlapping ? PreviewPhase::overlap : PreviewPhase::playingB);
    prepared.playRequested = true;
    const double requested = std::max(Limits::clampedInto(m_timelinePositionSeconds, 0.0, m_timelineDurationSeconds),
        handOver.plan.trackBTimelineAnchor);
    prepared.requestedTimelineStart = requested;
    if (prepared.isReady) {
        startPreparedTrackB(handOver.settings, handOver.tokenB, handOver.prepared, requested,
            handOver.plan.trackBRunSeconds);
    }
}

void SeguePreviewEngine::startPreparedTrackB(const SegueSettings& settings, const AccessToken& token,
    const std::shared_ptr<PreparedPreviewStart>& prepared, double at, double runSeconds)
{
    if (!isCurrentRun(prepared->run) || prepared->didStart) {
        return;
    }
    prepared->didStart = true;
    const bool fadesIn = fadeInSeconds(settings) > kShortestScheduledFadeSeconds;
    if (prepared->trackBOnsetFrame) {
        // B sounds from its own frame: the anchors are the moment that frame stands for.
        setTransitionBAnchors(prepared->trackBTimelineAnchor, prepared->trackBSeekSeconds);
        beginTimeline(prepared->trackBTimelineAnchor);
    } else {
        const double t = Limits::clampedInto(at, 0.0, m_timelineDurationSeconds);
        const double source = m_playerB->currentTime();
        if (std::isfinite(source)) {
            setTransitionBAnchors(t, source);
        } else {
            setTransitionBAnchors(std::nullopt, std::nullopt);
        }
        beginTimeline(t);
        if (fadesIn) {
            setGainPart(*m_playerB, GainPart::fade, 0.0f);
        }
        m_playerB->play();
    }
    if (fadesIn) {
        startFadeIn(*m_playerB, 1.0f, fadeInSeconds(settings));
    }
    setPreviewPhase(PreviewPhase::playingB);
    scheduleRunTimer(std::max(runSeconds, shortestTrackBRunSeconds), [this, token] { finishPreview({token}); });
}

void SeguePreviewEngine::finishPreview(const std::vector<AccessToken>& tokens)
{
    for (const AccessToken& token : tokens) {
        releaseAccessToken(token);
    }
    stop();
    setPreviewPhase(PreviewPhase::done);
}

// ---- Overlay mode --------------------------------------------------------------------------------

void SeguePreviewEngine::overlayTrackAPositioned(const OverlayHandOver& handOver)
{
    const QPointer<SeguePreviewEngine> engine(this);
    const auto shared = std::make_shared<OverlayHandOver>(handOver);
    m_playerB->seek(handOver.plan.positions.sourceB, [engine, shared](bool finished) {
        if (!engine || !engine->isCurrentRun(shared->run)) {
            return;
        }
        if (!finished) {
            engine->failPreview(*engine->m_playerB, engine->m_titles[1]); // nothing else seeks B now
            return;
        }
        engine->m_playerBPositioned = true;
        engine->beginOverlayTimeline(*shared);
    });
}

void SeguePreviewEngine::beginOverlayTimeline(const OverlayHandOver& handOver)
{
    const Plan::Overlay& plan = handOver.plan;
    const SegueTimelineModel& timeline = handOver.timeline;
    beginTimeline(plan.start);
    startTimelineTicker();
    m_timelineStartFrame = m_graph->currentFrame();
    m_playerB->playAtFrame(m_timelineStartFrame);
    setPreviewPhase(PreviewPhase::playingB);
    if (!plan.trackAUnderWay) {
        enterTrackAOnItsMoment(handOver);
    } else if (plan.positions.sourceA < timeline.audioEndA) {
        playTrackAUntil(plan.positions.sourceA, timeline.audioEndA, handOver.settings.trackAFadeOutSeconds,
            m_timelineStartFrame);
        setPreviewPhase(PreviewPhase::overlap);
    }
    // Otherwise A's mapped start lies in its trimmed or silent tail: A stays silent, as in a
    // transition started after A's end.

    const double lengthA = Limits::clampedInto(timeline.audioEndA - timeline.audioStartA, kShortestEndGuardLengthA, kNoLimit);
    double end = plan.positions.overlayStart + lengthA + kEndGuardMarginSeconds;
    end = std::max(end, plan.start + kShortestOverlayPreviewSeconds);
    end = std::min(end, timeline.totalVisibleSeconds);
    const AccessToken tokenA = handOver.tokenA;
    const AccessToken tokenB = handOver.tokenB;
    scheduleRunTimer(Limits::clampedInto(end - plan.start, kShortestEndGuardDelaySeconds, kNoLimit),
        [this, tokenA, tokenB] { finishPreview({tokenA, tokenB}); });
}

// A is sought to its audible start now and set to start on the frame of its moment; the phase,
// its fade-out and its pause follow at that moment.
void SeguePreviewEngine::enterTrackAOnItsMoment(const OverlayHandOver& handOver)
{
    const double from = handOver.timeline.audioStartA;
    const double until = handOver.timeline.audioEndA;
    const std::int64_t frame = m_timelineStartFrame + m_graph->framesFor(handOver.plan.trackADelay);
    const QPointer<SeguePreviewEngine> engine(this);
    const std::uint64_t run = m_run;
    m_playerA->seek(from, [engine, run, frame, until](bool) {
        if (engine && engine->isCurrentRun(run)) {
            engine->m_playerA->setPlaybackEndTime(until);
            engine->m_playerA->playAtFrame(frame);
        }
    });
    const double fadeSeconds = handOver.settings.trackAFadeOutSeconds;
    scheduleRunTimer(handOver.plan.trackADelay, [this, from, until, fadeSeconds] {
        setPreviewPhase(PreviewPhase::overlap);
        scheduleFadeOut(*m_playerA, from, until, fadeSeconds);
        schedulePause(*m_playerA, from, until);
    });
}

// ---- The third item ------------------------------------------------------------------------------

void SeguePreviewEngine::scheduleOverlayTrack(const std::optional<PlayoutItem>& item,
    const std::optional<AudioAnalysis>& analysis, const SegueTimelineModel& timeline, double from)
{
    if (!item || !analysis || !timeline.trackOverlay) {
        return;
    }
    const SegueTimelineModel::TrackWindow& window = *timeline.trackOverlay;
    const double delay = Limits::floorAtZero(window.offset - from);
    const double span = Limits::clampedInto(window.width, kShortestThirdItemSpan, kNoLimit);
    const AccessToken token = acquireAccessToken(item->url);
    m_titles[2] = titleOf(*item);
    m_playerOverlay->replaceCurrentItem(item->url);
    applyPreviewOutput(*m_playerOverlay);
    scheduleOverlayDucking({m_playerA.get(), m_playerB.get()}, timeline.settings, delay, span);

    const bool startsNow = delay <= kThirdItemStartsNowWithin;
    if (startsNow) {
        // The clock begins inside the item's window.
        startOverlayTrack(Limits::clampedInto(timeline.audioStartOverlay + (from - window.offset), 0.0,
                              timeline.maxStartOverlay),
            token, m_timelineStartFrame, true);
    } else {
        startOverlayTrack(timeline.audioStartOverlay, token, m_timelineStartFrame + m_graph->framesFor(delay), false);
        scheduleRunTimer(delay, [this] { setPreviewPhase(PreviewPhase::overlap); });
    }
    scheduleRunTimer(std::max(span + delay, kShortestThirdItemPauseSeconds), [this, token] {
        releaseAccessToken(token);
        m_playerOverlay->pause();
    });
}

void SeguePreviewEngine::startOverlayTrack(double position, const AccessToken& token, std::int64_t onsetFrame,
    bool startsNow)
{
    const QPointer<SeguePreviewEngine> engine(this);
    const std::uint64_t run = m_run;
    m_playerOverlay->seek(Limits::floorAtZero(position), [engine, run, token, onsetFrame, startsNow](bool) {
        if (!engine) {
            return;
        }
        if (!engine->isCurrentRun(run)) {
            engine->releaseAccessToken(token);
            return;
        }
        engine->m_playerOverlay->playAtFrame(onsetFrame);
        if (startsNow) {
            engine->setPreviewPhase(PreviewPhase::overlap);
        }
    });
}

// ---- Failure -------------------------------------------------------------------------------------

// A file that cannot be played ends the preview rather than leaving it playing in silence; the
// message stays until the next start.
void SeguePreviewEngine::failPreview(const MediaPlayer& player, const QString& title)
{
    const QString reason = player.errorText();
    stop();
    assignIfChanged(m_failureMessage, couldNotPlayPrefix + title, &SeguePreviewEngine::failureMessageChanged);
    printLine(m_failureMessage + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
}

} // namespace kestovane
