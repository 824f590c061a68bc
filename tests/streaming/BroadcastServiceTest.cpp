#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/PlayoutEngine.h"
#include "streaming/BroadcastService.h"

namespace kestovane::test {
namespace {

// A streaming service whose connection and monitor the test sets.
class ScriptedBroadcastService : public BroadcastService {
public:
    using BroadcastService::setIsStreaming;
    using BroadcastService::setOnAirMonitorPlaying;
};

class BroadcastServiceTest : public KestovaneTest {
protected:
    BroadcastServiceTest()
    {
        engine.observeOutputSettings(&settings);
        broadcast.configure(&engine, nullptr, &settings);
    }

    float heardVolume() const { return engine.programOutputVolume(); }

    AudioSettings settings{UserDefaults::standard()};
    PlayoutEngine engine;
    ScriptedBroadcastService broadcast;
};

TEST_F(BroadcastServiceTest, TheLocalProgramIsSilencedOnlyWhileTheOnAirMonitorPlays)
{
    settings.setOnAirMonitorEnabled(true);
    broadcast.setOnAirMonitorPlaying(true);
    EXPECT_FALSE(broadcast.isOnAirMonitorPlaying()) << "no stream, nothing to monitor";
    EXPECT_EQ(heardVolume(), 1.0f);

    broadcast.setIsStreaming(true);
    broadcast.setOnAirMonitorPlaying(true);
    EXPECT_TRUE(broadcast.isOnAirMonitorPlaying());
    EXPECT_EQ(heardVolume(), 0.0f) << "the monitor plays the program in place of the local output";

    broadcast.setIsStreaming(false);
    EXPECT_FALSE(broadcast.isOnAirMonitorPlaying());
    EXPECT_EQ(heardVolume(), 1.0f) << "losing the stream gives the local output back at once";
}

TEST_F(BroadcastServiceTest, LosingTheStreamEndsAConfidenceSolo)
{
    broadcast.setIsStreaming(true);
    settings.setConfidenceSolo(true);
    ASSERT_TRUE(settings.mainMuted());

    broadcast.setIsStreaming(false);
    EXPECT_FALSE(settings.confidenceSoloOn());
    EXPECT_FALSE(settings.mainMuted());
    EXPECT_EQ(heardVolume(), 1.0f);
}

} // namespace
} // namespace kestovane::test
