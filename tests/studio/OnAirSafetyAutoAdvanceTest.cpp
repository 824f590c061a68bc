/*
 * Plays generated tones and silent files through the real engine and program mix on a test clock,
 * and checks when dead air moves the log on by itself. Two tests bind the centre to the service
 * before playing, so the levels travel from engine to mix to watch; the third leaves it unbound
 * and sends zero levels by hand. In each, the engine's current index is the evidence that an
 * advance took place.
 */
#include "../playout/PlayoutTestItems.h"
#include "../streaming/ProgramMixFixture.h"

#include "playout/engine/ProgramOutput.h"
#include "streaming/BroadcastPCMQueue.h"
#include "studio/OnAirSafetyCenter.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace kestovane::test {
namespace {

// The centre on a real engine and the real program mix, both rendering offline on the test's
// clocks, with no view at all: the centre itself advances the log on dead air.
class OnAirSafetyAutoAdvanceTest : public ProgramMixFixture {
protected:
    OnAirSafetyAutoAdvanceTest()
    {
        settings.setMainVolume(100);
        engine.programOutput().setAudioSettings(&settings);
        configure();
        center->setPlayoutEngine(&engine);
        // Auto-advance is off unless a preference says otherwise, and with it off dead air leaves
        // the log where it is.
        center->setAutoAdvanceEnabled(true);
    }

    // The seconds become two digits of duration text, so 3 gives "0:03" and 14 gives "0:14";
    // values of 60 or more would not make a proper time. The title also names the tone file, so
    // rows within one test need different titles.
    PlayoutItem song(const QString& title, double amplitude, int seconds)
    {
        PlayoutItem item = songRow(title);
        item.url = QUrl::fromLocalFile(toneFile(title + QStringLiteral(".wav"), 440.0, amplitude, seconds));
        item.duration = QStringLiteral("0:%1").arg(seconds, 2, 10, QLatin1Char('0'));
        return item;
    }

    // Plays on a step at a time, letting each step's levels land on the main thread.
    void play(double seconds)
    {
        // Rounding to the nearest step keeps a quotient a hair below a whole number from losing a
        // step.
        const int steps = int(std::lround(seconds / kStepSeconds));
        for (int step = 0; step < steps; ++step) {
            run(kStepSeconds);
            QCoreApplication::processEvents();
        }
    }

    // Silent blocks straight into the watch, `seconds` apart.
    void silence(double from, double to, double every = 0.5)
    {
        // The tolerance keeps the block at `to` when repeated addition lands just above it:
        // silence(0, 12) sends 25 blocks, at 0, 0.5 and so on up to 12. Times are absolute on the
        // monotonic clock, so `from` must not lie behind it.
        for (double t = from; t <= to + 1e-9; t += every) {
            clock.advance(t - clock.monotonicSeconds());
            center->handleProgramLevel(0.0f);
        }
    }

