// The Hotspots page over the real hotspot manager: it shows the manager's values, follows its
// changes and sends each edit straight to it.

#include "../studio/HotspotRig.h"
#include "Screenshot.h"

#include "settings/views/HotspotsPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

namespace kestovane::test {
namespace {

class HotspotsPageTest : public HotspotRig {
protected:
    void SetUp() override
    {
        makeManager();
        page = std::make_unique<HotspotsPage>(*manager);
    }

    QStringList padTitles() const
    {
        QStringList titles;
        for (const HotspotSlot& pad : manager->padSlots()) {
            titles.append(pad.title);
        }
        return titles;
    }

    std::unique_ptr<HotspotsPage> page;
};

TEST_F(HotspotsPageTest, ThePadCountStopsAtOneAndTwelveAndLoweringStopsAndDropsPadsFromTheEnd)
{
    ASSERT_EQ(page->padCountStepper()->value(), 6);
    const HotspotSlot playing = loadPad(5, flatFile("last.wav", 5.0));
    press(playing);
    advance(0.2);
    ASSERT_TRUE(manager->isPlaying(playing.id));

    QSpinBox& stepper = *page->padCountStepper();
    stepper.stepBy(-1);
    EXPECT_EQ(manager->padSlots().size(), 5);
    EXPECT_FALSE(manager->isPlaying(playing.id)) << "the removed pad was stopped";
    stepper.stepBy(1);
    ASSERT_EQ(manager->padSlots().size(), 6);
    EXPECT_NE(manager->padSlots().last().id, playing.id) << "a fresh pad, not the removed one";
    EXPECT_FALSE(manager->padSlots().last().hasAudio()) << "with no audio";

    const struct {
        int steps;
        int count;
    } cases[] = {{-10, 1}, {-1, 1}, {20, 12}, {1, 12}, {-4, 8}};
    for (const auto& c : cases) {
        stepper.stepBy(c.steps);
        EXPECT_EQ(manager->padSlots().size(), c.count) << c.steps;
        EXPECT_EQ(stepper.value(), c.count);
    }
    EXPECT_EQ(manager->loadSlots().size(), 8) << "the manager stored it";
}

TEST_F(HotspotsPageTest, ATypedOrScrolledPadCountLosesNoPad)
{
    // Typing "10" passes through "1"; a wheel turned over the field while scrolling the page
    // reaches it without focus. Neither may drop a pad on the way.
    const struct {
        const char* name;
        const char* typed;
        int notches;
        bool focused;
        int count;
    } cases[] = {
        {"typing 10 and Return", "10", 0, true, 10},
        {"typing 12 and Return", "12", 0, true, 12},
        {"two wheel notches down, field not focused", nullptr, -2, false, 6},
        {"a wheel notch up with the field focused", nullptr, 1, true, 7},
    };
    QWidget other;
    auto* elsewhere = new QLineEdit(&other);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager->setSlotCount(6);
        const HotspotSlot song = loadPad(2, flatFile("song.wav", 1.0));
        page->show();
        other.show();
        QSpinBox& stepper = *page->padCountStepper();
        QApplication::setActiveWindow(c.focused ? page.get() : &other);
        if (c.focused) {
            stepper.setFocus();
        } else {
            elsewhere->setFocus();
        }
        if (c.typed) {
            stepper.selectAll();
            for (const char* key = c.typed; *key; ++key) {
                QTest::keyClick(&stepper, *key);
                EXPECT_EQ(manager->padSlots().size(), 6) << "nothing applies while typing";
            }
            QTest::keyClick(&stepper, Qt::Key_Return);
        }
        for (int notch = 0; notch != c.notches; notch += c.notches > 0 ? 1 : -1) {
            const QPointF at(stepper.rect().center());
            QWheelEvent wheel(at, stepper.mapToGlobal(at), QPoint(), QPoint(0, c.notches > 0 ? 120 : -120),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&stepper, &wheel);
        }
        EXPECT_EQ(manager->padSlots().size(), c.count);
        EXPECT_EQ(manager->padSlots().at(2).id, song.id);
        EXPECT_TRUE(manager->padSlots().at(2).hasAudio()) << "pad 3 keeps its song";
    }
}

TEST_F(HotspotsPageTest, ThePadSizeMovesInStepsOfFivePercentBetweenSeventyFiveAndOneHundredFifty)
{
    EXPECT_EQ(page->padSizeText()->text(), "100%");
    QSlider& slider = *page->padSizeSlider();
    EXPECT_EQ(slider.maximumWidth(), 180);
    const struct {
        int position;
        double scale;
        const char* text;
    } cases[] = {{0, 0.75, "75%"}, {15, 1.5, "150%"}, {3, 0.9, "90%"}, {5, 1.0, "100%"}};
    for (const auto& c : cases) {
        slider.setValue(c.position);
        EXPECT_EQ(manager->padScale(), c.scale) << c.position;
        EXPECT_EQ(page->padSizeText()->text(), c.text);
    }
    slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(page->padSizeText()->text(), "105%");
}

TEST_F(HotspotsPageTest, OffKeepsCountAndSizeEditable)
{
    manager->setPadScale(1.25);
    page->enabledToggle()->click();
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_EQ(page->padCountStepper()->value(), 6);
    EXPECT_EQ(page->padSizeText()->text(), "125%");
    EXPECT_TRUE(page->padCountStepper()->isEnabled());
    EXPECT_TRUE(page->padSizeSlider()->isEnabled());
    page->padCountStepper()->stepBy(2);
    EXPECT_EQ(manager->padSlots().size(), 8);
    page->enabledToggle()->click();
    EXPECT_TRUE(manager->isEnabled());
}

TEST_F(HotspotsPageTest, AChangeMadeOnTheWallShowsAtOnce)
{
    manager->setIsEnabled(false);
    manager->setSlotCount(12);
    manager->setPadScale(0.8);
    EXPECT_FALSE(page->enabledToggle()->isChecked());
    EXPECT_EQ(page->padCountStepper()->value(), 12);
    EXPECT_EQ(page->padSizeSlider()->value(), 1);
    EXPECT_EQ(page->padSizeText()->text(), "80%");
    EXPECT_EQ(padTitles().size(), 12) << "showing wrote nothing back";
    manager->setIsEnabled(true);
    page->resize(640, 440);
    saveScreenshot(*page, QStringLiteral("settings-hotspots"));
}

} // namespace
} // namespace kestovane::test
