#pragma once

#include "analysis/AudioAnalysis.h"
#include "analysis/SegueSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/KestovaneObservableModel.h"
#include "playout/PlayoutItem.h"
#include "segues/SeguePreviewPlayhead.h"
#include "segues/SeguePreviewStartPlan.h"
#include "segues/SegueTimelineModel.h"

#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestovane {

class AudioGraph;
class AudioOutput;
class DeviceAudioOutput;
class MediaPlayer;
class UserDefaults;

// The segue editor's own audition engine: it plays the transition being edited, or the overlay
// being placed, on three players of its own (A, B and a third item), independently of the on-air
// decks and of the cue player, so the operator hears the segue as it stands before saving it.
// One engine belongs to each editor window.
//
// Sound. The players play into a graph of the engine's own, on an output of its own: the "Segue
// Preview" stream on the preview (cue) device with the cue output's short buffers, opened at the
// first start and released with the engine. Every start reads the preview volume and device from
// the preferences the audio settings write ("previewVolumef", "previewDeviceUID"): the volume
// goes on each player, the device on the output; an empty or missing device means the server's
// default output, which the output then follows. A device lost mid-preview is the output's
// business (it moves to the default and back). The segue's track gains are applied to the decoded
// audio of A and B by a processing tap, before the player volume.
//
// A start stops what was playing, works out where on the timeline and in each file playback
// begins, loads A and B with their gains and the preview output and seeks both exactly; sound
// begins in the seek completions, which run the preview's schedule: A from its start point and B
// on the graph frame of its moment (or at once, should it be ready only after that moment), A
// faded and stopped at its audible end, B faded in, an overlay or third item laid over them with
// the music ducked, and the end by itself. Every stop point, fade and phase change comes from the
// timeline's numbers through clock timers; no end-of-item signal is used.
//
// Gains. Each player's volume is the preview volume x its fade factor x its duck factor. Fades
// own the fade factor and the ducking the duck factor, so a duck never undoes a fade nor a fade a
// duck; a newer ramp of a factor replaces the older one on that player.
//
// Every completion, timer and ramp belongs to the start that made it (a run counter moved by
// every start and stop) and acts only while that run is current, so an earlier start never acts
// on a newer one. A file that cannot be played ends the preview at once with "Could not play "
// and the item's title in failureMessage(), kept until the next start.
//
// The playhead (timelinePositionSeconds) follows the heard time of whichever player is sounding,
// mapped back onto the timeline, and otherwise runs on the clock from its last anchor.
//
// Destroying the engine stops it: the players are emptied, its timers cancelled and its stream
// released. Diagnostics go to standard output as "SeguePreviewEngine: ..." lines.
//
// Main thread only.
class SeguePreviewEngine : public KestovaneObservableModel, public SeguePreviewPlayhead {
    Q_OBJECT
public:
    enum class PreviewPhase { idle, playingA, overlap, playingB, done };
    Q_ENUM(PreviewPhase)

    static constexpr double timelineTickSeconds = 0.03;
    static constexpr double rampTickSeconds = 0.03;
    // When B is due within this and is not ready, A and the clock wait for it.
    static constexpr double deferralThresholdSeconds = 0.05;
    static constexpr double readinessPollSeconds = 0.02;
    static constexpr int readinessPollLimit = 199;
    static constexpr double shortestTrackBRunSeconds = 3.0;
    static inline const QString couldNotPlayPrefix = QStringLiteral("Could not play ");
    static inline const QString outputStreamName = QStringLiteral("Segue Preview");
    static inline const QString previewVolumeKey = QStringLiteral("previewVolumef");
    static inline const QString previewDeviceKey = QStringLiteral("previewDeviceUID");

    // Access opened to one file for the running preview; released at most once, and never when
    // it did not start.
    struct PreviewAccessToken {
        QUrl url;
        bool didStart = false;
        bool didRelease = false;
    };
    using AccessToken = std::shared_ptr<PreviewAccessToken>;

    // The shared state of one transition start's track A and track B completions: the schedule
    // settles through its flags which of the two starts what, and that nothing starts twice.
    struct PreparedPreviewStart {
        bool isReady = false;          // B can start at once
        bool playRequested = false;    // B's moment has come
        bool didStart = false;         // B has started
        bool didBeginTimeline = false; // A and the timeline clock have started
        int readinessAttempts = 0;
        std::optional<double> requestedTimelineStart;
        std::function<void()> beginTimelineWhenReady;
        // The start these flags belong to.
        std::uint64_t run = 0;
        // B's moment after the clock's start, and the timeline and file seconds it stands for.
        double delayUntilB = 0;
        double trackBTimelineAnchor = 0;
        double trackBSeekSeconds = 0;
        // Set once B is set to start on the graph frame of its moment.
        std::optional<std::int64_t> trackBOnsetFrame;
    };