    std::shared_ptr<OnAirSafetyCenter> center = std::make_shared<OnAirSafetyCenter>(defaults, clock);
};

TEST_F(OnAirSafetyAutoAdvanceTest, ASilentItemInTheRealMixIsSkippedOnceAtTheThreshold)
{
    // The silent row lasts 14 s, longer than the default threshold of 10 s. Left alone it would
    // end 17 s after the start, so a change near 13 s can only be the skip.
    engine.setItems({song(QStringLiteral("Tone"), 0.5, 3), song(QStringLiteral("Silent"), 0.0, 14),
        song(QStringLiteral("After"), 0.5, 20)});
    center->bind(service);
    engine.play();

    double thirdStartedAt = -1;
    int skips = 0;
    QObject::connect(&engine, &PlayoutEngine::currentIndexChanged, &engine, [&] {
        if (engine.currentIndex() == 2 && thirdStartedAt < 0) {
            thirdStartedAt = clock.monotonicSeconds();
        }
    });
    // The signal also fires when dead air clears, so only changes to true are counted.
    QObject::connect(center.get(), &OnAirSafetyCenter::isDeadAirDetectedChanged, center.get(), [&] {
        skips += center->isDeadAirDetected() ? 1 : 0;
    });
    play(20);

    EXPECT_EQ(engine.currentIndex(), 2);
    // The watch hears the mix, which plays the program its cushion later.
    const double mixLatency = double(BroadcastPCMQueue::FillSettings::deck().minimumBufferedFrames) / BroadcastService::kMixSampleRate;
    // 3 s of tone, then 10 s of silence, shifted by the mix cushion; the half second allows for
    // step and block size.
    EXPECT_NEAR(thirdStartedAt, 3.0 + 10.0 + mixLatency, 0.5);
    EXPECT_EQ(skips, 1);
    EXPECT_FALSE(center->isDeadAirDetected());
    EXPECT_FALSE(center->isProgramFeedStale());
}

TEST_F(OnAirSafetyAutoAdvanceTest, AnIdleStudioIsCalmAndADeadFirstItemIsSkippedAfterTheThreshold)
{
    engine.setItems({song(QStringLiteral("Silent"), 0.0, 14), song(QStringLiteral("After"), 0.5, 20)});
    center->setSilenceThresholdSeconds(5);
    center->bind(service);
    play(20);
    EXPECT_FALSE(center->isDeadAirDetected()) << "an idle studio off air raises no alarm";
    EXPECT_EQ(center->deadAirSeconds(), 0.0);

    double secondStartedAt = -1;
    QObject::connect(&engine, &PlayoutEngine::currentIndexChanged, &engine, [&] {
        if (engine.currentIndex() == 1 && secondStartedAt < 0) {
            secondStartedAt = clock.monotonicSeconds();
        }
    });
    // Taken after the 20 idle seconds. Had they counted as silence, the 5 s threshold would
    // already be passed and the skip would come at once.
    const double playedAt = clock.monotonicSeconds();
    engine.play();
    // Eight seconds end before the 14 s silent row could finish by itself.
    play(8);
    EXPECT_NEAR(secondStartedAt - playedAt, 5.0, 0.5) << "counted from the moment it went on air";
    EXPECT_EQ(engine.currentIndex(), 1);
}

TEST_F(OnAirSafetyAutoAdvanceTest, DeadAirAdvancesOncePerSilenceOnlyWhilePlaying)
{
    // These rows are loud, but the unbound centre never hears them; the zeros from silence() are
    // its only input.
    engine.setItems({song(QStringLiteral("A"), 0.5, 40), song(QStringLiteral("B"), 0.5, 40), song(QStringLiteral("C"), 0.5, 40)});

    // Stopped and off air: silence is no dead air.
    silence(0, 12);
    EXPECT_FALSE(center->isDeadAirDetected());
    EXPECT_EQ(center->deadAirSeconds(), 0.0);
    EXPECT_EQ(engine.currentIndex(), std::nullopt);

    engine.play();
    clock.runDue();
    const double start = clock.monotonicSeconds();
    center->setSilenceThresholdSeconds(5);
    silence(start, start + 7);
    EXPECT_EQ(engine.currentIndex(), 1) << "one advance however long the silence lasts";
    center->setSilenceThresholdSeconds(15);
    // Still the same unbroken silence: blocks up to 14.5 s stay below the raised threshold, so the
    // index must hold at 1.
    silence(start + 7.5, start + 14.5);
    EXPECT_EQ(engine.currentIndex(), 1);
    silence(start + 15, start + 20);
    EXPECT_EQ(engine.currentIndex(), 2) << "dead air again at the raised threshold";

    // Switching auto-advance off leaves dead air to the operator.
    center->handleProgramLevel(0.5f);
    center->setAutoAdvanceEnabled(false);
    // The loud block just before ended the earlier silence, and 20 s is long enough to pass the 15
    // s threshold still in force.
    silence(clock.monotonicSeconds(), clock.monotonicSeconds() + 20);
    EXPECT_EQ(engine.currentIndex(), 2);
}

} // namespace
} // namespace kestovane::test
