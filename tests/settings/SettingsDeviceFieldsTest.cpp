// Opening the settings window must not pin the sound to the device that happens to be the
// default: empty device fields mean "System Default" and stay empty.

#include "PulseDaemonFixture.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSettings.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/views/SettingsView.h"

#include <QMap>

namespace kestovane::test {
namespace {

// The keys both loops below walk. They are read before the window is made and again after it has
// closed twice, so a device key left out of this list goes unchecked.
const QStringList kDeviceKeys{"previewDeviceUID", "mainDeviceUID", "inputEngineDeviceUID", "inputDeviceID",
    "secondInputEngineDeviceUID", "inputEngineMonitorDeviceUID"};

class SettingsDeviceFieldsTest : public PulseDaemonTest {};

TEST_F(SettingsDeviceFieldsTest, ShowingTheWindowStoresNoDeviceAndKeepsAStoredOneThatIsGone)
{
    UserDefaults& defaults = UserDefaults::standard();
    AudioSettings settings(defaults, &clock);
    AudioDevices::Options options;
    options.serverAddress = daemon.address();
    AudioEngine engine(options);
    // Until the engine lists an output there is no device the window could store by mistake, and
    // the empty-field checks would pass without proving anything.
    ASSERT_TRUE(waitUntil([&] { return !engine.outputDevices().isEmpty(); })) << "the daemon's null sink is listed";

    QMap<QString, QVariant> before;
    for (const QString& key : kDeviceKeys) {
        before.insert(key, defaults.object(key));
    }
    SettingsView view(defaults, &settings, {}, {});
    // The second round opens the same view again after disappear(), so a write that happens at
    // reopening is caught too.
    for (int round = 0; round < 2; ++round) {
        view.show();
        view.model().appear();
        view.hide();
        view.model().disappear();
    }
    for (const QString& key : kDeviceKeys) {
        EXPECT_EQ(defaults.object(key), before.value(key)) << key.toStdString();
        // Equality with the earlier value would also hold if a device had been stored from the
        // start, so emptiness is checked on its own.
        EXPECT_TRUE(defaults.object(key).toString().isEmpty()) << key.toStdString();
    }
    EXPECT_TRUE(settings.mainDeviceUID().isEmpty());

    // This identifier belongs to no device the test set up. Showing the window again must neither
    // clear it nor swap it for a listed one.
    settings.setMainDeviceUID("usb_headset_unplugged");
    view.show();
    view.model().appear();
    EXPECT_EQ(defaults.exactString("mainDeviceUID"), "usb_headset_unplugged");
}

} // namespace
} // namespace kestovane::test
