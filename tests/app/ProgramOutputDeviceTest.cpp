// The application's program output on a real sound-server device: a private pulseaudio daemon
// with two null sinks, whose monitors record what the log played there.

#include "../platform/audio/FloatWavWriter.h"
#include "AppFixture.h"
#include "MonitorListener.h"
#include "PulseDaemonFixture.h"

#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "playout/PlayoutItem.h"

#include <atomic>
#include <cmath>

namespace kestovane::test {
namespace {

// The tone file is written at this rate, and the listening thresholds are fractions of it: a
// quarter of it is 12000 frames.
constexpr int kOutputDeviceRate = 48000;

// The fixture supplies the daemon and its sinks, and each monitor counts the sound that reaches
// one sink. The test therefore judges the output by what was played, not only by what the output
// object reports.
class ProgramOutputDeviceTest : public PulseDaemonTest {
protected:
    // The test expects main_sink to be the device in use at the start and moves the sound to
    // studio_sink by that name, so a rename here must be repeated there.
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("main_sink"), QStringLiteral("Main Output")}, {QStringLiteral("studio_sink"), QStringLiteral("Studio Output")}};
    }

    // The lambda captures this and reads the daemon's address when the factory calls it, so the
    // fixture has to outlive that call.
    std::unique_ptr<KestovaneApp> makeApp()
    {
        return std::make_unique<KestovaneApp>(std::make_unique<RecordingServiceFactory>(clock, made, [this](AudioGraph& graph) {
            DeviceAudioOutput::Options options;
            options.serverAddress = daemon.address();
            options.streamName = QStringLiteral("Program");
            return std::make_unique<DeviceAudioOutput>(graph, QString(), options);
        }));
    }

    // Six seconds give 6 * 48000 = 288000 frames of a 440 Hz sine at half scale. The duration text
    // is fixed at 0:06 and does not follow the argument, and a second call writes to the same
    // tone.wav.
    PlayoutItem toneRow(double seconds)
    {
        const QString path = home.file(QStringLiteral("tone.wav"));
        EXPECT_TRUE(writeFloatWav(path, kOutputDeviceRate, generateFrames(std::int64_t(seconds * kOutputDeviceRate), [](std::int64_t n, int) {
            return float(0.5 * std::sin(2 * M_PI * 440.0 * double(n) / kOutputDeviceRate));
        })));
        PlayoutItem row;
        row.url = QUrl::fromLocalFile(path);
        row.title = QStringLiteral("Tone");
        row.duration = QStringLiteral("0:06");
        return row;
    }

    ScriptedAlerts alerts;
    QStringList made;
};

TEST_F(ProgramOutputDeviceTest, TheLogIsHeardOnTheDefaultDeviceAndFollowsTheChosenOne)
{
    // Both monitors must be running before anything plays, as the checks rest on the frames they
    // have counted.
    MonitorListener mainMonitor(daemon.address(), QStringLiteral("main_sink"));
    MonitorListener studioMonitor(daemon.address(), QStringLiteral("studio_sink"));
    ASSERT_TRUE(mainMonitor.started() && studioMonitor.started());

    auto app = makeApp();
    app->wireServices();
    auto* output = dynamic_cast<DeviceAudioOutput*>(app->programOutput());
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->options().streamName, QStringLiteral("Program"));
    // The device is polled for, and playback waits until it is in use.
    ASSERT_TRUE(waitUntil([&] { return output->activeDevice() == QStringLiteral("main_sink"); }));

    PlayoutEngine& engine = app->playoutEngine();
    engine.appendItems({toneRow(6)});
    engine.play();
    ASSERT_TRUE(waitUntil([&] { return mainMonitor.soundFrames() >= kOutputDeviceRate / 4; })) << "the default device heard nothing";

    app->audioSettings().setMainDeviceUID(QStringLiteral("studio_sink"));
    ASSERT_TRUE(waitUntil([&] { return studioMonitor.soundFrames() >= kOutputDeviceRate / 4; })) << "the chosen device heard nothing";
    EXPECT_EQ(output->activeDevice(), QStringLiteral("studio_sink"));
    EXPECT_TRUE(engine.isPlaying()) << "moving the output does not stop the log";
    // This baseline is taken once the studio monitor has heard sound. The next wait is for a
    // studio total of 48000 frames, not 48000 more, and meanwhile the main monitor may gain fewer
    // than 12000, which leaves room for a short tail.
    const std::int64_t mainAfterMove = mainMonitor.soundFrames();
    ASSERT_TRUE(waitUntil([&] { return studioMonitor.soundFrames() >= kOutputDeviceRate; }));
    EXPECT_LT(mainMonitor.soundFrames() - mainAfterMove, kOutputDeviceRate / 4) << "the default device fell silent";
    engine.stop();
}

} // namespace
} // namespace kestovane::test
