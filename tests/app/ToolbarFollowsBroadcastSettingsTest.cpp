// The toolbar reads what the broadcasting settings write, and follows their changes at once.

#include "TestHome.h"
#include "ToolbarFakes.h"

#include "app/QuickBroadcastControls.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/BroadcastProfileStore.h"

namespace kestovane::test {
namespace {

class ToolbarFollowsBroadcastSettingsTest : public KestovaneTest {
protected:
    QStringList toolbarNames() const
    {
        QStringList names;
        for (const BroadcastServerConfig& profile : controls.configs()) {
            names << profile.displayName();
        }
        return names;
    }

    // The store and the toolbar controls share nothing but these defaults, so a change can reach
    // the toolbar only through them. Members are built in the order declared, so the defaults and
    // the service must stay above the objects that take them.
    UserDefaults& defaults = UserDefaults::standard();
    FakeBroadcastService service;
    BroadcastProfileStore settings{defaults, clock, nullptr};
    QuickBroadcastControls controls{service, defaults, [] { return std::optional<QString>(); }};
};

TEST_F(ToolbarFollowsBroadcastSettingsTest, TheToolbarMenuFollowsEveryChangeOfTheSettings)
{
    settings.loadBroadcastConfigs();
    EXPECT_EQ(toolbarNames(), QStringList{"Default Server"});

    settings.addBroadcastServer();
    // The id is copied because the edits below change the list, and it still finds this server
    // after others are added or removed.
    const QUuid added = settings.configs().last().id;
    settings.setField(added, &BroadcastServerConfig::name, QStringLiteral("Night"));
    settings.setField(added, &BroadcastServerConfig::host, QStringLiteral("night.example.org"));
    EXPECT_EQ(toolbarNames(), (QStringList{"Default Server", "Night"}));
    // Comparing whole configs also covers the host, which the list of names does not show.
    EXPECT_EQ(controls.selectedQuickBroadcastConfig(), settings.configs().last()) << "every field, the selection too";

    settings.duplicateBroadcastServer(added);
    settings.deleteBroadcastServer(settings.configs().first().id);
    // The copy was made while the name was still Night, so blanking the original changes only the
    // original, which then shows the fallback name.
    settings.setField(added, &BroadcastServerConfig::name, QString());
    EXPECT_EQ(toolbarNames(), (QStringList{"Untitled Server", "Night Copy"}));
    EXPECT_EQ(controls.configs(), settings.configs());
}

} // namespace
} // namespace kestovane::test
