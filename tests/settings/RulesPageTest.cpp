// The Rules page follows its seven keys and writes them at once.

#include "Screenshot.h"
#include "TestHome.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/views/SwitchToggle.h"
#include "settings/views/RulesPage.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace kestovane::test {
namespace {

// Drives the Rules page from both sides, by clicking its controls and by writing the preferences
// behind it, and checks that the other side follows. The page is built on the same UserDefaults
// the tests write to, so no step for saving or loading lies between them. Most checks turn the
// visible state into a list of strings and compare it whole, which also catches a control that
// changed without being asked to.
class RulesPageTest : public KestovaneTest {
protected:
    // The switch labelled `title`.
    SwitchToggle* toggle(const QString& title) const
    {
        // Found by accessible name, so the tests also hold the page to naming its switches for
        // assistive technology. A missing one is recorded as a failure before the null pointer is
        // returned.
        for (SwitchToggle* candidate : page.findChildren<SwitchToggle*>()) {
            if (candidate->accessibleName() == title) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no switch " << title.toStdString();
        return nullptr;
    }
    // The artist window (0) or the title window (1).
    QSpinBox* window(int index) const { return page.findChildren<QSpinBox*>().value(index); }

    // Lists the switches first and then the two windows, in the order the page holds them, so the
    // expected lists depend on that order too.
    QStringList shown() const
    {
        QStringList states;
        for (SwitchToggle* candidate : page.findChildren<SwitchToggle*>()) {
            states.append(candidate->accessibleName() + (candidate->isChecked() ? " on" : " off"));
        }
        for (QSpinBox* stepper : page.findChildren<QSpinBox*>()) {
            states.append(stepper->text() + (stepper->isEnabled() ? "" : " disabled"));
        }
        return states;
    }

    // Must stay above the page, since members are initialised in the order of declaration and the
    // page is built from this reference.
    UserDefaults& defaults = UserDefaults::standard();
    RulesPage page{defaults};
};

TEST_F(RulesPageTest, ShowsTheStoredRulesAndTheButtonsWriteThem)
{
    // The title window is disabled because its switch is off, though it still shows its minutes.
    const QStringList fresh{"Auto-remove played items on", "Block duplicate files in queue on",
        "Block consecutive imaging off", "Artist repeat protection on", "Title repeat protection off", "15 min",
        "15 min disabled"};
    const QStringList allOff{"Auto-remove played items off", "Block duplicate files in queue off",
        "Block consecutive imaging off", "Artist repeat protection off", "Title repeat protection off", "40 min disabled",
        "90 min disabled"};
    // The cases run in order on one page and build on each other: the 40 and 90 minutes set by the
    // second are what Disable All has to keep in the third.
    struct Case {
        const char* name;
        std::function<void()> act;
        QStringList expected;
    } cases[] = {
        {"fresh installation", [] {}, fresh},
        {"windows set", [this] { window(0)->setValue(40); defaults.setInteger("ruleTitleMinutes", 90); },
            {"Auto-remove played items on", "Block duplicate files in queue on", "Block consecutive imaging off",
                "Artist repeat protection on", "Title repeat protection off", "40 min", "90 min disabled"}},
        {"Disable All keeps the windows, disabled", [this] { page.disableAllButton()->click(); }, allOff},
        {"Recommended Defaults restores 15 and 15", [this] { page.recommendedButton()->click(); }, fresh},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(shown(), c.expected) << c.name;
    }
    EXPECT_EQ(defaults.integerForKey("ruleArtistMinutes"), 15);
    EXPECT_EQ(defaults.integerForKey("ruleTitleMinutes"), 15);
    // A fresh installation reads 15 as well, so the value alone would not tell writing it from
    // merely removing the key.
    EXPECT_TRUE(defaults.hasStoredValue("ruleTitleMinutes")) << "the button writes, not just shows";
}

TEST_F(RulesPageTest, AToggleTurnedOnReEnablesItsWindowWithTheStoredMinutes)
{
    // Written while the switch is off, so the window must take up the 42 even though it is
    // disabled.
    defaults.setInteger("ruleTitleMinutes", 42);
    ASSERT_FALSE(window(1)->isEnabled());
    toggle("Title repeat protection")->click();
    EXPECT_TRUE(defaults.boolForKey("rulePreventSameTitle"));
    EXPECT_TRUE(window(1)->isEnabled());
    EXPECT_EQ(window(1)->text(), "42 min");
    toggle("Auto-remove played items")->click();
    EXPECT_FALSE(defaults.boolForKey("ruleAutoRemovePlayed"));
    page.resize(640, 760);
    // Turned off again so that the picture shows the title window disabled.
    toggle("Title repeat protection")->click();
    saveScreenshot(page, QStringLiteral("settings-rules-with-a-disabled-window"));
}

TEST_F(RulesPageTest, TheWindowStopsAtZeroAndAtFourHours)
{
    QSpinBox& artist = *window(0);
    // Steps past an end stop there: 1 - 3 gives 0 and 239 + 5 gives 240. The last case goes from
    // 120 to 121, so two hours is no limit and one step is one minute.
    const struct {
        int from;
        int steps;
        qint64 stored;
        const char* text;
    } cases[] = {{1, -3, 0, "0 min"}, {239, 5, 240, "240 min"}, {120, 1, 121, "121 min"}};
    for (const auto& c : cases) {
        artist.setValue(c.from);
        artist.stepBy(c.steps);
        EXPECT_EQ(defaults.integerForKey("ruleArtistMinutes"), c.stored) << c.from << " + " << c.steps;
        EXPECT_EQ(artist.text(), c.text);
    }
    // Written past the control, whose own limits would not let a negative number through.
    defaults.setInteger("ruleArtistMinutes", -5);
    EXPECT_EQ(artist.text(), "0 min") << "a stored negative window shows as 0";
}

TEST_F(RulesPageTest, AValueWrittenElsewhereShowsAtOnce)
{
    // As the wizard's relaxed rules write them.
    defaults.setBool("rulePreventSameArtist", false);
    defaults.setInteger("ruleArtistMinutes", 0);
    defaults.setBool("ruleNoConsecutiveImaging", true);
    // Read straight after the writes without running the event loop, so the page has to update
    // during the write itself.
    EXPECT_FALSE(toggle("Artist repeat protection")->isChecked());
    EXPECT_TRUE(toggle("Block consecutive imaging")->isChecked());
    EXPECT_EQ(window(0)->text(), "0 min");
    // Turning the artist rule off has to disable its window also when the change does not come
    // from a click.
    EXPECT_FALSE(window(0)->isEnabled());
}

} // namespace
} // namespace kestovane::test
