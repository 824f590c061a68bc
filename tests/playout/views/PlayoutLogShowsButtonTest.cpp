// The Shows button of the log panel opens what the application hands the panel.

#include "../PlaybackFixture.h"

#include "platform/views/TintedButton.h"
#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

class PlayoutLogShowsButtonTest : public PlaybackFixture {
protected:
    SavedSegueStore segues;
    PlayoutLogView panel{engine, segues};
};

} // namespace

TEST_F(PlayoutLogShowsButtonTest, TheButtonOpensANewShowManagerOnEveryPressOnceOneIsSet)
{
    TintedButton* shows = panel.header().showsButton();
    EXPECT_FALSE(shows->isEnabled());

    int opened = 0;
    panel.setShowManager([&opened] { ++opened; });
    EXPECT_TRUE(shows->isEnabled());
    // The header's refreshes keep it usable.
    engine.setItems({songRow("A")});
    EXPECT_TRUE(shows->isEnabled());

    shows->click();
    shows->click();
    EXPECT_EQ(opened, 2);

    panel.setShowManager({});
    EXPECT_FALSE(shows->isEnabled());
}