    // The three parts of a player's volume.
    struct PlayerGain {
        float preview = 1.0f; // the preview volume
        float fade = 1.0f;    // fade-in and fade-out
        float duck = 1.0f;    // ducking under an overlay or third item
        float volume() const { return preview * fade * duck; }
        // A ramp's value of its factor at progress 0 ... 1.
        using Curve = std::function<float(double progress)>;
    };

    // What a transition start hands to its completions.
    struct TransitionHandOver {
        SeguePreviewStartPlan::Transition plan;
        SegueSettings settings;
        std::optional<PlayoutItem> overlayItem;
        std::optional<AudioAnalysis> overlayItemAnalysis;
        SegueTimelineModel timeline;
        AccessToken tokenA;
        AccessToken tokenB;
        std::shared_ptr<PreparedPreviewStart> prepared;
        std::uint64_t run = 0;
    };
    // What an overlay start hands to its completion.
    struct OverlayHandOver {
        SeguePreviewStartPlan::Overlay plan;
        SegueSettings settings;
        SegueTimelineModel timeline;
        AccessToken tokenA;
        AccessToken tokenB;
        std::uint64_t run = 0;
    };

    using OutputFactory = std::function<std::unique_ptr<AudioOutput>(AudioGraph&)>;
    struct Options {
        // Sound server of the device output; empty: the one the environment names.
        QString serverAddress;
        double reconnectSeconds = 3.0;
        // Plays the graph somewhere other than a device (tests render it offline on their clock).
        OutputFactory makeOutput;
        // Where the preview volume and device are read; the application's store when null.
        UserDefaults* defaults = nullptr;
        // Opening and closing access to a file; the Foundation's calls (always granted) when empty.
        std::function<bool(const QUrl&)> startAccessing;
        std::function<void(const QUrl&)> stopAccessing;
    };

    explicit SeguePreviewEngine(QObject* parent = nullptr);
    explicit SeguePreviewEngine(Options options, QObject* parent = nullptr);
    ~SeguePreviewEngine() override;

    // --- Observable state ---
    bool isPlaying() const override { return m_isPlaying; }
    // Always false: the engine has no pause.
    bool isPaused() const { return m_isPaused; }
    PreviewPhase previewPhase() const { return m_previewPhase; }
    // The playhead, in seconds on the editor's timeline.
    double timelinePositionSeconds() const override { return m_timelinePositionSeconds; }
    double timelineDurationSeconds() const { return m_timelineDurationSeconds; }
    double timelineAnchorSeconds() const { return m_timelineAnchorSeconds; }
    // Clock::monotonicSeconds() when the playhead was last anchored; none while its clock is not
    // running.
    std::optional<double> timelineAnchorTime() const { return m_timelineAnchorTime; }
    const std::optional<SegueTimelineModel>& activeTimeline() const { return m_activeTimeline; }
    std::optional<double> transitionBTimelineAnchorSeconds() const { return m_transitionBTimelineAnchorSeconds; }
    std::optional<double> transitionBSourceAnchorSeconds() const { return m_transitionBSourceAnchorSeconds; }
    const std::vector<AccessToken>& accessTokens() const { return m_accessTokens; }
    bool hasTimelineTicker() const { return m_timelineTickTimer != kNoTimer; }
    // Whether the current start's seeks of A and B have completed (until the schedule plays them).
    bool isPlayerAPositioned() const { return m_playerAPositioned; }
    bool isPlayerBPositioned() const { return m_playerBPositioned; }
    // "Could not play " and the title of the item that ended the last preview; empty when it
    // ended otherwise. Kept until the next start.
    QString failureMessage() const { return m_failureMessage; }
    PlayerGain gainOf(const MediaPlayer& player) const;

    MediaPlayer& playerA() const { return *m_playerA; }
    MediaPlayer& playerB() const { return *m_playerB; }
    MediaPlayer& playerOverlay() const { return *m_playerOverlay; }
    AudioGraph& graph() const { return *m_graph; }
    // Null until the first start.
    AudioOutput* output() const { return m_output.get(); }

    // --- Starting and stopping ---
    // The editor's one entry point: a transition preview from timeline second `from`, or, when
    // the settings' mode is overlay, an overlay preview (which ignores the third item).
    void startPreview(const PlayoutItem& itemA, const PlayoutItem& itemB, const SegueSettings& settings,
        const std::optional<PlayoutItem>& overlayItem, const std::optional<AudioAnalysis>& overlayItemAnalysis,
        const SegueTimelineModel& timeline, double from);
    // Ends any preview and returns to the idle state, keeping the players (emptied, paused, at
    // volume 1) and the output's device.
    virtual void stop();
    // Starts the timeline clock at `seconds`, held to 0 ... the timeline's duration.
    virtual void beginTimeline(double seconds);
    // Opens access to a file for the running preview and records the token, whether or not the
    // access started.
    virtual AccessToken acquireAccessToken(const QUrl& url);
    virtual void releaseAccessTokens();
    // Releases one token: only when it started and was not released yet.
    void releaseAccessToken(const AccessToken& token);

