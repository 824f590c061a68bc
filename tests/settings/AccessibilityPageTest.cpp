// The Accessibility page: six switches and the voice speed, each bound to its preference.

#include "Screenshot.h"
#include "TestHome.h"

#include "platform/foundation/UserDefaults.h"
#include "settings/views/AccessibilityPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

namespace kestovane::test {
namespace {

// The page works on the same standard defaults that the tests read and write, so the binding can
// be checked in both directions: from control to key and from key to control.
class AccessibilityPageTest : public KestovaneTest {
protected:
    QCheckBox* toggle(const QString& title) const
    {
        for (QCheckBox* candidate : page.findChildren<QCheckBox*>()) {
            if (candidate->text() == title) {
                return candidate;
            }
        }
        // The missing title is named in the failure, which a bare null would not do.
        ADD_FAILURE() << "no toggle " << title.toStdString();
        return nullptr;
    }
    QString rateText() const
    {
        // The label is found by its unit, so an empty result means that no label shows a rate.
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->text().endsWith(QStringLiteral(" wpm"))) {
                return label->text();
            }
        }
        return {};
    }
    QSlider& slider() const { return *page.findChild<QSlider*>(); }

    UserDefaults& defaults = UserDefaults::standard();
    // Declared after `defaults`, which must be initialised before the page is built on it.
    AccessibilityPage page{defaults};
};

TEST_F(AccessibilityPageTest, EachToggleWritesItsKey)
{
    const struct {
        const char* title;
        const char* key;
    } cases[] = {
        {"Read out upcoming track", "accessibilityReadUpcomingTrackEnabled"},
        {"Auto-announce on track change", "accessibilityAutoAnnounceTrackChange"},
        {"Show accessibility callouts in player", "accessibilityShowCallouts"},
        {"Prefer larger controls", "accessibilityPreferLargeControls"},
        {"Reduce visual motion", "accessibilityReduceVisualMotion"},
        {"Increase row contrast", "accessibilityHighContrastRows"},
    };
    for (const auto& c : cases) {
        QCheckBox* box = toggle(c.title);
        const bool before = box->isChecked();
        box->click();
        EXPECT_EQ(defaults.boolForKey(c.key), !before) << c.title;
        // Writing the key back shows that the box follows it without a click, and also restores
        // the stored value.
        defaults.setBool(c.key, before);
        EXPECT_EQ(box->isChecked(), before) << c.title << " follows its key";
    }
}

TEST_F(AccessibilityPageTest, TheVoiceSpeedMovesInStepsOfFiveBetween160And320)
{
    EXPECT_EQ(rateText(), "215 wpm") << "nothing stored";
    // Position 11 stands for 160 + 11 * 5 = 215.
    EXPECT_EQ(slider().value(), 11) << "on the grid of 5 from 160";
    // The slider ends at position 32, which is 160 + 32 * 5 = 320. Positions outside the range are
    // held to its ends, so -4 stores 160 and 99 stores 320.
    const struct {
        int position;
        double stored;
        const char* text;
    } cases[] = {{0, 160, "160 wpm"}, {32, 320, "320 wpm"}, {13, 225, "225 wpm"}, {-4, 160, "160 wpm"}, {99, 320, "320 wpm"}};
    for (const auto& c : cases) {
        slider().setValue(c.position);
        EXPECT_EQ(defaults.doubleForKey("accessibilityVoiceRateWPM"), c.stored) << c.position;
        EXPECT_EQ(rateText(), c.text);
    }
    // A stored rate may lie off the grid of 5. The label then shows that rate without its fraction
    // and not the slider's nearest step.
    defaults.setDouble("accessibilityVoiceRateWPM", 217.4);
    EXPECT_EQ(rateText(), "217 wpm");
    page.resize(600, 760);
    saveScreenshot(page, QStringLiteral("settings-accessibility"));
}

} // namespace
} // namespace kestovane::test
