// The Audio page's test tone: the file it writes, where it writes it, and how a press reaches the
// cue player (offline, on the test's clock).

#include "RecordedAudio.h"
#include "TestHome.h"

#include "audio/AudioPreviewer.h"
#include "platform/audio/AudioDecoder.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/AppPaths.h"
#include "settings/AudioRoutingPresenter.h"
#include "settings/TestTone.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kestovane::test {
namespace {

// The member order matters: the presenter takes the settings and the raw previewer pointer, so
// both are built before it and destroyed after it. The previewer plays into an offline output that
// runs on the base fixture's clock, so a tone sounds as that clock is moved and what was heard can
// be read back as samples.
class TestToneTest : public KestovaneTest {
protected:
    // This runs as a member initialiser, and the lambda keeps this for later. It touches nothing
    // but clock, a base-class member that already exists by then.
    std::unique_ptr<AudioPreviewer> recordingPreviewer()
    {
        AudioPreviewer::Options options;
        options.makeOutput = [this](AudioGraph& graph) {
            auto output = std::make_unique<OfflineAudioOutput>(graph, clock);
            output->setRecording(true);
            return output;
        };
        return std::make_unique<AudioPreviewer>(options);
    }
    // The clock moves first and the events run second, so that whatever the time step has posted
    // is handled before the caller checks anything.
    void advance(double seconds)
    {
        clock.advance(seconds);
        processEvents();
    }
    // The cast holds because makeOutput above builds nothing but an OfflineAudioOutput.
    OfflineAudioOutput& output() { return *static_cast<OfflineAudioOutput*>(previewer->output()); }

    AudioSettings settings{UserDefaults::standard(), &clock};
    std::unique_ptr<AudioPreviewer> previewer = recordingPreviewer();
    AudioRoutingPresenter presenter{settings, previewer.get(), nullptr, {}};
};

// Sign changes from negative to positive: one per period of a sine.
int upwardCrossings(const std::vector<float>& stereo)
{
    int crossings = 0;
    // Samples are interleaved, so a step of two compares one channel with itself a frame earlier.
    // The first frame has no predecessor: a sine that starts at zero gives one crossing fewer than
    // its periods, 219 for 220, which the tolerance of 1 allows.
    for (std::size_t i = 2; i < stereo.size(); i += 2) {
        crossings += stereo[i - 2] < 0 && stereo[i] >= 0 ? 1 : 0;
    }
    return crossings;
}

TEST_F(TestToneTest, FileIsHalfASecondOf440HzAtAQuarterOfFullScale)
{
    presenter.playTestTone();
    const QString path = TestTone::filePath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(AppPaths::temporary()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(path).fileName(), "kv_test_tone.wav");

    const AudioDecodeResult decoded = AudioDecoder::decodeFile(path);
    ASSERT_EQ(decoded.status, AudioDecodeStatus::ok) << decoded.message.toStdString();
    EXPECT_EQ(decoded.info.sourceChannels, 1);
    EXPECT_EQ(decoded.sampleRate, 44100);
    EXPECT_EQ(decoded.frameCount(), 22050);
    // The comparator ranks by magnitude but max_element returns the signed sample, hence the outer
    // abs for a trough.
    const float peak = std::abs(*std::max_element(decoded.samples.begin(), decoded.samples.end(),
        [](float a, float b) { return std::abs(a) < std::abs(b); }));
    EXPECT_NEAR(peak, 0.25f, 1e-4f);
    EXPECT_EQ(decoded.samples[0], 0.0f) << "no fade-in: the sine starts at its first sample";
    EXPECT_NEAR(upwardCrossings(decoded.samples), 220, 1) << "440 Hz over half a second";
}

TEST_F(TestToneTest, PressesWhileTheToneSoundsGiveOneToneAndEachPressWritesTheFile)
{
    presenter.playTestTone();
    const QUrl tone = QUrl::fromLocalFile(TestTone::filePath());
    EXPECT_EQ(previewer->currentlyPlayingURL(), tone);
    advance(0.15);
    // With the file gone while its tone still sounds, its presence after the next press can come
    // from that press alone.
    QFile::remove(TestTone::filePath());
    presenter.playTestTone();
    EXPECT_TRUE(QFileInfo::exists(TestTone::filePath())) << "every press writes the file again";
    advance(0.15);
    presenter.playTestTone();
    // Two steps of 0.15 s put an unbroken tone at 0.30 s. A restart would show 0.15 s from the
    // second press, or 0 from the third.
    EXPECT_GT(previewer->currentPlaybackTime(), 0.25) << "a press while the tone sounds does not restart it";
    advance(1.0);

    // Restarts at 0.15 s and 0.30 s would have sounded for 0.8 s in all, far outside the
    // tolerance.
    const double heard = double(RecordedAudio::soundingFrames(output().recorded())) / previewer->graph().sampleRate();
    EXPECT_NEAR(heard, 0.5, 0.03) << "one half-second tone, not three starts";
    EXPECT_FALSE(previewer->isPlaying());
}

TEST_F(TestToneTest, ALinkAtTheSharedNameIsNeverWrittenThrough)
{
    const QString victim = home.file(QStringLiteral("precious.txt"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const QString sharedName = QDir(QDir::tempPath()).filePath(QStringLiteral("kv_test_tone.wav"));
    ASSERT_TRUE(QFile::link(victim, sharedName));

    presenter.playTestTone();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
    EXPECT_NE(QFileInfo(TestTone::filePath()).absoluteFilePath(), QFileInfo(sharedName).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(TestTone::filePath()).isSymLink());
    // This removes the link and not its target. A link left behind would make the QFile::link
    // above fail on the next run.
    QFile::remove(sharedName);
}

TEST_F(TestToneTest, AFailedWriteIsPrintedAndPlaysNothing)
{
    // A folder where the file should go cannot be replaced by it.
    ASSERT_TRUE(QDir().mkpath(TestTone::filePath() + QStringLiteral("/blocked")));
    testing::internal::CaptureStdout();
    presenter.playTestTone();
    const std::string printed = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match at the start alone, so this is a test for the
    // prefix.
    EXPECT_EQ(printed.rfind("Failed to play test tone: ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_TRUE(previewer->currentlyPlayingURL().isEmpty());
    QDir(TestTone::filePath()).removeRecursively();
}

} // namespace
} // namespace kestovane::test
