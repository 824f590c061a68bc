// A player renders its file sample for sample: frequency and length, exact seeks, the position
// counted in rendered frames, mixing, volume, taps and starts at an exact graph frame.

#include "AudioTestSupport.h"
#include "PlaybackRig.h"

#include "platform/audio/MediaPlayer.h"

#include <QThread>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace kestovane::test {
namespace {

// Drives a MediaPlayer against an audio graph whose output is recorded, with a test clock that
// stands still until a test advances it. At the graph's rate of 48000 frames a second, an advance
// of 0.1 s records 4800 frames, so positions can be compared exactly. The tests mostly follow one
// path: load a file, set up the player, play, advance the clock, then read the recording by frame
// number. Index files carry their own frame number in each sample, which shows which file frame
// was heard; constant files show levels and sums.
class PlayerPlayback : public PlaybackRig {
protected:
    void load(MediaPlayer& player, const QString& path)
    {
        player.setOutput(&graph);
        player.replaceCurrentItem(path);
    }
    // Recorded output from `from` on, as its own buffer.
    std::vector<float> recordedFrom(std::int64_t from) const
    {
        return std::vector<float>(output.recorded().begin() + 2 * from, output.recorded().end());
    }
};

TEST_F(PlayerPlayback, toneRendersAtItsFrequencyAndLength)
{
    // Both cases share one output and one clock, so the recording is cleared for each, and the end
    // time is measured from the clock's reading at the case's start.
    struct Case {
        const char* name;
        AudioFileFormat format;
        int fileRate;
        std::int64_t lengthTolerance; // frames
        // The decoded level may differ from the ideal by this much, far more for the lossy MP3
        // than for the WAV.
        double levelTolerance;        // the encoder's own loss included
    };
    const Case cases[] = {
        {"WAV at the graph's rate", AudioFileFormat::wav16, 48000, 0, 0.001},
        {"MP3 at 44.1 kHz, converted", AudioFileFormat::mp3, 44100, 2, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output.clearRecording();
        MediaPlayer player;
        std::optional<double> endedAt;
        QObject::connect(&player, &MediaPlayer::didPlayToEndTime, [&] { endedAt = clock.monotonicSeconds(); });
        const double start = clock.monotonicSeconds();
        load(player, write(QStringLiteral("tone.") + extensionFor(c.format), c.format, {{sineExpression(1000, 0.5)}, 1.5, c.fileRate}));

        player.play();
        clock.advance(2.0);

        const StereoSignal signal{output.recorded()};
        // The length is counted at the graph's rate whatever the file's rate is: 1.5 s × 48000 =
        // 72000 frames, for the 44.1 kHz MP3 too.
        const std::int64_t length = 72000;
        // The first and last 1000 frames are left out so that edge effects of the encoder and the
        // rate conversion don't disturb the measurement. Frequency is taken from the left channel
        // and level from the right, so both are checked.
        EXPECT_NEAR(signal.frequency(0, 1000, length - 1000, kRate), 1000.0, 0.5);
        // A sine of amplitude 0.5 has an RMS of 0.5 / √2, about 0.354.
        EXPECT_NEAR(signal.rms(1, 1000, length - 1000), 0.5 / std::sqrt(2.0), c.levelTolerance);
        EXPECT_LT(signal.rms(0, length + c.lengthTolerance, signal.frames()), 1e-6) << "sound after the end";
        EXPECT_NEAR(player.currentFrame(), length, c.lengthTolerance);
        EXPECT_NEAR(player.duration(), 1.5, double(c.lengthTolerance) / kRate);
        ASSERT_TRUE(endedAt.has_value());
        // Delivered in the clock turn that ends the block holding the last frame.
        EXPECT_GE(*endedAt - start, double(player.currentFrame()) / kRate);
        EXPECT_LT(*endedAt - start, double(player.currentFrame() + output.blockFrames()) / kRate);
        EXPECT_EQ(player.rate(), 0.0);
    }
}

TEST_F(PlayerPlayback, seekLandsOnTheExactFrame)
{
    MediaPlayer player;
    load(player, indexFile("index.wav", 2.0));
    // The targets are frames 12000, 16000, 81600 and 0. One player serves them all, so the last
    // one also checks a seek backwards from where the previous round stopped.
    for (const double target : {0.25, 1.0 / 3.0, 1.7, 0.0}) {
        SCOPED_TRACE(target);
        std::optional<bool> finished;
        player.seek(target, [&](bool done) { finished = done; });
        // The completion is delivered through the clock, so due work has to run before the result
        // can be checked.
        clock.runDue();
        ASSERT_EQ(finished, std::optional<bool>(true));
        const std::int64_t expected = std::llround(target * kRate);
        EXPECT_EQ(player.currentFrame(), expected);

        // Clearing makes recorded frame 0 the first frame after the seek, which lets the loop
        // compare recorded frame i with file frame expected + i.
        output.clearRecording();
        player.play();
        clock.advance(0.01);
        player.pause();
        ASSERT_EQ(frames(), 480);
        for (std::int64_t i = 0; i < frames(); ++i) {
            ASSERT_EQ(frameIndexAt(left(i)), expected + i) << "frame " << i;
        }
        EXPECT_EQ(player.currentFrame(), expected + 480);
    }
}

TEST_F(PlayerPlayback, seekWhilePlayingSwitchesOnTheFrameOfTheCall)
{
    MediaPlayer player;
    load(player, indexFile("index.wav", 2.0));
    std::optional<bool> finished;
    // The seek is queued before playback starts and fires in the middle of the advance below,
    // after 4800 frames. Recorded frame 4799 is then the last from the old position, and frame
    // 4800 is file frame 1.5 × 48000 = 72000.
    clock.after(0.1, [&] { player.seek(1.5, [&](bool done) { finished = done; }); });
    player.play();
    clock.advance(0.2);

    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_EQ(frameIndexAt(left(4799)), 4799);
    EXPECT_EQ(frameIndexAt(left(4800)), 72000);
    EXPECT_EQ(frameIndexAt(left(9599)), 72000 + 4799);
}

TEST_F(PlayerPlayback, pausedPlayerHoldsItsPositionToTheFrameAndResumesOnTheNext)
{
    MediaPlayer player;
    load(player, indexFile("index.wav", 1.0));
    player.play();
    clock.advance(0.3);
    player.pause();
    clock.advance(0.2);
    // 0.3 s of playing is 14400 frames; the 0.2 s spent paused must add nothing.
    EXPECT_EQ(player.currentFrame(), 14400);
    EXPECT_DOUBLE_EQ(player.currentTime(), 0.3);
    EXPECT_EQ(player.timeControlStatus(), MediaPlayer::TimeControlStatus::paused);

    player.play();
    clock.advance(0.1);
    // The pause lasts 9600 recorded frames, so sound returns at 14400 + 9600 = 24000, with file
    // frame 14400, the one that was next when the player paused.
    EXPECT_EQ(firstSound(14400 + 1), 24000) << "silence while paused";
    EXPECT_EQ(frameIndexAt(left(24000)), 14400);
    EXPECT_EQ(frameIndexAt(left(24000 + 4799)), 14400 + 4799);
}

TEST_F(PlayerPlayback, prerollCompletesOnceAudioIsDecodedAheadAndOnlyWhilePaused)
{
    MediaPlayer player;
    load(player, indexFile("index.wav", 2.0));
    std::vector<std::string> log;
    // Builds a completion handler that logs its name and outcome, so the order of the completions
    // is checked along with their results.
    const auto note = [&](const char* what) { return [&log, what](bool finished) { log.push_back(std::string(what) + (finished ? " done" : " interrupted")); }; };

    player.preroll(note("preroll"));
    clock.runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"preroll done"}));
    EXPECT_EQ(player.currentFrame(), 0) << "preroll does not move the position";

    player.preroll(note("preroll before seek"));
    // The clock has not run since the preroll was requested, so that preroll is still pending when
    // the seek comes and is reported as interrupted before the seek completes.
    player.seek(1.0, note("seek"));
    clock.runDue();
    player.play();
    player.preroll(note("preroll while playing"));
    clock.runDue();
    EXPECT_EQ(log, (std::vector<std::string>{"preroll done", "preroll before seek interrupted", "seek done",
                       "preroll while playing interrupted"}));
}

