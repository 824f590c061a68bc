// The Hotspots page over the real hotspot manager: it shows the manager's values, follows its
// changes and sends each edit straight to it.

#include "../studio/HotspotRig.h"
#include "ScriptedAlertService.h"
#include "Screenshot.h"

#include "settings/views/HotspotsPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QLabel>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>

namespace kestovane::test {
namespace {

class HotspotsPageTest : public HotspotRig {
protected:
    void SetUp() override
    {
        // The page takes a reference to the manager, so the manager has to be made first.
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

    // A scripted button answers a question as soon as it is asked. Without one, the question waits
    // in pending until the test calls answerPending.
    ScriptedAlerts alerts;
    // Destroyed before the alerts above and before the manager in the base class, both of which it
    // may still use.
    std::unique_ptr<HotspotsPage> page;
};

TEST_F(HotspotsPageTest, ThePadCountStopsAtOneAndTwelveAndLoweringStopsAndDropsPadsFromTheEnd)
{
    ASSERT_EQ(page->padCountStepper()->value(), 6);
    // Index 5 is the last of the six pads, so a single step down has to remove this one, while it
    // is playing.
    const HotspotSlot playing = loadPad(5, flatFile("last.wav", 5.0));
    press(playing);
    advance(0.2);
    ASSERT_TRUE(manager->isPlaying(playing.id));

    QSpinBox& stepper = *page->padCountStepper();
    // The answer is set before the step because the pad count is checked straight after stepBy
    // returns.
    alerts->scriptedButtons = {QStringLiteral("Remove")};
    stepper.stepBy(-1);
    ASSERT_EQ(alerts->presented.size(), 1);
    EXPECT_EQ(alerts->presented.first().request.title, "Remove 1 pad with audio?");
    EXPECT_EQ(manager->padSlots().size(), 5);
    EXPECT_FALSE(manager->isPlaying(playing.id)) << "the removed pad was stopped";
    stepper.stepBy(1);
    ASSERT_EQ(manager->padSlots().size(), 6);
    EXPECT_NE(manager->padSlots().last().id, playing.id) << "a fresh pad, not the removed one";
    EXPECT_FALSE(manager->padSlots().last().hasAudio()) << "with no audio";

    // The cases run on from one another, starting at 6 pads: -10 stops at 1, -1 stays there, +20
    // stops at 12, +1 stays there, and -4 gives 8. The one loaded pad is already gone, so no clip
    // is at stake here. Reordering the rows changes the expected counts.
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
        // The sign gives the direction and the size gives the number of wheel events sent.
        int notches;
        bool focused;
        int count;
    } cases[] = {
        {"typing 10 and Return", "10", 0, true, 10},
        {"typing 12 and Return", "12", 0, true, 12},
        {"two wheel notches down, field not focused", nullptr, -2, false, 6},
        {"a wheel notch up with the field focused", nullptr, 1, true, 7},
    };
    // A second window that can take the focus, so that the stepper is truly unfocused in that
    // case.
    QWidget other;
    auto* elsewhere = new QLineEdit(&other);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager is shared by all the cases, so each one starts again from six pads and a
        // newly loaded third pad.
        manager->setSlotCount(6);
        const HotspotSlot song = loadPad(2, flatFile("song.wav", 1.0));
        page->show();
        other.show();
        QSpinBox& stepper = *page->padCountStepper();
        // A widget gets the keyboard focus only while its window is the active one, so the window
        // is activated before setFocus is called.
        QApplication::setActiveWindow(c.focused ? page.get() : &other);
        if (c.focused) {
            stepper.setFocus();
        } else {
            elsewhere->setFocus();
        }
        if (c.typed) {
            // Selecting the old text makes the first key replace the "6" instead of being typed
            // next to it.
            stepper.selectAll();
            // Keys go in one at a time so the manager can be checked after the "1", which is a
            // valid count by itself.
            for (const char* key = c.typed; *key; ++key) {
                QTest::keyClick(&stepper, *key);
                EXPECT_EQ(manager->padSlots().size(), 6) << "nothing applies while typing";
            }
            QTest::keyClick(&stepper, Qt::Key_Return);
        }
        // Counts from 0 towards the wanted number, so -2 sends two events downwards. An angle of
        // 120 is one notch of an ordinary wheel. The event goes straight to the stepper, as it
        // would with the pointer over it, whatever has the focus.
        for (int notch = 0; notch != c.notches; notch += c.notches > 0 ? 1 : -1) {
            const QPointF at(stepper.rect().center());
            QWheelEvent wheel(at, stepper.mapToGlobal(at), QPoint(), QPoint(0, c.notches > 0 ? 120 : -120),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&stepper, &wheel);
        }
        EXPECT_EQ(manager->padSlots().size(), c.count);
        // The count alone would not reveal a loss: dropping to 1 pad and growing back to 10 also
        // ends at 10, but with a new, empty third pad. Comparing the id and the audio catches
        // that.
        EXPECT_EQ(manager->padSlots().at(2).id, song.id);
        EXPECT_TRUE(manager->padSlots().at(2).hasAudio()) << "pad 3 keeps its song";
    }
}

// The page in a window that closes on Escape and Ctrl+W, as the settings window does, with pads 4
// to 6 holding clips. A count typed as "3" is applied by what finishes an edit (Return, Tab, a click
// elsewhere in the window) and only after the operator's yes; Escape, Ctrl+W and closing the
// window drop it. A wheel notch with the field focused asks the same.
TEST_F(HotspotsPageTest, ACountThatWouldRemovePadsWithAudioAsksFirstAndClosingTheWindowCancelsIt)
{
    // How the edit is brought to an end. wheelDown is the odd one out: it types nothing and
    // changes the count by one step.
    enum class Finish { returnKey, tab, escape, controlW, closeWindow, clickElsewhere, wheelDown };
    const struct {
        const char* name;
        Finish finish;
        const char* answer; // null: no question expected
        int count;
    } cases[] = {
        {"Return, then Remove", Finish::returnKey, "Remove", 3},
        {"Return, then Cancel", Finish::returnKey, "Cancel", 6},
        {"Return, question closed without an answer", Finish::returnKey, "", 6},
        {"Tab, then Cancel", Finish::tab, "Cancel", 6},
        {"Tab, then Remove", Finish::tab, "Remove", 3},
        {"Escape", Finish::escape, nullptr, 6},
        {"Ctrl+W", Finish::controlW, nullptr, 6},
        {"the window's close button", Finish::closeWindow, nullptr, 6},
        {"a click elsewhere, then Cancel", Finish::clickElsewhere, "Cancel", 6},
        {"a click elsewhere, then Remove", Finish::clickElsewhere, "Remove", 3},
        {"a focused wheel notch down, then Cancel", Finish::wheelDown, "Cancel", 6},
        {"a focused wheel notch down, then Remove", Finish::wheelDown, "Remove", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own window, which owns the page, the line edit and the shortcuts, so
        // all of them go when the case ends.
        QWidget window(nullptr, Qt::Window);
        auto* layout = new QVBoxLayout(&window);
        auto* hosted = new HotspotsPage(*manager);
        auto* elsewhere = new QLineEdit;
        layout->addWidget(hosted);
        layout->addWidget(elsewhere);
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            QObject::connect(new QShortcut(keys, &window), &QShortcut::activated, &window, &QWidget::close);
        }
        // An earlier case may have left only 3 pads, so the wall is replaced with six default
        // ones.
        manager->setPadSlots(HotspotManager::makeDefaultSlots(6));
        QList<QUuid> withClips;
        // Indexes 3 to 5 are pads 4 to 6, exactly those a count of 3 would remove. Their ids are
        // kept to prove later that the same pads survived.
        for (int index : {3, 4, 5}) {
            withClips.append(loadPad(index, flatFile(QStringLiteral("clip%1.wav").arg(index), 1.0)).id);
        }
        // The alerts live as long as the whole test, so old questions are dropped to let the
        // checks below count only this case's.
        alerts->presented.clear();
        alerts->pending.clear();
        window.show();
        QApplication::setActiveWindow(&window);
        QSpinBox& stepper = *hosted->padCountStepper();
        // Tab and the click end the edit by taking this focus away, and the wheel counts only
        // while the field has it.
        stepper.setFocus();
        if (c.finish == Finish::wheelDown) {
            const QPointF at(stepper.rect().center());
            QWheelEvent wheel(at, stepper.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(&stepper, &wheel);
        } else {
            stepper.selectAll();
            QTest::keyClick(&stepper, '3');
            EXPECT_EQ(manager->padSlots().size(), 6) << "nothing applies while typing";
        }
        switch (c.finish) {
        case Finish::returnKey: QTest::keyClick(&stepper, Qt::Key_Return); break;
        case Finish::tab: QTest::keyClick(&stepper, Qt::Key_Tab); break;
        case Finish::escape: QTest::keyClick(&stepper, Qt::Key_Escape); break;
        case Finish::controlW: QTest::keyClick(&stepper, Qt::Key_W, Qt::ControlModifier); break;
        case Finish::closeWindow: window.close(); break;
        // Moving the focus with the mouse reason stands in for a real click on the other field.
        case Finish::clickElsewhere: elsewhere->setFocus(Qt::MouseFocusReason); break;
        case Finish::wheelDown: break;
        }
        if (c.answer) {
            ASSERT_EQ(alerts->pending.size(), 1u);
            const AlertRequest& question = alerts->pending.front().request;
            // Going from 6 to the typed 3 removes three loaded pads; one notch goes from 6 to 5
            // and removes one.
            EXPECT_EQ(question.title, c.finish == Finish::wheelDown ? "Remove 1 pad with audio?" : "Remove 3 pads with audio?");
            EXPECT_EQ(question.buttons, QStringList({"Cancel", "Remove"})) << "the default keeps the clips";
            EXPECT_EQ(manager->padSlots().size(), 6) << "nothing removed before the answer";
            alerts->answerPending(QString::fromLatin1(c.answer));
        } else {
            EXPECT_TRUE(alerts->presented.isEmpty());
            EXPECT_FALSE(window.isVisible()) << "the window closed";
        }
        ASSERT_EQ(manager->padSlots().size(), c.count);
        EXPECT_EQ(manager->loadSlots().size(), c.count) << "as stored";
        // Checks the clips that should remain: none when 3 pads are left, indexes 3 and 4 when 5
        // are left, and all three when 6 are left.
        for (qsizetype index = 3; index < c.count; ++index) {
            EXPECT_EQ(manager->padSlots().at(index).id, withClips.at(index - 3));
            EXPECT_TRUE(manager->padSlots().at(index).hasAudio());
        }
        // After a Cancel or a dropped edit the field must go back from the typed 3 to 6, or it
        // would disagree with the manager.
        EXPECT_EQ(stepper.value(), c.count) << "the field shows the wall's count";
        // A typed count still held by the field could be applied at this point, so the number of
        // pads is compared once more.
        window.close();
        EXPECT_EQ(manager->padSlots().size(), c.count) << "closing afterwards changes nothing";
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
    // Position 0 is 75% and each position adds 5%, so 3 gives 0.75 + 0.15 = 0.9 and 15 gives 1.5.
    // The scale is compared exactly, so a value that is merely close to 0.9 fails.
    for (const auto& c : cases) {
        slider.setValue(c.position);
        EXPECT_EQ(manager->padScale(), c.scale) << c.position;
        EXPECT_EQ(page->padSizeText()->text(), c.text);
    }
    // The last case left the slider at position 5, which is 100%, so one step shows 105%.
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
    // Steps from 6 to 8 while hotspots are off, which shows that the edit reaches the manager and
    // is not just accepted by the field.
    page->padCountStepper()->stepBy(2);
    EXPECT_EQ(manager->padSlots().size(), 8);
    page->enabledToggle()->click();
    EXPECT_TRUE(manager->isEnabled());
}

TEST_F(HotspotsPageTest, AChangeMadeOnTheWallShowsAtOnce)
{
    // These calls go to the manager and not to the page. No events are processed before the
    // checks, so the page has to follow within the calls themselves.
    manager->setIsEnabled(false);
    manager->setSlotCount(12);
    manager->setPadScale(0.8);
    EXPECT_FALSE(page->enabledToggle()->isChecked());
    EXPECT_EQ(page->padCountStepper()->value(), 12);
    // A scale of 0.8 is one 5% step above 0.75, hence position 1.
    EXPECT_EQ(page->padSizeSlider()->value(), 1);
    EXPECT_EQ(page->padSizeText()->text(), "80%");
    EXPECT_EQ(padTitles().size(), 12) << "showing wrote nothing back";
    manager->setIsEnabled(true);
    page->resize(640, 440);
    saveScreenshot(*page, QStringLiteral("settings-hotspots"));
}

} // namespace
} // namespace kestovane::test
