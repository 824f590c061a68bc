// The whole road in real time: the real engine plays a log on the null device, the program mix
// streams to a real Icecast, a listener decodes it and the mount's title follows the log; and a
// stream that survives twenty server crashes in a row.

#include "../platform/audio/FloatWavWriter.h"
#include "../playout/PlayoutTestItems.h"
#include "StreamingServiceFixture.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/ProgramOutput.h"

#include <QUrl>

#include <cmath>
#include <numbers>

namespace kestovane::test {
namespace {

constexpr int kEndToEndRate = 44100;

// What a listener joining now hears: `seconds` of the mount, decoded.
DecodedStream listen(const IcecastServer& icecast, BroadcastCodec codec, const QString& folder, double seconds = 1.0)
{
    return decodeStream(icecast.get(QStringLiteral("/live"), seconds),
        codec == BroadcastCodec::aac ? QStringLiteral("aac") : QStringLiteral("mp3"), folder);
}

class StreamingEndToEndTest : public IcecastStreamingTest {
protected:
    void SetUp() override
    {
        IcecastStreamingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        settings.setMainVolume(100);
        engine.programOutput().setAudioSettings(&settings);
        engineOutput.start();
        service.configure(&engine, &microphone, &settings);
    }

    PlayoutItem toneSong(const QString& title, const QString& artist, double frequency, int seconds)
    {
        const QString path = home.file(title + QStringLiteral(".wav"));
        EXPECT_TRUE(writeFloatWav(path, kEndToEndRate, generateFrames(std::int64_t(seconds) * kEndToEndRate, [=](std::int64_t n, int) {
            return float(0.5 * std::sin(2.0 * std::numbers::pi * frequency * double(n) / kEndToEndRate));
        })));
        PlayoutItem item = songRow(title, artist);
        item.url = QUrl::fromLocalFile(path);
        item.duration = QStringLiteral("0:%1").arg(seconds, 2, 10, QLatin1Char('0'));
        return item;
    }

    // Waits until the stream is live or has given up: how long connecting and the login may take
    // is the service's to decide, on its own clock (the test's, moved on with the time that
    // passes); the wait's own bound only guards against a hang.
    bool waitUntilLive()
    {
        waitUntil([&] { return !service.isConnecting(); }, 60.0);
        return service.isStreaming() && service.statusText() == liveStatus();
    }

    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json"))};
    AudioSettings settings{defaults};
    PlayoutEngine engine;
    NullAudioOutput engineOutput{engine.audioGraph()};
    MicrophoneService microphone;
};

TEST_F(StreamingEndToEndTest, TheLogGoesOnAirWithItsTitles)
{
    for (BroadcastCodec codec : {BroadcastCodec::aac, BroadcastCodec::mp3}) {
        // The log is on air before the stream: going live pushes the item that plays. The first
        // row outlasts any time the stream may take to go live on a busy machine (a row that ended
        // meanwhile put the second's tone into the first listen); Next hands over to the second.
        engine.setItems({toneSong(QStringLiteral("One"), QStringLiteral("Alpha"), 440.0, 40),
            toneSong(QStringLiteral("Two"), QStringLiteral("Beta"), 880.0, 30)});
        engine.play();
        BroadcastStreamConfig config = icecastProfile(icecast.port(), icecast.sourcePassword());
        config.codec = codec;
        service.startStreaming(config);
        ASSERT_TRUE(waitUntilLive()) << service.statusText().toStdString() << ": " << service.lastErrorMessage().value_or("").toStdString();

        ASSERT_TRUE(waitUntil([&] { return icecast.mountTitle("/live") == QStringLiteral("Alpha - One"); }, 10.0))
            << icecast.mountTitle("/live").value_or("<not listed>").toStdString();
        // The stream opens on the mix's cushion of half a second before the program is heard.
        waitUntil([] { return false; }, 1.0);
        const DecodedStream first = listen(icecast, codec, home.path());
        ASSERT_TRUE(first.ok) << first.error.toStdString();
        EXPECT_NEAR(first.toneFrequency(first.seconds() - 0.5, first.seconds()), 440.0, 10.0);

        engine.skipToNext();
        ASSERT_TRUE(waitUntil([&] { return icecast.mountTitle("/live") == QStringLiteral("Beta - Two"); }, 15.0))
            << "the title changes at the hand-over";
        waitUntil([] { return false; }, 1.0);
        const DecodedStream second = listen(icecast, codec, home.path());
        ASSERT_TRUE(second.ok) << second.error.toStdString();
        EXPECT_NEAR(second.toneFrequency(second.seconds() - 0.5, second.seconds()), 880.0, 10.0);

        engine.stop();
        service.stopStreaming();
        // The next codec's source logs in on the same mount: the server lets this one go first.
        ASSERT_TRUE(waitUntil([&] { return !icecast.mountTitle("/live"); }, 30.0)) << "the mount outlived its source";
    }
}

TEST_F(IcecastStreamingTest, TwentyServerCrashesInARowAreEachRejoined)
{
    ToneFeeder tone(service);
    BroadcastStreamConfig config = icecastProfile(icecast.port(), icecast.sourcePassword());
    config.autoReconnect = true;
    double failedAt = -1.0;
    QObject::connect(&service, &BroadcastService::statusTextChanged, &service, [&] {
        if (service.statusText() == BroadcastService::kReconnectingStatus) {
            failedAt = clock.monotonicSeconds();
        }
    });
    service.startStreaming(config);
    ASSERT_TRUE(waitForStatus(liveStatus()));

    int survived = 0;
    for (int restart = 0; restart < 20; ++restart) {
        failedAt = -1.0;
        icecast.kill();
        ASSERT_TRUE(waitUntil([&] { return failedAt >= 0.0; })) << restart << ": " << service.statusText().toStdString();
        ASSERT_TRUE(icecast.start()) << icecast.failure().toStdString();
        clock.advance(failedAt + 2.9 - clock.monotonicSeconds());
        processEvents();
        EXPECT_FALSE(service.isConnecting()) << restart << ": not before 3 s";
        clock.advance(failedAt + 3.0 + 1e-6 - clock.monotonicSeconds()); // a microsecond against rounding
        EXPECT_TRUE(service.isConnecting()) << restart << ": 3 s after the failure; " << service.statusText().toStdString() << " / " << service.lastErrorMessage().value_or("").toStdString();
        ASSERT_TRUE(waitForStatus(liveStatus(), 20.0)) << restart << ": " << service.statusText().toStdString() << " / " << service.lastErrorMessage().value_or("").toStdString();
        const DecodedStream heard = listen(icecast, BroadcastCodec::aac, home.path(), 0.7);
        EXPECT_TRUE(heard.ok) << restart << ": " << heard.error.toStdString();
        survived += heard.ok ? 1 : 0;
    }
    EXPECT_EQ(survived, 20);
}

} // namespace
} // namespace kestovane::test