TEST_F(PlayerPlayback, movingToAnotherGraphGoesOnFromTheSameFrame)
{
    for (const int otherRate : {48000, 44100}) {
        SCOPED_TRACE(otherRate);
        AudioGraph other(otherRate);
        // Both outputs run on the same clock, so one advance renders the same stretch of time on
        // both graphs.
        OfflineAudioOutput otherOutput(other, clock);
        otherOutput.setRecording(true);
        otherOutput.start();
        // Declared after the other graph and its output, so the player is destroyed before the
        // graph it is attached to.
        MediaPlayer player;
        load(player, indexFile("index.wav", 2.0));
        player.play();
        clock.advance(0.25);
        player.setOutput(&other);
        const std::int64_t before = frames();
        clock.advance(0.25);

        EXPECT_EQ(firstSound(before), -1) << "the first graph falls silent";
        EXPECT_NEAR(player.currentTime(), 0.5, 1e-9);
        // Only at equal rates do the index samples arrive unconverted and readable. At 44100 the
        // position and the first graph's silence are checked instead.
        if (otherRate == kRate) {
            // The second 0.25 s is the last 12000 frames of this recording. Its first frame must
            // be file frame 12000, where the first graph left off.
            const std::int64_t firstFrame = otherOutput.recordedFrames() - 12000;
            EXPECT_EQ(frameIndexAt(otherOutput.recorded()[std::size_t(2 * firstFrame)]), 12000);
        }
    }
}

