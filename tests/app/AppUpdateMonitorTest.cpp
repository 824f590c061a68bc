/*
 * Checks when the update monitor asks its updater for update information, and what the updater's
 * callbacks leave behind. A counting updater takes the place of the application's own, and the
 * manual clock moves the time between probes, so the half-hour limit is tested without waiting.
 */
#include "TestHome.h"

#include "app/AppUpdateMonitor.h"

namespace kestovane::test {
namespace {

class CountingUpdater : public AppUpdater {
public:
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdateInformation() override { ++checks; }
    bool canCheck = true;
    int checks = 0;
};

using AppUpdateMonitorTest = KestovaneTest;

TEST_F(AppUpdateMonitorTest, ProbesAtMostOnceEveryHalfHour)
{
    AppUpdateMonitor monitor;
    monitor.probeForUpdates(false);
    EXPECT_FALSE(monitor.isChecking()) << "the application's own updater never checks";

    CountingUpdater updater;
    // Tried before any successful probe: a date stored here would hold back the probe that follows
    // at the same clock time.
    updater.canCheck = false;
    monitor.setUpdater(&updater);
    monitor.probeForUpdates(false);
    EXPECT_FALSE(monitor.lastProbeDate().isValid()) << "an updater that cannot check leaves the date alone";

    updater.canCheck = true;
    monitor.probeForUpdates(false);
    EXPECT_EQ(updater.checks, 1);
    EXPECT_TRUE(monitor.isChecking());
    clock.advance(600);
    monitor.probeForUpdates(false);
    EXPECT_EQ(updater.checks, 1);
    // 600 s and 1201 s add up to 1801 s since the first probe, just past the half hour.
    clock.advance(1201);
    monitor.probeForUpdates(false);
    EXPECT_EQ(updater.checks, 2);
}

TEST_F(AppUpdateMonitorTest, CallbacksPublishTheUpdateAndArmTheQuitBypass)
{
    AppUpdateMonitor monitor;
    monitor.didFindValidUpdate(QStringLiteral("2.1"), QStringLiteral("215"));
    ASSERT_TRUE(monitor.availableUpdate().has_value());
    EXPECT_EQ(monitor.availableUpdate()->versionLabel(), QStringLiteral("2.1 (215)"));
    EXPECT_EQ((AppUpdateInfo{QStringLiteral("2.1"), QStringLiteral("2.1")}.versionLabel()), QStringLiteral("2.1"));
    monitor.didNotFindUpdate();
    EXPECT_FALSE(monitor.availableUpdate().has_value());

    // The flag outlives the monitor, so it is cleared before the call to prove who set it, and
    // afterwards for later tests.
    skipQuitConfirmationOnce = false;
    monitor.willRelaunchApplication();
    EXPECT_TRUE(skipQuitConfirmationOnce);
    skipQuitConfirmationOnce = false;
}

} // namespace
} // namespace kestovane::test
