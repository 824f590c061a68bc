// The Broadcasting page's server card over the stored profiles.

#include "Screenshot.h"
#include "TestHome.h"

#include "platform/foundation/UserDefaults.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/views/BroadcastingPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace kestovane::test {
namespace {

// Puts the page on a live store and clicks its controls, then reads the picker, the buttons, the
// stored selection and the profiles. Changes travel both ways: a click goes through the page into
// the store, and an edit made on the store or a selection written to the defaults must show on the
// page without a reload. The page is built before any profile is loaded, so it has to fill the
// picker when the load happens. Defaults, store and page are declared in that order because each
// later one refers to the one before.
class BroadcastingPageTest : public KestovaneTest {
protected:
    QStringList pickerItems() const
    {
        QStringList items;
        for (int i = 0; i < page.serverPicker()->count(); ++i) {
            items << page.serverPicker()->itemText(i);
        }
        return items;
    }
    QString storedSelection() const { return defaults.stringForKey(BroadcastProfileStore::kSelectedIdKey).value_or(QString()); }

    UserDefaults defaults{home.file(QStringLiteral("config/preferences.json")), &clock};
    BroadcastProfileStore store{defaults, clock, nullptr};
    BroadcastingPage page{store};
};

TEST_F(BroadcastingPageTest, TheServerCardListsAddsDuplicatesAndDeletesProfiles)
{
    store.loadBroadcastConfigs();
    page.resize(760, 200);
    // A widget counts as visible only once its window is shown, so without this the check that the
    // notice is hidden would pass whatever the page did.
    page.show();
    EXPECT_EQ(pickerItems(), QStringList{"Default Server"});
    EXPECT_FALSE(page.deleteButton()->isEnabled()) << "the last profile cannot go";
    EXPECT_FALSE(page.unreadableNotice()->isVisible());

    page.addButton()->click();
    EXPECT_EQ(pickerItems(), (QStringList{"Default Server", "Server 2"}));
    EXPECT_EQ(page.serverPicker()->currentIndex(), 1);
    EXPECT_TRUE(page.deleteButton()->isEnabled());

    // The added server is selected and starts disabled, so one click enables that profile, the
    // last in the list.
    page.enabledCheckBox()->click();
    EXPECT_TRUE(store.configs().last().enabled);
    page.duplicateButton()->click();
    EXPECT_EQ(pickerItems(), (QStringList{"Default Server", "Server 2", "Server 2 Copy"}));
    EXPECT_TRUE(page.enabledCheckBox()->isChecked()) << "the copy keeps Enabled";
    EXPECT_EQ(page.duplicateButton()->toolTip(), "Duplicate server");
    EXPECT_EQ(page.deleteButton()->toolTip(), "Delete server");
    saveScreenshot(page, QStringLiteral("broadcasting-server-card-three-profiles"));

    // Emits the signal a user's choice would send; setting the index from code does not emit it.
    // The page must act on the index passed along.
    page.serverPicker()->activated(0);
    EXPECT_EQ(storedSelection(), store.configs().first().idText());
    EXPECT_FALSE(page.enabledCheckBox()->isChecked());

    // Default Server was chosen above, so it is the one deleted, and Server 2 moves up to index 0
    // as the new selection.
    page.deleteButton()->click();
    EXPECT_EQ(pickerItems(), (QStringList{"Server 2", "Server 2 Copy"}));
    EXPECT_EQ(page.serverPicker()->currentIndex(), 0);

    // The tags and the trailing space must reach the item as plain characters.
    store.setField(store.configs().first().id, &BroadcastServerConfig::name, QStringLiteral("<b>Night</b> "));
    EXPECT_EQ(pickerItems().first(), "<b>Night</b> ") << "as stored, untrimmed";
    store.setField(store.configs().first().id, &BroadcastServerConfig::name, QString());
    EXPECT_EQ(pickerItems().first(), "Untitled Server");
}

TEST_F(BroadcastingPageTest, AStraySelectionHighlightsNoItem)
{
    store.loadBroadcastConfigs();
    // Adding selects the new server, so the picker stands at index 1 before the stray id is
    // written, and -1 then shows that the page followed the defaults.
    store.addBroadcastServer();
    defaults.setString(BroadcastProfileStore::kSelectedIdKey, QStringLiteral("11111111-2222-3333-4444-555555555555"));
    EXPECT_EQ(page.serverPicker()->currentIndex(), -1);
    page.duplicateButton()->click();
    EXPECT_EQ(store.configs().last().name, "Default Server Copy") << "the buttons act on the first profile";
}

TEST_F(BroadcastingPageTest, ADamagedListShowsTheNoticeAboveTheServerCard)
{
    // Valid JSON whose only profile has an id that is no UUID, so nothing in the list can be read.
    defaults.setString(BroadcastProfileStore::kConfigsKey, QStringLiteral("[{\"id\":\"broken\"}]"));
    testing::internal::CaptureStdout();
    store.loadBroadcastConfigs();
    testing::internal::GetCapturedStdout();
    page.resize(760, 200);
    page.show();
    EXPECT_TRUE(page.unreadableNotice()->isVisible());
    EXPECT_EQ(page.unreadableNotice()->text(), "Some server profiles could not be read. A copy was kept.");
    // Both positions are mapped into the page's coordinates, since each widget's own position is
    // relative to its parent; the smaller y is higher up.
    EXPECT_LT(page.unreadableNotice()->mapTo(&page, QPoint()).y(), page.serverPicker()->mapTo(&page, QPoint()).y());
    saveScreenshot(page, QStringLiteral("broadcasting-server-card-notice"));
}

} // namespace
} // namespace kestovane::test
