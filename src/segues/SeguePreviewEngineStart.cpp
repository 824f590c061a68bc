// Starting a preview: where it begins, loading and positioning the players, and the output.

#include "segues/SeguePreviewEngine.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/UserDefaults.h"
#include "segues/SegueEditorLimits.h"
#include "segues/SeguePreviewGainTapBox.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace kestovane {

namespace {

using Limits = SegueEditorLimits;
using Plan = SeguePreviewStartPlan;

} // namespace

// ---- Starts --------------------------------------------------------------------------------------

void SeguePreviewEngine::startPreview(const PlayoutItem& itemA, const PlayoutItem& itemB, const SegueSettings& settings,
    const std::optional<PlayoutItem>& overlayItem, const std::optional<AudioAnalysis>& overlayItemAnalysis,
    const SegueTimelineModel& timeline, double from)
{
    // An overlay preview plays only A and B, so the third item and its analysis go to the
    // transition path alone, where beginTransitionTimeline passes them on to scheduleOverlayTrack.
    if (settings.mode == SegueSettings::Mode::overlay) {
        startOverlayPreview(itemA, itemB, settings, timeline, from);
        return;
    }
    startTransitionPreview(itemA, itemB, settings, overlayItem, overlayItemAnalysis, timeline, from);
}

// Seeks both players at once and lets the completions carry on. A's completion leads to
// transitionTrackAPositioned, B's to prepareTrackB. They may arrive in either order and meet in
// the shared PreparedPreviewStart, which tells whether B is ready and whether the timeline has
// begun.
void SeguePreviewEngine::startTransitionPreview(const PlayoutItem& itemA, const PlayoutItem& itemB,
    const SegueSettings& settings, const std::optional<PlayoutItem>& overlayItem,
    const std::optional<AudioAnalysis>& overlayItemAnalysis, const SegueTimelineModel& timeline, double from)
{
    stop();
    const Plan::Transition plan = Plan::transition(timeline, from);
    beginRun(PreviewPhase::playingA, timeline, plan.start);

    // Shared, because both seek completions need it after this method has returned. The tokens and
    // the readiness record start out empty and must be filled in before the first seek, since the
    // completions read them.
    auto handOver = std::make_shared<TransitionHandOver>(
        TransitionHandOver{plan, settings, overlayItem, overlayItemAnalysis, timeline, {}, {}, {}, m_run});
    std::tie(handOver->tokenA, handOver->tokenB) = loadTracks(itemA, itemB, settings);
    handOver->prepared = std::make_shared<PreparedPreviewStart>();
    handOver->prepared->run = m_run;
    // The record repeats these plan values because aimTrackBOnset works from the record and the
    // settings alone, without the plan.
    handOver->prepared->delayUntilB = plan.delayUntilB;
    handOver->prepared->trackBTimelineAnchor = plan.trackBTimelineAnchor;
    handOver->prepared->trackBSeekSeconds = plan.trackBSeekSeconds;

    // B is sought first: it has the longer way to being ready.
    const QPointer<SeguePreviewEngine> engine(this);
    const std::uint64_t run = m_run;
    // The completion goes on even when the run is over, unlike the one for an overlay preview:
    // completeTrackBSeek checks the run itself and releases B's token first.
    m_playerB->seek(plan.trackBSeekSeconds, [engine, run, handOver](bool finished) {
        if (engine) {
            engine->completeTrackBSeek(finished, run, *handOver);
        }
    });
    m_playerA->seek(plan.positions.sourceA, [engine, run, handOver](bool finished) {
        if (engine) {
            engine->completeTrackASeek(finished, run, *handOver);
        }
    });
}