TEST_F(PlayerPlayback, playersMixAtTheirVolumes)
{
    MediaPlayer first;
    MediaPlayer second;
    load(first, constantFile("a.wav", 0.25, 1.0));
    load(second, constantFile("b.wav", 0.125, 1.0));
    // Set before playback, the volume holds from the first frame with no ramp: 0.25 + 0.125 × 0.5
    // = 0.3125. These levels are sums of powers of two, which floats hold exactly, hence the
    // equality checks.
    second.setVolume(0.5f);
    first.play();
    second.play();
    clock.advance(0.1);
    // A volume change ramps across one block, then holds.
    first.setVolume(2.0f);
    clock.advance(0.1);

    EXPECT_EQ(left(0), 0.25f + 0.0625f);
    EXPECT_EQ(right(4799), 0.25f + 0.0625f);
    const std::int64_t settled = 4800 + output.blockFrames();
    EXPECT_EQ(left(settled), 0.5f + 0.0625f);
    // Starts by comparing frame 4800 with 4799, so the step from the old level into the ramp is
    // covered as well.
    for (std::int64_t i = 4800; i < settled; ++i) {
        ASSERT_GE(left(i), left(i - 1)) << "the ramp rises without steps back";
    }
}

// Doubles every sample and remembers what it was told.
class DoublingTap : public AudioProcessingTap {
public:
    void prepare(const AudioFormat& format) override
    {
        prepared.push_back(format);
    }
    void process(float* interleaved, int frames) override
    {
        // The samples are interleaved stereo, so there are two floats for each frame, changed in
        // place.
        for (int i = 0; i < 2 * frames; ++i) {
            interleaved[i] *= 2.0f;
        }
        processedFrames += frames;
    }
    ~DoublingTap() override { destroyedOn = QThread::currentThread(); }

    std::vector<AudioFormat> prepared;
    std::int64_t processedFrames = 0;
    // Static because it is read after the tap is gone. All taps share it, so a test clears it
    // before the destruction it wants to observe.
    static inline QThread* destroyedOn = nullptr;
};

TEST_F(PlayerPlayback, tapChangesTheSamplesBeforeTheVolumeAndCanBeRemoved)
{
    MediaPlayer player;
    load(player, constantFile("c.wav", 0.25, 1.0));
    auto tap = std::make_shared<DoublingTap>();
    std::weak_ptr<DoublingTap> watch = tap;
    player.setProcessingTap(tap);
    player.setVolume(0.5f);
    player.play();
    clock.advance(0.1);

    EXPECT_EQ(left(0), 0.25f) << "doubled, then halved by the volume";
    EXPECT_EQ(right(4799), 0.25f);
    EXPECT_EQ(tap->prepared, (std::vector<AudioFormat>{{kRate, 2}}));
    // Exactly the 4800 frames rendered in 0.1 s: the tap sees audio as it is played, not what has
    // been decoded ahead.
    EXPECT_EQ(tap->processedFrames, 4800);

    DoublingTap::destroyedOn = nullptr;
    // The test gives up its own reference first, so that the weak pointer expires only if the
    // player has let go of the tap too.
    tap.reset();
    player.setProcessingTap(nullptr);
    clock.advance(0.1);
    // Without the doubling only the volume is left: 0.25 × 0.5 = 0.125.
    EXPECT_EQ(left(4800), 0.125f);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(DoublingTap::destroyedOn, QThread::currentThread());
}

