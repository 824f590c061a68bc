// The settings window's Broadcasting page over the stored profiles: each show loads them.

#include "../AppFixture.h"
#include "Screenshot.h"

#include "app/views/SettingsWindow.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/views/BroadcastingPage.h"
#include "settings/views/SettingsView.h"

#include <QComboBox>

namespace kestovane::test {
namespace {

// Shows the window, changes the stored data behind it while it is hidden, then shows it again and
// reads the same page. The first show must leave a decodable list of server profiles in the user
// defaults and a default entry in the picker. The second must replace a selected id that was
// written past the profile store.
class SettingsWindowBroadcast : public AppTest {};

TEST_F(SettingsWindowBroadcast, EachShowLoadsTheProfilesThatThePageShows)
{
    auto app = makeApp();
    SettingsWindow settings(*app);
    settings.setScreenArea([](const QWidget&) { return QRect(); });
    settings.resize(980, 720);
    settings.show();
    settings.settingsView().model().selectSection(SettingsSection::broadcasting);
    auto* page = qobject_cast<BroadcastingPage*>(settings.settingsView().pageFor(SettingsSection::broadcasting));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->serverPicker()->currentText(), "Default Server");
    // A missing key is turned into an empty string, so the check is on what the decoder makes of
    // the stored text and not on the key alone.
    EXPECT_TRUE(BroadcastServerConfig::decodeList(
        UserDefaults::standard().stringForKey(BroadcastProfileStore::kConfigsKey).value_or(QString())).has_value());

    settings.broadcastProfiles().addBroadcastServer();
    settings.hide();
    // The id goes straight into the defaults, not through the store, and names none of the
    // profiles made here.
    UserDefaults::standard().setString(BroadcastProfileStore::kSelectedIdKey, QStringLiteral("stray"));
    settings.show();
    // The page was fetched before the hide, so the second show has to refresh this existing picker
    // in place.
    EXPECT_EQ(page->serverPicker()->currentText(), "Default Server") << "the show put the selection right";
    saveScreenshot(settings, QStringLiteral("settings-window-broadcasting"));
}

} // namespace
} // namespace kestovane::test
