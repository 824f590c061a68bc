// The settings window's Audio page in the application: the microphone editor sheet it opens.

#include "../AppFixture.h"

#include "app/views/SettingsWindow.h"
#include "microphone/views/MicEditorView.h"
#include "settings/views/AudioPage.h"
#include "settings/views/MicrophoneInputCard.h"
#include "settings/views/SettingsView.h"

#include <QCheckBox>
#include <QPushButton>

namespace kestovane::test {
namespace {

// Drives the card's buttons by click and checks the result in two places: the sheet flag in the
// settings model and the sheet pointer held by the window. The model comes from the window's own
// settings view, so a click on the card, the flag and the sheet all belong to one window. The
// input has to be switched on before the editor button reacts.
class SettingsWindowAudioTest : public AppTest {};

TEST_F(SettingsWindowAudioTest, OpenMicEditorShowsTheEditorSheetAndClosingItClearsTheFlag)
{
    auto app = makeApp();
    SettingsWindow window(*app);
    window.setScreenArea([](const QWidget&) { return QRect(); });
    window.show();
    SettingsWindowModel& model = window.settingsView().model();
    model.selectSection(SettingsSection::audio);
    auto* page = dynamic_cast<AudioPage*>(window.settingsView().pageFor(SettingsSection::audio));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->microphoneInputCard(), nullptr);
    MicrophoneInputCard& card = *page->microphoneInputCard();
    EXPECT_FALSE(card.openMicEditorButton().isEnabled()) << "the recovery row waits for the input";

    card.inputToggle().click();
    ASSERT_TRUE(card.openMicEditorButton().isEnabled());
    card.openMicEditorButton().click();
    EXPECT_TRUE(model.isSheetShown(SettingsWindowModel::Sheet::micEditor));
    MicEditorView* sheet = window.micEditorSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // A second click while the sheet is open must leave the same object in place, so the pointers
    // are compared and not just checked for null.
    card.openMicEditorButton().click();
    EXPECT_EQ(window.micEditorSheet(), sheet) << "one sheet at a time";

    sheet->close();
    // The flag and the pointer are read after the event loop has run, so any clean-up queued by
    // the close is done.
    processEvents();
    EXPECT_FALSE(model.isSheetShown(SettingsWindowModel::Sheet::micEditor));
    EXPECT_EQ(window.micEditorSheet(), nullptr);
    // Undoes the earlier click on the toggle, so the input is off again before the window and the
    // application are destroyed.
    card.inputToggle().click();
}

} // namespace
} // namespace kestovane::test
