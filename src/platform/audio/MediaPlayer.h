#pragma once

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/AudioProcessingTap.h"
#include "platform/foundation/Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kestovane {

class FrameRing;
class PlayerFeed;
class PlayerNode;
struct GraphEvent;

// Plays one file at a time into an AudioGraph, the way the playout engine, the previewer and the
// segue editor expect of a media player: an item with a status, preroll, play and pause, exact
// seeks with a completion, the current time, volume, a processing tap, a start at an exact graph
// frame, boundary-time observers and an end-of-item signal.
//
// How it is driven: the player decodes ahead on a worker thread of its own (PlayerFeed) into a
// lock-free ring; every change made here becomes a new immutable plan for its PlayerNode in the
// output graph, and the audio thread only copies frames, runs the tap, applies the volume and
// counts what it rendered. Everything the audio thread notices (a boundary crossed, the end)
// comes back through the graph's event queue and is delivered here on the main thread.
//
// Time. currentTime() counts the frames actually rendered, at the graph's rate; audibleTime() is
// what is heard now, behind it by the output's latency. A boundary
// observer fires when playback crosses its time, in the block that renders that frame (the
// offline output delivers it at that frame's exact time); a seek or a start that jumps past the
// time does not fire it, and a start exactly on it does not either.
//
// Completions and status changes arrive on the main thread from the clock: with an offline
// output in the same clock turn as the request (the player waits for its worker), with a device
// output once the worker has got there (polled every few milliseconds of the clock).
//
// Main thread only.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    enum class Status { unknown, readyToPlay, failed };
    enum class TimeControlStatus { paused, waitingToPlay, playing };
    enum class ActionAtItemEnd { pause, none };
    using ObserverToken = std::uint64_t;
    static constexpr ObserverToken kNoObserver = 0;
    // Called on the main thread; false when the request was interrupted (a newer seek, another
    // item), or could not be served (no item, a failed item, preroll while playing).
    using Completion = std::function<void(bool finished)>;

    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // --- The item ---
    // Loads a local file (an empty path empties the player). The status goes back to unknown
    // until the file is open and its first audio decoded. The processing tap and the playback
    // end time belong to the item and are cleared; observers, rate and volume stay.
    void replaceCurrentItem(const QString& path);
    // Only local files are opened; any other URL fails with the decoder's text.
    void replaceCurrentItem(const QUrl& url);
    bool hasItem() const { return m_item != 0; }
    QString currentItemPath() const { return m_path; }
    // A new number for every item loaded; 0 when the player is empty.
    std::uint64_t currentItemId() const { return m_item; }
    Status status() const { return m_status; }
    // Why the item failed, or why playback ended early (a damaged file); empty otherwise.
    QString errorText() const { return m_errorText; }
    // Seconds; NaN while unknown (no item, not ready, a file that states no length). Exact once
    // playback has reached the end of the file.
    double duration() const;
    // Playback stops at this time of the item as if the file ended there; none plays to the end.
    void setPlaybackEndTime(std::optional<double> seconds);
    std::optional<double> playbackEndTime() const { return m_endTime; }
    // Installs (or, with null, removes) the current item's processing tap.
    void setProcessingTap(std::shared_ptr<AudioProcessingTap> tap);
    const std::shared_ptr<AudioProcessingTap>& processingTap() const { return m_tap; }

    // --- Transport ---
    void play() { setRate(1.0); }
    void pause() { setRate(0.0); }
    // 0 while paused, 1 while playing. Playback runs at normal speed only: any rate above 0
    // plays at 1.
    double rate() const { return m_rate; }
    void setRate(double rate);
    // Plays from the current position starting exactly at graph timeline frame `frame`: players
    // given the same frame start together to the sample. A frame already past starts at once,
    // skipping what should have sounded.
    void playAtFrame(std::int64_t frame);
    TimeControlStatus timeControlStatus() const;
    // Moves to `seconds` exactly (zero tolerance: to the nearest frame). The completion runs once
    // the audio there is decoded. A later seek or a new item completes an earlier one with false.
    void seek(double seconds, Completion completion = {});
    // Decodes ahead (about half a second) so that play() sounds at once; the completion says
    // when. Only while paused and not failed; seeks and new items interrupt it.
    void preroll(Completion completion);
    // The item's time at the graph's render position: what boundary observers, the end and the
    // players started on a graph frame are measured against.
    double currentTime() const;
    // The item's time the listener hears now: currentTime() less the output's latency (the audio
    // rendered ahead of the device), never before where this playback run began. The time to
    // show; while the player is not sounding it is currentTime().
    double audibleTime() const;
    // The graph timeline frame on which the item's time `seconds` will sound if playback goes on
    // without a break from where it is; none while the player is not sounding (paused, empty,
    // waiting for its start or for data). Lets another player start exactly on a moment of this
    // one with playAtFrame().
    std::optional<std::int64_t> timelineFrameForTime(double seconds) const;
    std::int64_t currentFrame() const;
    // Frames per second of currentFrame(): the output graph's rate.
    int sampleRate() const;
    ActionAtItemEnd actionAtItemEnd() const { return m_actionAtItemEnd; }
    void setActionAtItemEnd(ActionAtItemEnd action) { m_actionAtItemEnd = action; }

    // Fades what the player sounds to silence over `seconds` on the audio thread, ramping down to
    // the last sample however late the main thread runs, and calls `done` on the main thread once
    // it is silent (at once when nothing sounds), with true. The player stays silent, keeping its
    // item and position, until it is played again; any later play or item cancels the fade and
    // calls `done` with false. `done` must not destroy the player.
    void fadeOut(double seconds, std::function<void(bool silent)> done);
    // A fade-out runs and has not reached silence yet.
    bool isFadingOut() const { return m_fadeDone != nullptr; }

    // --- Output ---
    float volume() const { return m_volume; }
    void setVolume(float volume);
    // The volume heard is `volume`, of which the player renders `renderedVolume`: the rest is its
    // graph's output level (AudioGraph::setOutputLevel), applied after the device's queue.
    void setVolume(float volume, float renderedVolume);
    AudioGraph* output() const { return m_graph; }
    // Plays into `graph`'s main mixer (null: nowhere). Playing goes on from the same position.
    void setOutput(AudioGraph* graph);

    // --- Observers ---
    // Calls `callback` on the main thread whenever playback crosses one of `times` (seconds of
    // the item), until removed; skipped once `context` is destroyed. kNoObserver for no times.
    ObserverToken addBoundaryTimeObserver(std::vector<double> times, std::function<void()> callback,
        const QObject* context = nullptr);
    void removeTimeObserver(ObserverToken token);

    // --- Diagnostics ---
    // Blocks that played silence because decoded data was late.
    std::int64_t underrunCount() const;
    // A test hook: stops (and resumes) the decode worker, so that data runs late on purpose.
    void setDecodingStalled(bool stalled);