TEST_F(PlayerPlayback, newItemClearsItsTap)
{
    MediaPlayer player;
    load(player, constantFile("c.wav", 0.25, 1.0));
    player.setProcessingTap(std::make_shared<DoublingTap>());
    player.replaceCurrentItem(constantFile("d.wav", 0.125, 1.0));
    player.play();
    clock.advance(0.05);
    EXPECT_EQ(player.processingTap(), nullptr);
    // Had the old tap stayed in place, this would be 0.25.
    EXPECT_EQ(left(0), 0.125f);
}

TEST_F(PlayerPlayback, startScheduledAtAFrameBeginsOnThatFrame)
{
    MediaPlayer player;
    load(player, indexFile("index.wav", 1.0));
    // Moves the graph 480 frames on first, so that a start counted from zero instead of the
    // graph's current frame would show.
    clock.advance(0.01);
    // An odd offset, so the start can't fall on the boundary of an even-sized block and has to be
    // placed inside one.
    const std::int64_t startFrame = graph.currentFrame() + 12345;
    player.playAtFrame(startFrame);
    EXPECT_EQ(player.timeControlStatus(), MediaPlayer::TimeControlStatus::waitingToPlay);
    clock.advance(0.5);

    EXPECT_EQ(player.timeControlStatus(), MediaPlayer::TimeControlStatus::playing);
    // The file's frame 0 is silent on both channels; frame 1 is the first that shows.
    const std::int64_t recordedStart = 12345 + 480;
    EXPECT_EQ(firstSound(), recordedStart + 1);
    EXPECT_EQ(frameIndexAt(left(recordedStart + 1)), 1);
    EXPECT_EQ(frameIndexAt(left(recordedStart + 1000)), 1000);
}

TEST_F(PlayerPlayback, startScheduledInThePastSkipsWhatShouldHaveSounded)
{
    MediaPlayer player;
    load(player, indexFile("index.wav", 1.0));
    clock.advance(0.1);
    // The start lies 1000 frames back, so playback joins where it would be by now: the first frame
    // heard, at recorded frame 4800, is file frame 1000.
    player.playAtFrame(graph.currentFrame() - 1000);
    clock.advance(0.1);
    EXPECT_EQ(frameIndexAt(left(4800)), 1000);
    EXPECT_EQ(frameIndexAt(left(4800 + 4799)), 1000 + 4799);
}

TEST_F(PlayerPlayback, seekPastTheEndLandsOnTheEnd)
{
    MediaPlayer player;
    load(player, indexFile("index.wav", 1.0));
    clock.runDue();
    std::optional<bool> finished;
    int ends = 0;
    QObject::connect(&player, &MediaPlayer::didPlayToEndTime, [&] { ++ends; });
    player.seek(5.0, [&](bool done) { finished = done; });
    clock.runDue();
    EXPECT_EQ(finished, std::optional<bool>(true));
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.0);
    // Playing from the end gives no sound but still reports the end, once.
    player.play();
    clock.advance(0.1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(firstSound(), -1);
}

TEST_F(PlayerPlayback, threePlayersOnOneAnchorStartTogether)
{
    MediaPlayer players[3];
    const double levels[3] = {0.125, 0.25, 0.5};
    for (int i = 0; i < 3; ++i) {
        load(players[i], constantFile(QStringLiteral("level%1.wav").arg(i), levels[i], 1.0));
    }
    // Different positions and preparation: one prerolled, one sought, one as loaded.
    players[0].preroll({});
    players[1].seek(0.5);
    // 0.0123 s is 590.4 frames, so the anchor is taken at a time that is not on a whole frame.
    clock.advance(0.0123);
    // Read once and shared. The 0.08 s lead leaves the players time to get ready before the anchor
    // comes.
    const std::int64_t anchor = graph.currentFrame() + graph.framesFor(0.08);
    for (MediaPlayer& player : players) {
        player.playAtFrame(anchor);
    }
    clock.advance(0.2);

    // The graph's frame count and the recording need not start together; their difference now
    // converts the anchor to a recorded frame.
    const std::int64_t recordedAnchor = anchor - (graph.currentFrame() - frames());
    EXPECT_EQ(firstSound(), recordedAnchor);
    // 0.125 + 0.25 + 0.5 = 0.875. Each subset of the levels has its own sum, so a player that is
    // missing or late changes the value.
    EXPECT_EQ(left(recordedAnchor), 0.875f) << "all three from the anchor's frame on";
    EXPECT_EQ(left(recordedAnchor + 2000), 0.875f);
}

} // namespace
} // namespace kestovane::test
