// The sound server's devices as the pickers see them, against a private pulseaudio daemon.

#include "PulseDaemonFixture.h"

#include "platform/audio/AudioDevices.h"
#include "platform/foundation/SerialQueue.h"

#include <memory>

namespace kestovane::test {
namespace {

// Runs an AudioDevices against the private daemon and counts its change signals. Tests set the
// count back to 0 before they alter the server, so that changes from an earlier step do not
// satisfy a later check.
class DevicesOnServer : public PulseDaemonTest {
protected:
    void SetUp() override
    {
        PulseDaemonTest::SetUp();
        // A skip in the base class returns from its SetUp() only, so it has to be asked about here
        // before the daemon is used.
        if (IsSkipped()) {
            return;
        }
        AudioDevices::Options options;
        options.serverAddress = daemon.address();
        devices = std::make_unique<AudioDevices>(options);
        // Connected without a context object, the lambda runs on whichever thread emits the
        // signal, which is what makes the isMainThread() check meaningful.
        QObject::connect(devices.get(), &AudioDevices::devicesChanged, [this] {
            ++changes;
            reportedOnMainThread = reportedOnMainThread && isMainThread();
        });
        // The connection is made in the background, and the tests' first checks read the device
        // lists without waiting.
        ASSERT_TRUE(waitUntil([this] { return devices->serverStatus() == AudioDevices::ServerStatus::connected; }));
    }
    static QStringList idsOf(const QList<AudioDeviceInfo>& list)
    {
        QStringList ids;
        for (const AudioDeviceInfo& device : list) {
            ids << device.uniqueId;
        }
        return ids;
    }

    std::unique_ptr<AudioDevices> devices;
    int changes = 0;
    // Once false it stays false, so one check at the end of a test covers the signals of the whole
    // test.
    bool reportedOnMainThread = true;
};

TEST_F(DevicesOnServer, sinkLoadedDuringTheTestAppearsAndGoesWithAChangeEachTime)
{
    EXPECT_EQ(idsOf(devices->outputDevices()), QStringList{QStringLiteral("main_sink")});
    EXPECT_EQ(devices->defaultOutputId(), QStringLiteral("main_sink"));
    EXPECT_TRUE(devices->statusText().startsWith(QStringLiteral("Connected to pulseaudio"))) << devices->statusText().toStdString();

    changes = 0;
    const int module = daemon.loadNullSink({QStringLiteral("studio"), QStringLiteral("Studio Desk")});
    // The server's news arrives some time after the command, so each change is waited for before
    // the device list is checked.
    ASSERT_TRUE(waitUntil([this] { return devices->outputDevice(QStringLiteral("studio")).has_value(); }));
    // At least one: a single change on the server may be reported in several steps.
    EXPECT_GE(changes, 1);
    const AudioDeviceInfo studio = *devices->outputDevice(QStringLiteral("studio"));
    EXPECT_EQ(studio.name, QStringLiteral("Studio Desk"));
    EXPECT_FALSE(studio.isInput);
    // channels(true) counts inputs and channels(false) outputs, so a stereo sink has 2 and 0.
    EXPECT_EQ(studio.channels(false), 2);
    EXPECT_EQ(studio.channels(true), 0);
    // PulseAudio gives a sink a monitor source named after it, which would otherwise turn up among
    // the inputs.
    EXPECT_FALSE(devices->inputDevice(QStringLiteral("studio.monitor")).has_value()) << "a monitor is no microphone";

    changes = 0;
    daemon.pactl({QStringLiteral("set-default-sink"), QStringLiteral("studio")});
    ASSERT_TRUE(waitUntil([this] { return devices->defaultOutputId() == QStringLiteral("studio"); }));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(devices->defaultOutputDevice()->name, QStringLiteral("Studio Desk"));

    changes = 0;
    // The sink removed is also the default at this point, so the default has to fall back to
    // main_sink, the one sink left.
    daemon.unloadModule(module);
    ASSERT_TRUE(waitUntil([this] { return !devices->outputDevice(QStringLiteral("studio")).has_value(); }));
    EXPECT_GE(changes, 1);
    EXPECT_EQ(devices->defaultOutputId(), QStringLiteral("main_sink"));
    EXPECT_TRUE(reportedOnMainThread);
}

TEST_F(DevicesOnServer, sourcesAreInputsAndSinksOutputs)
{
    daemon.loadNullSource(QStringLiteral("booth"), QStringLiteral("Booth Mic"));
    ASSERT_TRUE(waitUntil([this] { return devices->inputDevice(QStringLiteral("booth")).has_value(); }));
    const AudioDeviceInfo booth = *devices->inputDevice(QStringLiteral("booth"));
    EXPECT_EQ(booth.name, QStringLiteral("Booth Mic"));
    EXPECT_TRUE(booth.isInput);
    EXPECT_GT(booth.channels(true), 0);
    EXPECT_EQ(booth.channels(false), 0);
    // Comparing whole lists also shows that main_sink's monitor is not offered as an input.
    EXPECT_EQ(idsOf(devices->inputDevices()), QStringList{QStringLiteral("booth")});
    EXPECT_EQ(idsOf(devices->outputDevices()), QStringList{QStringLiteral("main_sink")});
}

} // namespace
} // namespace kestovane::test