    // --- Output ---
    // Sets the player's volume to the preview volume and puts the output on the preview device
    // (the server's default when none is chosen), opening the output at the first use.
    void applyPreviewOutput(MediaPlayer& player);
    // The preview volume as a gain, 0 ... 1: "previewVolumef" (percent) / 100; 1 when the value
    // is missing or not a number.
    float previewOutputVolume() const;
    // Gives the player's current item a gain tap unless the gain is within 0.0005 of 1.
    static bool installPreviewGainTap(float gain, MediaPlayer& player);

    // --- Playhead ---
    virtual void startTimelineTicker();
    void tickTimeline();
    // The timeline second the sounding player stands at (its heard time, mapped through the
    // timeline the preview started with); none when no player is sounding.
    virtual std::optional<double> playbackTimelinePosition() const;

    // --- The schedule ---
    // Brings B to where it starts at once: its status polled every 0.02 s (at most 199 times),
    // then a preroll; a B that fails or never gets ready ends the preview.
    virtual void prepareTrackB(const SegueSettings& settings, const AccessToken& token,
        const std::shared_ptr<PreparedPreviewStart>& prepared, double timelineAnchor, double runSeconds);
    // Starts B, at most once for a record: set on its frame already, or at once from its seek
    // point at timeline second `at`; fades it in and arms the end max(runSeconds, 3) s later.
    virtual void startPreparedTrackB(const SegueSettings& settings, const AccessToken& token,
        const std::shared_ptr<PreparedPreviewStart>& prepared, double at, double runSeconds);
    // Lays the third item over a transition whose clock begins at timeline second `from`, within
    // its window, with A and B ducked meanwhile; nothing without its analysis or window.
    virtual void scheduleOverlayTrack(const std::optional<PlayoutItem>& item,
        const std::optional<AudioAnalysis>& analysis, const SegueTimelineModel& timeline, double from);
    // Fades the player's fade factor linearly to 0 so that it reaches 0 at file second `until`,
    // for a player playing from file second `from` now; nothing for a fade of 0.05 s or less.
    virtual void scheduleFadeOut(MediaPlayer& player, double from, double until, double fadeSeconds);
    // Raises the fade factor linearly from 0 to `to` over `seconds` (at least 0.05).
    virtual void startFadeIn(MediaPlayer& player, float to, double seconds);
    // Lowers the duck factor of each player with an item by the settings' reduction `after`
    // seconds from now (ease-out over the ducking fade), and returns it to 1 `duration` later.
    virtual void scheduleOverlayDucking(const std::vector<MediaPlayer*>& players, const SegueSettings& settings,
        double after, double duration);
    // Pauses the player once it has played from file second `from` to `until`.
    virtual void schedulePause(MediaPlayer& player, double from, double until);

signals:
    void isPlayingChanged();
    void isPausedChanged();
    void previewPhaseChanged();
    void timelinePositionSecondsChanged();
    void timelineDurationSecondsChanged();
    void timelineAnchorSecondsChanged();
    void failureMessageChanged();

protected:
    // Continuations of the seeks of A, run once A is positioned for the current start while the
    // engine plays: a transition begins A and its clock, an overlay seeks B and begins its clock.
    virtual void transitionTrackAPositioned(const TransitionHandOver& handOver);
    virtual void overlayTrackAPositioned(const OverlayHandOver& handOver);

    // A one-shot (or, with `repeating`, repeating) timer of this preview on the clock: stop()
    // cancels it with the others.
    TimerId scheduleTimer(double seconds, std::function<void()> fn, bool repeating = false);
    void setPreviewPhase(PreviewPhase phase);
    void setTransitionBAnchors(std::optional<double> timelineSeconds, std::optional<double> sourceSeconds);
    // The end of a preview that ran to its end by itself: its tokens released, stopped, phase done.
    void finishPreview(const std::vector<AccessToken>& tokens);

private:
    enum class GainPart { fade, duck };