// Works as a chain rather than in parallel: A is sought here, overlayTrackAPositioned then seeks
// B, and only B's completion begins the timeline. B is the carrier, so the phase starts at
// playingB and turns to overlap when A enters.
void SeguePreviewEngine::startOverlayPreview(const PlayoutItem& itemA, const PlayoutItem& itemB,
    const SegueSettings& settings, const SegueTimelineModel& timeline, double from)
{
    stop();
    const Plan::Overlay plan = Plan::overlay(timeline, from);
    beginRun(PreviewPhase::playingB, timeline, plan.start);

    auto handOver = std::make_shared<OverlayHandOver>(OverlayHandOver{plan, settings, timeline, {}, {}, m_run});
    std::tie(handOver->tokenA, handOver->tokenB) = loadTracks(itemA, itemB, settings);
    // Only B is ducked, as A is the item on top. With a reduction of 0.6, B's duck factor eases
    // from 1.0 to 0.4, and back to 1.0 once A's length has passed.
    scheduleOverlayDucking({m_playerB.get()}, settings, plan.trackADelay, plan.trackALength);

    // B is sought once A is positioned, by the schedule.
    const QPointer<SeguePreviewEngine> engine(this);
    const std::uint64_t run = m_run;
    m_playerA->seek(plan.positions.sourceA, [engine, run, handOver](bool finished) {
        if (!engine || !engine->isCurrentRun(run)) {
            return;
        }
        if (!finished) {
            engine->failPreview(*engine->m_playerA, engine->m_titles[0]);
            return;
        }
        engine->m_playerAPositioned = true;
        engine->overlayTrackAPositioned(*handOver);
    });
}

// Puts the displayed state at the start position before anything sounds. The clock is not started
// here: beginTimeline does that once the players are positioned, so loading time does not count as
// preview time.
void SeguePreviewEngine::beginRun(PreviewPhase phase, const SegueTimelineModel& timeline, double position)
{
    assignIfChanged(m_failureMessage, QString(), &SeguePreviewEngine::failureMessageChanged);
    setIsPlaying(true);
    setPreviewPhase(phase);
    setTimelineDuration(Limits::floorAtZero(timeline.totalVisibleSeconds));
    setTimelinePosition(position);
    setTimelineAnchorSeconds(position);
    m_timelineAnchorTime.reset();
    m_activeTimeline = timeline;
    // Anchors left from an earlier preview would tie the timeline to the wrong moment of B;
    // startPreparedTrackB sets new ones when B starts.
    setTransitionBAnchors(std::nullopt, std::nullopt);
}

// Returns A's token first, then B's; the caller must keep them for the later steps that release
// them. The third title stays blank until scheduleOverlayTrack loads an item.
std::pair<SeguePreviewEngine::AccessToken, SeguePreviewEngine::AccessToken> SeguePreviewEngine::loadTracks(
    const PlayoutItem& itemA, const PlayoutItem& itemB, const SegueSettings& settings)
{
    m_titles = {titleOf(itemA), titleOf(itemB), QString()};
    AccessToken tokenA = acquireAccessToken(itemA.url);
    AccessToken tokenB = acquireAccessToken(itemB.url);
    m_playerA->replaceCurrentItem(itemA.url);
    m_playerB->replaceCurrentItem(itemB.url);
    // The track gains go in as taps, apart from the player volume, so fades, ducking and the
    // preview volume can rewrite that volume without losing them.
    installPreviewGainTap(Plan::trackGain(settings.trackAGain), *m_playerA);
    installPreviewGainTap(Plan::trackGain(settings.trackBGain), *m_playerB);
    applyPreviewOutput(*m_playerA);
    applyPreviewOutput(*m_playerB);
    return {std::move(tokenA), std::move(tokenB)};
}

// What the operator knows the item by: its title, else its file's name.
QString SeguePreviewEngine::titleOf(const PlayoutItem& item)
{
    return item.title.isEmpty() ? item.url.fileName() : item.title;
}

// ---- Seek completions ----------------------------------------------------------------------------

void SeguePreviewEngine::completeTrackBSeek(bool finished, std::uint64_t run, const TransitionHandOver& handOver)
{
    // Two cases share this branch. A run that is over only gives its token back; a seek that
    // failed in the current run also ends the preview with a message.
    if (!finished || !isCurrentRun(run)) {
        releaseAccessToken(handOver.tokenB);
        if (isCurrentRun(run)) {
            failPreview(*m_playerB, m_titles[1]); // nothing else seeks B during a start: it failed
        }
        return;
    }
    m_playerBPositioned = true;
    prepareTrackB(handOver.settings, handOver.tokenB, handOver.prepared, handOver.plan.trackBTimelineAnchor,
        handOver.plan.trackBRunSeconds);
}

