// The operator's road through clock automation in the assembled application: a music library,
// the default clock, the switch in the log panel; the log fills and, with Auto-start, plays; the
// periodic check tops it up while it plays.

#include "../AppFixture.h"
#include "../../platform/audio/FloatWavWriter.h"

#include "app/views/ContentView.h"
#include "platform/views/SwitchToggle.h"
#include "platform/views/TintedButton.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"
#include "shows/AutomationController.h"
#include "shows/PlayoutAutomationSettings.h"
#include "shows/views/PlayoutAutomationEditorSheet.h"

#include <QDir>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <algorithm>

namespace kestovane::test {
namespace {

TEST_F(AppTest, AutomationSwitchedOnInTheLogPanelFillsTheLogAndPlays)
{
    const QString music = home.file("Music");
    ASSERT_TRUE(QDir().mkpath(music));
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(writeFloatWav(QStringLiteral("%1/Artist %2 - Song %2.wav").arg(music).arg(i), 48000,
            std::vector<float>(std::size_t(2 * 48000 * 2), 0.05f)));
    }
    storeBookmarkList(QStringLiteral("musicFolderBookmarks"), {music});
    UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
    auto app = makeApp();
    app->acceptEarlyDevelopmentNotice();
    completeStartup(*app);
    ASSERT_EQ(app->libraryManager().songs().size(), 8);

    ContentView content(*app);
    content.show();
    PlayoutLogView& panel = *content.logPane();
    PlayoutAutomationSettings settings = panel.automation().settings();
    settings.autoStart = true;
    // A library of eight songs repeats within the hour: the rules let it.
    settings.artistSeparationMinutes = 0;
    settings.titleSeparationMinutes = 0;
    settings.maxArtistPerHour = 100;
    panel.automation().setSettings(settings);
    SwitchToggle* automationSwitch = panel.header().automationSwitch();
    ASSERT_TRUE(automationSwitch->isEnabled());
    QTest::mouseClick(automationSwitch, Qt::LeftButton);
    clock.advance(0);
    processEvents();
    PlayoutEngine& engine = app->playoutEngine();
    ASSERT_FALSE(engine.items().isEmpty()) << panel.automation().progressText().toStdString();
    EXPECT_TRUE(engine.isPlaying());
    EXPECT_EQ(panel.header().automationProgressText()->text(), QStringLiteral("Automation started"));
    EXPECT_TRUE(PlayoutAutomationSettings::load().enabled);

    // The operator skips through the log (played items leave it): as the last two come on air, the
    // panel tops it up.
    QSet<QUuid> firstFill;
    for (const PlayoutItem& item : engine.items()) {
        firstFill.insert(item.id);
    }
    const auto added = [&] {
        return std::count_if(engine.items().begin(), engine.items().end(),
            [&](const PlayoutItem& item) { return !firstFill.contains(item.id); });
    };
    for (int step = 0; step < 12 && added() == 0; ++step) {
        engine.skipToNext();
        clock.advance(0.5);
        processEvents();
    }
    EXPECT_GT(added(), 0);
    EXPECT_GE(engine.items().size(), 3);
    EXPECT_TRUE(engine.isPlaying());
}

// The Automation button opens the editor; the clocks and positions made there are found again in a
// new session.
TEST_F(AppTest, ClocksEditedInTheAutomationEditorAreFoundAgainAfterARestart)
{
    UserDefaults::standard().setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
    QList<AutomationClockSlot> edited;
    {
        auto app = makeApp();
        app->acceptEarlyDevelopmentNotice();
        completeStartup(*app);
        ContentView content(*app);
        content.show();
        PlayoutLogView& panel = *content.logPane();
        QTest::mouseClick(panel.header().automationButton(), Qt::LeftButton);
        processEvents();
        auto* sheet = content.window()->findChild<PlayoutAutomationEditorSheet*>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        sheet->addNewClock();
        QTest::keyClicks(sheet->clockNameField(), QStringLiteral(" Late"));
        sheet->addSlot(AutomationSlotKind::imaging);
        sheet->addSlot(AutomationSlotKind::music);
        edited = panel.automation().settings().clockSlots;
        sheet->close();
        processEvents();
    }
    auto app = makeApp();
    app->acceptEarlyDevelopmentNotice();
    completeStartup(*app);
    ContentView content(*app);
    content.show();
    QTest::mouseClick(content.logPane()->header().automationButton(), Qt::LeftButton);
    processEvents();
    auto* sheet = content.window()->findChild<PlayoutAutomationEditorSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->clockNameField()->text(), QStringLiteral("Clock 2 Late"));
    EXPECT_EQ(content.logPane()->automation().settings().clockSlots, edited);
    EXPECT_EQ(sheet->clockList()->count(), 2);
}

} // namespace
} // namespace kestovane::test