    // --- Transition schedule ---
    void beginTransitionTimeline(const TransitionHandOver& handOver);
    void deferTransitionTimeline(const TransitionHandOver& handOver);
    void markTrackBReady(const SegueSettings& settings, const AccessToken& token,
        const std::shared_ptr<PreparedPreviewStart>& prepared, double timelineAnchor, double runSeconds);
    void requestTrackBStart(const TransitionHandOver& handOver);
    void aimTrackBOnset(PreparedPreviewStart& prepared, const SegueSettings& settings);
    void startTrackBFadeIn(const SegueSettings& settings);
    // A plays from `from` (a file second) on graph frame `frame`, fading out before and stopping
    // at its audible end `until`.
    void playTrackAUntil(double from, double until, double fadeSeconds, std::int64_t frame);
    // --- Overlay schedule ---
    void beginOverlayTimeline(const OverlayHandOver& handOver);
    void enterTrackAOnItsMoment(const OverlayHandOver& handOver);
    void startOverlayTrack(double position, const AccessToken& token, std::int64_t onsetFrame, bool startsNow);
    int indexOf(const MediaPlayer& player) const;
    static QString titleOf(const PlayoutItem& item);
    // --- Failures ---
    void failPreview(const MediaPlayer& player, const QString& title);
    // --- Gains ---
    PlayerGain& mutableGainOf(const MediaPlayer& player);
    TimerId& rampOf(const MediaPlayer& player, GainPart part);
    void setGainPart(MediaPlayer& player, GainPart part, float value);
    void startRamp(MediaPlayer& player, GainPart part, double seconds, PlayerGain::Curve curve);
    // A timer of the current run: it does nothing once another start or a stop came.
    TimerId scheduleRunTimer(double seconds, std::function<void()> fn, bool repeating = false);

    void startTransitionPreview(const PlayoutItem& itemA, const PlayoutItem& itemB, const SegueSettings& settings,
        const std::optional<PlayoutItem>& overlayItem, const std::optional<AudioAnalysis>& overlayItemAnalysis,
        const SegueTimelineModel& timeline, double from);
    void startOverlayPreview(const PlayoutItem& itemA, const PlayoutItem& itemB, const SegueSettings& settings,
        const SegueTimelineModel& timeline, double from);
    // Steps shared by both starts: the run's fields, then tokens, items, gains and output of A and B.
    void beginRun(PreviewPhase phase, const SegueTimelineModel& timeline, double position);
    std::pair<AccessToken, AccessToken> loadTracks(const PlayoutItem& itemA, const PlayoutItem& itemB,
        const SegueSettings& settings);
    void completeTrackBSeek(bool finished, std::uint64_t run, const TransitionHandOver& handOver);
    void completeTrackASeek(bool finished, std::uint64_t run, const TransitionHandOver& handOver);
    bool isCurrentRun(std::uint64_t run) const { return m_isPlaying && run == m_run; }

    void routeOutput();
    QString chosenDevice() const;
    UserDefaults& defaults() const;
    void cancelTimers();
    void resetPlayer(MediaPlayer& player);

    void setIsPlaying(bool playing);
    void setTimelinePosition(double seconds);
    void setTimelineDuration(double seconds);
    void setTimelineAnchorSeconds(double seconds);
    static void printLine(const QString& line);

    const Options m_options;
    std::unique_ptr<AudioGraph> m_graph;
    std::unique_ptr<AudioOutput> m_output;
    DeviceAudioOutput* m_deviceOutput = nullptr;
    std::unique_ptr<MediaPlayer> m_playerA;
    std::unique_ptr<MediaPlayer> m_playerB;
    std::unique_ptr<MediaPlayer> m_playerOverlay;

    bool m_isPlaying = false;
    bool m_isPaused = false;
    PreviewPhase m_previewPhase = PreviewPhase::idle;
    double m_timelinePositionSeconds = 0;
    double m_timelineDurationSeconds = 0;
    std::vector<TimerId> m_timers;
    TimerId m_timelineTickTimer = kNoTimer;
    std::optional<double> m_timelineAnchorTime;
    double m_timelineAnchorSeconds = 0;
    std::optional<SegueTimelineModel> m_activeTimeline;
    std::optional<double> m_transitionBTimelineAnchorSeconds;
    std::optional<double> m_transitionBSourceAnchorSeconds;
    std::vector<AccessToken> m_accessTokens;

    // Counts starts and stops, so that a completion of an earlier start is told from one of the
    // preview now playing.
    std::uint64_t m_run = 0;
    bool m_playerAPositioned = false;
    bool m_playerBPositioned = false;
    QString m_failureMessage;
    // The items of the current run, A, B and the third, by player.
    std::array<QString, 3> m_titles;
    std::array<PlayerGain, 3> m_gains;
    std::array<std::array<TimerId, 2>, 3> m_ramps{};
    // The graph frame on which the current run's clock began (and A, or the carrier, started).
    std::int64_t m_timelineStartFrame = 0;
    // The device already reported missing, so a preview retried on it does not say it again.
    QString m_reportedMissingDevice;
};

} // namespace kestovane
