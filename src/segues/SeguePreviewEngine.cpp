// The preview engine's life, its stop, its file access and its playhead clock.

#include "segues/SeguePreviewEngine.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/Bookmarks.h"
#include "segues/SegueEditorLimits.h"

#include <cmath>
#include <cstdio>

namespace kestovane {

namespace {

using Limits = SegueEditorLimits;

// The heard time of a player that is sounding: playing (not paused, not waiting) with a finite
// time; none otherwise.
std::optional<double> soundingTime(const MediaPlayer& player)
{
    // A paused or waiting player must give no time here, or the playhead would follow a position
    // that is not being heard; tickTimeline() falls back on the clock instead.
    if (player.timeControlStatus() != MediaPlayer::TimeControlStatus::playing) {
        return std::nullopt;
    }
    const double time = player.audibleTime();
    // A NaN or infinite time counts as silence, so it never reaches the mapping onto the timeline.
    return std::isfinite(time) ? std::optional(time) : std::nullopt;
}

} // namespace

SeguePreviewEngine::SeguePreviewEngine(QObject* parent) : SeguePreviewEngine(Options{}, parent) {}

SeguePreviewEngine::SeguePreviewEngine(Options options, QObject* parent)
    : KestovaneObservableModel(parent), m_options(std::move(options)), m_graph(std::make_unique<AudioGraph>()),
      m_playerA(std::make_unique<MediaPlayer>()), m_playerB(std::make_unique<MediaPlayer>()),
      m_playerOverlay(std::make_unique<MediaPlayer>())
{
    // The players get a raw pointer to the graph, which this engine owns, so the graph has to
    // outlive all three. The output is not made here: m_output stays null until the first start.
    for (MediaPlayer* player : {m_playerA.get(), m_playerB.get(), m_playerOverlay.get()}) {
        player->setOutput(m_graph.get());
    }
}

SeguePreviewEngine::~SeguePreviewEngine()
{
    // Editor windows open and close all day: nothing of a preview may outlive its window.
    ++m_run;
    // Written directly rather than through setIsPlaying(), so no change signal leaves an object
    // under destruction. Together with the moved run counter it makes isCurrentRun() false for a
    // completion that arrives while the players are being emptied.
    m_isPlaying = false;
    cancelTimers();
    for (const AccessToken& token : m_accessTokens) {
        releaseAccessToken(token);
    }
    m_accessTokens.clear();
    for (MediaPlayer* player : {m_playerA.get(), m_playerB.get(), m_playerOverlay.get()}) {
        player->pause();
        player->replaceCurrentItem(QString());
    }
    // The players go before the graph they point to, and so does the output, whose factory
    // receives that graph by reference.
    m_playerA.reset();
    m_playerB.reset();
    m_playerOverlay.reset();
    m_output.reset();
    m_graph.reset();
}

// ---- Stop ----------------------------------------------------------------------------------------

void SeguePreviewEngine::stop()
{
    // The counter moves before anything is torn down, so a seek completion or run timer of the
    // ended preview no longer matches. m_failureMessage is left alone, which lets the reason for a
    // failed preview survive its own stop.
    ++m_run;
    setIsPlaying(false);
    assignIfChanged(m_isPaused, false, &SeguePreviewEngine::isPausedChanged);
    setPreviewPhase(PreviewPhase::idle);

    cancelTimers();

    m_timelineAnchorTime.reset();
    setTimelineAnchorSeconds(0);
    // Without an active timeline playbackTimelinePosition() returns none, whatever the players
    // report.
    m_activeTimeline.reset();
    setTransitionBAnchors(std::nullopt, std::nullopt);
    setTimelinePosition(0);
    setTimelineDuration(0);
    m_playerAPositioned = false;
    m_playerBPositioned = false;

    releaseAccessTokens();

    resetPlayer(*m_playerA);
    resetPlayer(*m_playerB);
    resetPlayer(*m_playerOverlay);
    m_graph->hearChangesNow();
}

// Cancels the preview's timers and the playhead ticker. The ramp ids are cleared along with the
// list, so that no later ramp takes an old id for one still running.
void SeguePreviewEngine::cancelTimers()
{
    Clock& clock = Clock::shared();
    for (TimerId timer : m_timers) {
        clock.cancel(timer);
    }
    m_timers.clear();
    m_ramps = {};
    clock.cancel(std::exchange(m_timelineTickTimer, kNoTimer));
}

void SeguePreviewEngine::resetPlayer(MediaPlayer& player)
{
    player.pause();
    if (player.hasItem()) {
        player.replaceCurrentItem(QString());
    }
    // The record and the player are reset together: default gains give 1 x 1 x 1 = 1, the volume
    // set next. Otherwise a fade factor of 0 left from the last preview would silence the next
    // one.
    mutableGainOf(player) = PlayerGain{};
    player.setVolume(1.0f);
}

// The callback runs without a check of the run; scheduleRunTimer() is the variant that has one.
// The id is kept in m_timers so that cancelTimers() finds it.
TimerId SeguePreviewEngine::scheduleTimer(double seconds, std::function<void()> fn, bool repeating)
{
    Clock& clock = Clock::shared();
    const TimerId timer = repeating ? clock.every(seconds, std::move(fn), this) : clock.after(seconds, std::move(fn), this);
    m_timers.push_back(timer);
    return timer;
}

// ---- File access ---------------------------------------------------------------------------------

SeguePreviewEngine::AccessToken SeguePreviewEngine::acquireAccessToken(const QUrl& url)
{
    auto token = std::make_shared<PreviewAccessToken>();
    token->url = url;
    // The start and stop hooks are tested separately, so Options should carry both or neither;
    // with only one, access would be opened one way and closed another.
    token->didStart = m_options.startAccessing ? m_options.startAccessing(url)
                                               : Bookmarks::startAccessingSecurityScopedResource(url);
    m_accessTokens.push_back(token);
    return token;
}

void SeguePreviewEngine::releaseAccessTokens()
{
    // Hand-overs may still hold these shared tokens after the list is cleared; didRelease in the
    // token itself keeps a later release from closing the access twice.
    for (const AccessToken& token : m_accessTokens) {
        releaseAccessToken(token);
    }
    m_accessTokens.clear();
}

void SeguePreviewEngine::releaseAccessToken(const AccessToken& token)
{
    if (!token || !token->didStart || token->didRelease) {
        return;
    }
    // Set before the closing call, so a release that re-enters from the hook returns at the check
    // above.
    token->didRelease = true;
    if (m_options.stopAccessing) {
        m_options.stopAccessing(token->url);
    } else {
        Bookmarks::stopAccessingSecurityScopedResource(token->url);
    }
}

// ---- The playhead --------------------------------------------------------------------------------

void SeguePreviewEngine::beginTimeline(double seconds)
{
    // The duration must be set before this call: stop() leaves it at 0, which would pin every
    // start to 0. With a duration of 12, a start at 15 gives 12 and one at 4 stays 4. The negated
    // comparison also sends a NaN position to the duration.
    double position = Limits::floorAtZero(seconds);
    if (!(position < m_timelineDurationSeconds)) {
        position = m_timelineDurationSeconds;
    }
    setTimelinePosition(position);
    setTimelineAnchorSeconds(position);
    m_timelineAnchorTime = Clock::shared().monotonicSeconds();
}

void SeguePreviewEngine::startTimelineTicker()
{
    Clock& clock = Clock::shared();
    // Drops a ticker still running, so a second call does not leave two of them moving the
    // playhead.
    clock.cancel(m_timelineTickTimer);
    // Not one of the preview's timers: stop() cancels it on its own.
    m_timelineTickTimer = clock.every(timelineTickSeconds, [this] { tickTimeline(); }, this);
}

void SeguePreviewEngine::tickTimeline()
{
    if (!m_isPlaying) {
        // Exchanging the id for kNoTimer makes hasTimelineTicker() false as soon as the ticker
        // ends itself.
        Clock::shared().cancel(std::exchange(m_timelineTickTimer, kNoTimer));
        return;
    }
    if (!m_timelineAnchorTime) {
        return;
    }
    const double elapsed = Clock::shared().monotonicSeconds() - *m_timelineAnchorTime;
    // A sounding player wins over the clock. With none, an anchor at 4.0 s set 1.5 s ago gives
    // 5.5. The anchor is not moved here, so when the players fall silent the count resumes from
    // the original anchor, not from the last heard position.
    double position = playbackTimelinePosition().value_or(m_timelineAnchorSeconds + elapsed);
    position = Limits::floorAtZero(position);
    // Reaching the duration only holds the playhead there; this method does not end the preview.
    if (!(position < m_timelineDurationSeconds)) {
        position = m_timelineDurationSeconds;
    }
    setTimelinePosition(position);
}

std::optional<double> SeguePreviewEngine::playbackTimelinePosition() const
{
    if (!m_activeTimeline) {
        return std::nullopt;
    }
    SegueTimelineModel::SoundingTimes sounding;
    sounding.a = soundingTime(*m_playerA);
    sounding.b = soundingTime(*m_playerB);
    sounding.overlay = soundingTime(*m_playerOverlay);
    std::optional<SegueTimelineModel::TrackBAnchors> anchors;
    // The two anchors describe one moment, in timeline and in file seconds, so they are passed on
    // only as a pair.
    if (m_transitionBTimelineAnchorSeconds && m_transitionBSourceAnchorSeconds) {
        anchors = SegueTimelineModel::TrackBAnchors{*m_transitionBTimelineAnchorSeconds, *m_transitionBSourceAnchorSeconds};
    }
    return m_activeTimeline->playbackTimelinePosition(sounding, anchors);
}

// ---- Observable fields ---------------------------------------------------------------------------

void SeguePreviewEngine::setIsPlaying(bool playing)
{
    assignIfChanged(m_isPlaying, playing, &SeguePreviewEngine::isPlayingChanged);
}

void SeguePreviewEngine::setPreviewPhase(PreviewPhase phase)
{
    assignIfChanged(m_previewPhase, phase, &SeguePreviewEngine::previewPhaseChanged);
}

void SeguePreviewEngine::setTimelinePosition(double seconds)
{
    assignIfChanged(m_timelinePositionSeconds, seconds, &SeguePreviewEngine::timelinePositionSecondsChanged);
}

void SeguePreviewEngine::setTimelineDuration(double seconds)
{
    assignIfChanged(m_timelineDurationSeconds, seconds, &SeguePreviewEngine::timelineDurationSecondsChanged);
}

void SeguePreviewEngine::setTimelineAnchorSeconds(double seconds)
{
    assignIfChanged(m_timelineAnchorSeconds, seconds, &SeguePreviewEngine::timelineAnchorSecondsChanged);
}

void SeguePreviewEngine::setTransitionBAnchors(std::optional<double> timelineSeconds, std::optional<double> sourceSeconds)
{
    // Unlike the setters above, this one emits no signal; the ticker reads the pair afresh at each
    // tick.
    m_transitionBTimelineAnchorSeconds = timelineSeconds;
    m_transitionBSourceAnchorSeconds = sourceSeconds;
}

void SeguePreviewEngine::printLine(const QString& line)
{
    // The text goes in as an argument, so a percent sign in an item's title is printed as it
    // stands. The flush makes the line appear at once even when standard output is a pipe or a
    // file, where it is buffered in blocks.
    std::fprintf(stdout, "SeguePreviewEngine: %s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace kestovane
