// The Shows and Automation buttons of the log panel open what the application hands the panel.

#include "../PlaybackFixture.h"

#include "platform/views/TintedButton.h"
#include "playout/SavedSegueStore.h"
#include "playout/engine/PlayoutSchedule.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"

#include <QEvent>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Counts the times a widget is turned on or off.
class EnabledChanges final : public QObject {
public:
    explicit EnabledChanges(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::EnabledChange ? 1 : 0;
        return false;
    }
};

class PlayoutLogShowsButtonTest : public PlaybackFixture {
protected:
    SavedSegueStore segues;
    PlayoutLogView panel{engine, segues};
};

} // namespace

TEST_F(PlayoutLogShowsButtonTest, EachButtonOpensItsSheetOnEveryPressOnceOneIsSet)
{
    const struct {
        const char* name;
        TintedButton* button;
        std::function<void(std::function<void()>)> setHook;
    } buttons[] = {
        {"Shows", panel.header().showsButton(), [this](std::function<void()> open) { panel.setShowManager(std::move(open)); }},
        {"Automation", panel.header().automationButton(),
            [this](std::function<void()> open) { panel.setAutomationEditor(std::move(open)); }},
    };
    for (const auto& row : buttons) {
        SCOPED_TRACE(row.name);
        TintedButton* button = row.button;
        EXPECT_FALSE(button->isEnabled());
        // The header's refreshes never turn it on and off again (each turn repaints the row of
        // buttons).
        {
            EnabledChanges changes(button);
            engine.setItems({songRow("A")});
            engine.schedule().recalculateScheduledTimes();
            EXPECT_EQ(changes.count, 0);
        }

        int opened = 0;
        row.setHook([&opened] { ++opened; });
        EXPECT_TRUE(button->isEnabled());
        // The header's refreshes keep it usable.
        engine.setItems({songRow("A")});
        EXPECT_TRUE(button->isEnabled());

        button->click();
        button->click();
        EXPECT_EQ(opened, 2);

        row.setHook({});
        EXPECT_FALSE(button->isEnabled());
    }
}
