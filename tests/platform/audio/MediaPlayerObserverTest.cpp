// Boundary observers and the end-of-item signal: delivered on the main thread at their frame, in
// time order with the clock's own callbacks, and never for a time a seek or a start jumps over.

#include "PlaybackRig.h"

#include "platform/audio/MediaPlayer.h"

#include <functional>
#include <string>
#include <vector>

namespace kestovane::test {
namespace {

class PlayerObservers : public PlaybackRig {
protected:
    // Every test starts with a one second item loaded but not playing. Ends go both to the log,
    // for their order among other events, and to ends, for the item's id.
    PlayerObservers()
    {
        player.setOutput(&graph);
        player.replaceCurrentItem(indexFile("index.wav", 1.0));
        QObject::connect(&player, &MediaPlayer::didPlayToEndTime, [this](std::uint64_t item) {
            ends.push_back(item);
            log.push_back("end");
        });
    }
    void logAt(double seconds, const std::string& entry)
    {
        // seconds is a point on the clock, while after() takes a delay, so the current time is
        // subtracted.
        clock.after(seconds - clock.monotonicSeconds(), [this, entry] { log.push_back(entry); });
    }

    MediaPlayer player;
    std::vector<std::string> log;
    std::vector<std::uint64_t> ends;
};

TEST_F(PlayerObservers, boundaryAndEndArriveAtTheirFrameInOrderWithClockCallbacks)
{
    double crossedAt = -1;
    double positionSeen = -1;
    player.addBoundaryTimeObserver({0.25}, [&] {
        crossedAt = clock.monotonicSeconds();
        positionSeen = player.currentTime();
        log.push_back("boundary");
    });
    // Timers 0.1 ms either side of the boundary at 0.25 and the end at 1.0 pin the order: a
    // callback that much too early or late would change the log.
    logAt(0.2499, "timer 0.2499");
    logAt(0.2501, "timer 0.2501");
    logAt(0.9999, "timer 0.9999");
    logAt(1.0001, "timer 1.0001");

    player.play();
    clock.advance(1.5);

    EXPECT_EQ(log, (std::vector<std::string>{"timer 0.2499", "boundary", "timer 0.2501", "timer 0.9999", "end", "timer 1.0001"}));
    // The length of one output block in seconds, the margin by which the callback may follow 0.25.
    const double block = double(output.blockFrames()) / kRate;
    EXPECT_GE(crossedAt, 0.25);
    EXPECT_LT(crossedAt, 0.25 + block);
    EXPECT_GE(positionSeen, 0.25);
    EXPECT_EQ(ends, (std::vector<std::uint64_t>{player.currentItemId()}));
    EXPECT_EQ(player.rate(), 0.0) << "the item's end pauses the player";
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.0);
}

TEST_F(PlayerObservers, boundaryFiresOnlyWhenPlaybackCrossesIt)
{
    struct Case {
        const char* name;
        std::function<void()> run;
        int expectedCrossings;
    };
    // `after` seconds into the case.
    const auto seekAfter = [this](double after, double to) { clock.after(after, [this, to] { player.seek(to); }); };
    // The item lasts 1 second and the boundary is at 0.5. Seeking from 0.1 to 0.7 never plays that
    // point, so 0; playing to 0.6 and going back to 0.2 plays it twice, so 2. The pause at 0.45
    // falls before it, and resuming crosses it once.
    const Case cases[] = {
        {"played through", [&] { player.play(); }, 1},
        {"a seek while playing jumps over it", [&] { seekAfter(0.1, 0.7); player.play(); }, 0},
        {"a start exactly on it", [&] { player.seek(0.5); player.play(); }, 0},
        {"a start past it", [&] { player.seek(0.6); player.play(); }, 0},
        {"a seek back before it crosses it again", [&] { seekAfter(0.6, 0.2); player.play(); }, 2},
        {"pause and resume around it count once", [&] {
             player.play();
             clock.after(0.45, [&] { player.pause(); });
             clock.after(0.55, [&] { player.play(); });
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one player, so it is stopped and rewound before the observer is added,
        // and nothing from the rewind can be counted.
        player.pause();
        player.seek(0.0);
        clock.runDue();
        int crossings = 0;
        const auto token = player.addBoundaryTimeObserver({0.5}, [&] { ++crossings; });
        c.run();
        // Enough for the longest case: 0.6 seconds, then 0.8 more from 0.2 to the end.
        clock.advance(2.0);
        EXPECT_EQ(crossings, c.expectedCrossings);
        // The observer refers to this pass's crossings, so it must go before that variable does.
        player.removeTimeObserver(token);
    }
}

TEST_F(PlayerObservers, removedObserverFallsSilentAndTheEndNamesTheItemThatEnded)
{
    int crossings = 0;
    const auto token = player.addBoundaryTimeObserver({0.3, 0.6}, [&] { ++crossings; });
    player.play();
    clock.advance(0.4);
    // Removing the token drops all its times: 0.3 has been crossed by now, and 0.6 is still ahead
    // and must not count.
    player.removeTimeObserver(token);
    // Plays past the end of the first item, which puts its id in ends before the item is replaced.
    clock.advance(1.0);
    EXPECT_EQ(crossings, 1);

    const std::uint64_t first = player.currentItemId();
    player.replaceCurrentItem(indexFile("other.wav", 0.5));
    const std::uint64_t second = player.currentItemId();
    EXPECT_NE(first, second);
    // Replacing the item does not start playback; play() has to be called again.
    EXPECT_EQ(player.rate(), 0.0);
    player.play();
    clock.advance(1.0);
    EXPECT_EQ(ends, (std::vector<std::uint64_t>{first, second}));
}

TEST_F(PlayerObservers, observerCallbackMayRemoveItselfAndIsSkippedOnceItsContextIsGone)
{
    int selfRemoving = 0;
    // Declared before the observer is added because the callback captures it by reference and
    // reads it only once playback runs.
    MediaPlayer::ObserverToken token = MediaPlayer::kNoObserver;
    token = player.addBoundaryTimeObserver({0.1, 0.2}, [&] {
        ++selfRemoving;
        // Removal happens inside the observer's own call at 0.1 and must also cancel its time at
        // 0.2, so the count stays at 1.
        player.removeTimeObserver(token);
    });
    auto context = std::make_unique<QObject>();
    int withContext = 0;
    player.addBoundaryTimeObserver({0.3}, [&] { ++withContext; }, context.get());
    // The context is destroyed before playback reaches 0.3, and the token is never removed by
    // hand, so only the lost context can silence this observer.
    context.reset();
    player.play();
    clock.advance(1.0);
    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(withContext, 0);
}

} // namespace
} // namespace kestovane::test
