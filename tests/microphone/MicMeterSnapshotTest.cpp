/*
 * Publishes meter readings by hand and moves a test clock to check when a refresh takes them up
 * and how far a reading moves the level shown.
 */
#include "TestHome.h"

#include "microphone/MicMeterSnapshot.h"
#include "microphone/MicrophoneService.h"

namespace kestovane::test {
namespace {

using MicMeterSnapshotTest = KestovaneTest;

// The service with its meter publications in the test's hands.
class MeteredMicrophoneService : public MicrophoneService {
public:
    using MicrophoneService::publishMeters;
};

TEST_F(MicMeterSnapshotTest, StartsSilentAndRefreshesAtItsPace)
{
    MeteredMicrophoneService service;
    MicMeterSnapshotRefresh refresh(service);
    refresh.start();
    EXPECT_EQ(refresh.snapshot(), MicMeterSnapshot{});
    EXPECT_EQ(refresh.snapshot().rmsDBFS, -80);
    EXPECT_FALSE(refresh.snapshot().isSignalActive);

    service.publishMeters(true, false, false, -20, -6);
    // The snapshot turns over between 0.11 s and 0.12 s after the start.
    clock.advance(0.11);
    EXPECT_EQ(refresh.snapshot().rmsDBFS, -80);
    clock.advance(0.01);
    // The level is smoothed: 0.28 × −20 + 0.72 × −80 = −63.2 dB. The peak jumps straight to −6,
    // which is (60 − 6) / 60 = 0.9 of the meter.
    EXPECT_DOUBLE_EQ(refresh.snapshot().rmsDBFS, 0.28 * -20 + 0.72 * -80);
    EXPECT_EQ(refresh.snapshot().peakDBFS, -6);
    EXPECT_DOUBLE_EQ(refresh.snapshot().peakMeterLevel, 54.0 / 60);
    EXPECT_TRUE(refresh.snapshot().isSignalActive);
    EXPECT_EQ(MicMeterSnapshot::of(service), refresh.snapshot()) << "unchanged readings give an equal snapshot";
    MicMeterSnapshot louder = refresh.snapshot();
    louder.isClipDetected = true;
    EXPECT_NE(louder, refresh.snapshot());
}

} // namespace
} // namespace kestovane::test