void SeguePreviewEngine::completeTrackASeek(bool finished, std::uint64_t run, const TransitionHandOver& handOver)
{
    if (!finished || !isCurrentRun(run)) {
        releaseAccessToken(handOver.tokenA);
        if (isCurrentRun(run)) {
            failPreview(*m_playerA, m_titles[0]);
        }
        return;
    }
    m_playerAPositioned = true;
    transitionTrackAPositioned(handOver);
}

// ---- Output --------------------------------------------------------------------------------------

void SeguePreviewEngine::applyPreviewOutput(MediaPlayer& player)
{
    // Only the preview factor is replaced, so a fade or duck keeps its value: preview 0.5, fade
    // 1.0 and duck 0.4 give a volume of 0.2.
    mutableGainOf(player).preview = previewOutputVolume();
    player.setVolume(gainOf(player).volume());
    routeOutput();
}

// Turns the stored percentage into a factor from 0 to 1: 50 gives 0.5, 150 gives 1.0 and -20 gives
// 0. A missing or NaN setting means full volume.
float SeguePreviewEngine::previewOutputVolume() const
{
    const std::optional<double> percent = defaults().exactNumber(previewVolumeKey);
    if (!percent) {
        return 1.0f;
    }
    const float volume = std::min(float(*percent) / 100.0f, 1.0f);
    // NaN passes through std::min here and would pass through std::max below as well, so it has to
    // be caught between them.
    if (std::isnan(volume)) {
        return 1.0f;
    }
    return std::max(volume, 0.0f);
}

bool SeguePreviewEngine::installPreviewGainTap(float gain, MediaPlayer& player)
{
    return SeguePreviewGainTapBox::install(gain, player);
}

QString SeguePreviewEngine::chosenDevice() const
{
    return defaults().exactString(previewDeviceKey).value_or(QString());
}

UserDefaults& SeguePreviewEngine::defaults() const
{
    return m_options.defaults ? *m_options.defaults : UserDefaults::standard();
}

// Opens the output at the first start and puts it on the chosen device, or on the server's
// default when none is chosen (so an editor left open follows the operator back to the default).
void SeguePreviewEngine::routeOutput()
{
    const QString device = chosenDevice();
    if (!m_output) {
        // An output made by the supplied factory leaves m_deviceOutput unset here, so the device
        // steps below apply only to an output built in the other branch.
        if (m_options.makeOutput) {
            m_output = m_options.makeOutput(*m_graph);
        } else {
            DeviceAudioOutput::Options options = DeviceAudioOutput::Options::cue();
            options.serverAddress = m_options.serverAddress;
            options.reconnectSeconds = m_options.reconnectSeconds;
            options.streamName = outputStreamName;
            auto output = std::make_unique<DeviceAudioOutput>(*m_graph, device, options);
            // A non-owning pointer, taken before the move; m_output owns the object, so this
            // pointer must not outlive it.
            m_deviceOutput = output.get();
            m_output = std::move(output);
        }
    }
    if (!m_output) {
        return;
    }
    if (m_deviceOutput) {
        m_deviceOutput->setDevice(device);
    }
    // Checked on every call, so an output that failed to start is tried again the next time a
    // player is given its output.
    if (!m_output->isRunning()) {
        m_output->start();
        if (!m_output->isRunning()) {
            printLine(QStringLiteral("The preview output did not start: ")
                + (m_deviceOutput ? m_deviceOutput->statusText() : QStringLiteral("no output")));
            return;
        }
    }
    if (m_deviceOutput && !device.isEmpty() && m_deviceOutput->activeDevice() != device) {
        // Each start routes the output several times, so a missing device is reported once and not
        // on each call. Choosing another missing device is reported anew, and so is the same one
        // after the else branch has cleared the memory.
        if (m_reportedMissingDevice != device) {
            m_reportedMissingDevice = device;
            printLine(QStringLiteral("No device found for UID ") + device + QStringLiteral("; ")
                + m_deviceOutput->statusText());
        }
    } else {
        m_reportedMissingDevice.clear();
    }
}

} // namespace kestovane