signals:
    void statusChanged(kestovane::MediaPlayer::Status status);
    void rateChanged(double rate);
    // The item played to its end (or to the point where a damaged file ends).
    void didPlayToEndTime(std::uint64_t itemId);

private:
    struct Observer {
        std::vector<double> times;
        std::function<void()> callback;
    };
    // A seek or preroll waiting until `frames` frames of `ring` are decoded.
    struct Waiter {
        std::uint64_t item;
        std::shared_ptr<FrameRing> ring;
        std::int64_t frames;
        Completion completion;
    };

    PlayerNode* node() const;
    void attachNode();
    void detachNode();
    void publishPlan();
    void handleNodeEvent(const GraphEvent& event);
    void reachEnd(bool failed);
    void endFade();

    void schedulePump();
    void pump();
    bool pendingWork() const;
    bool waitForProgress();
    void settleStatus();
    void settleWaiters();
    void interruptWaiters();
    void completeLater(Completion completion, bool finished);
    void deliverDecided();
    void setStatus(Status status);

    std::unique_ptr<PlayerFeed> m_feed;
    QPointer<AudioGraph> m_graph;
    PlayerNode* m_node = nullptr; // owned by m_graph

    std::uint64_t m_itemCounter = 0;
    std::uint64_t m_item = 0;
    QString m_path;
    Status m_status = Status::unknown;
    QString m_errorText;
    AudioStreamInfo m_info;
    std::shared_ptr<FrameRing> m_ring;
    std::optional<double> m_endTime;
    std::shared_ptr<AudioProcessingTap> m_tap;
    std::uint64_t m_tapSerial = 0;

    double m_rate = 0.0;
    std::uint64_t m_startRequests = 0;
    std::int64_t m_startAtFrame = -1;
    ActionAtItemEnd m_actionAtItemEnd = ActionAtItemEnd::pause;
    float m_volume = 1.0f;
    float m_renderedVolume = 1.0f;
    std::uint64_t m_fadeRequests = 0;
    std::uint64_t m_fadeRequest = 0; // the fade in progress or done; 0: none
    std::int64_t m_fadeFrames = 0;
    std::function<void(bool silent)> m_fadeDone;

    std::map<ObserverToken, Observer> m_observers;
    ObserverToken m_nextObserver = 1;
    std::vector<Waiter> m_waiters;
    // Completions already decided, delivered first by the next pump, in the order decided.
    std::vector<std::pair<Completion, bool>> m_decided;
    TimerId m_pumpTimer = kNoTimer;
};

} // namespace kestovane
