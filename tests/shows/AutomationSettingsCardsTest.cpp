// The automation editor's settings cards: each control writes the automation settings, follows
// them back, and the playlist preset boxes keep their list and reset the load status.
#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "SavedShowsTestSupport.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "ShowsTestSupport.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "shows/AutomationController.h"
#include "platform/foundation/UserDefaults.h"
#include "shows/AutomationSpotifyPreset.h"
#include "shows/PlaylistPageImporter.h"
#include "shows/PlayoutAutomationSettings.h"
#include "shows/views/AutomationSettingsCards.h"
#include "shows/views/PlayoutAutomationEditorSheet.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Checks the editor's settings cards in both directions: a control that is used writes the
// controller's settings, and settings changed elsewhere show up in the controls. The tests act on
// the cards through their accessors and read the result back through settings(), without a manual
// clock. Playlist loads go through the real importer to a local address, and these are waited for
// on the event loop. The sheet owns the flow between cards and controller, so it is created last
// and destroyed first.
class AutomationSettingsCardsTest : public SavedShowsTest {
protected:
    AutomationSettingsCardsTest()
    {
        // A test reaches no network: playlists are looked for on a loopback port nothing listens
        // on, unless a test serves them itself.
        UserDefaults::standard().setString(QLatin1String(kPlaylistPageAddressKey), QStringLiteral("http://127.0.0.1:9"));
        // Built after the address is set, so even a load begun by the sheet itself would stay on
        // the loopback.
        sheet = std::make_unique<PlayoutAutomationEditorSheet>(engine, library, imaging, automation);
        sheet->show();
        // A plain pointer into the sheet, valid until the destructor resets it.
        cards = sheet->settingsCards();
    }
    ~AutomationSettingsCardsTest() override { sheet.reset(); }

    // Returns a reference, so each call reads the present value; a test that needs the earlier one
    // has to copy it.
    const PlayoutAutomationSettings& settings() const { return automation.settings(); }
    // Stands for a change from outside the cards: a copy is edited and set in one go.
    void change(const std::function<void(PlayoutAutomationSettings&)>& edit)
    {
        PlayoutAutomationSettings next = settings();
        edit(next);
        automation.setSettings(next);
    }

    MusicLibraryManager library{home.file(QStringLiteral("cache"))};
    ImagingManager imaging{[](const QString&) { return ImagingMediaInfo{}; }};
    AutomationController automation{engine};
    std::unique_ptr<PlayoutAutomationEditorSheet> sheet;
    AutomationSettingsCards* cards = nullptr;
};

TEST_F(AutomationSettingsCardsTest, SteppersKeepTheirRangesAndStepsAndWriteTheSettings)
{
    // Member pointers let one loop check each stepper against the setting it writes. The last
    // column is the whole text at the minimum, prefix and suffix included.
    const struct {
        QSpinBox* (AutomationSettingsCards::*stepper)() const;
        int minimum, maximum, step;
        int PlayoutAutomationSettings::*field;
        const char* shownAtMinimum;
    } cases[] = {
        {&AutomationSettingsCards::targetStepper, 15, 360, 15, &PlayoutAutomationSettings::targetMinutes,
            "Build 15 min chunks"},
        {&AutomationSettingsCards::artistStepper, 0, 240, 5, &PlayoutAutomationSettings::artistSeparationMinutes,
            "Artist 0m"},
        {&AutomationSettingsCards::titleStepper, 0, 480, 15, &PlayoutAutomationSettings::titleSeparationMinutes,
            "Title 0m"},
        {&AutomationSettingsCards::artistCapStepper, 1, 6, 1, &PlayoutAutomationSettings::maxArtistPerHour,
            "Artist max 1/hr"},
    };
    for (const auto& row : cases) {
        QSpinBox* stepper = (cards->*row.stepper)();
        SCOPED_TRACE(stepper->prefix().toStdString());
        EXPECT_EQ(stepper->minimum(), row.minimum);
        EXPECT_EQ(stepper->maximum(), row.maximum);
        EXPECT_EQ(stepper->singleStep(), row.step);
        stepper->setValue(row.minimum);
        EXPECT_EQ(stepper->text(), QString::fromUtf8(row.shownAtMinimum));
        // Already at the minimum, so the step has no effect; it must not wrap round to the
        // maximum.
        stepper->stepDown();
        EXPECT_EQ(settings().*row.field, row.minimum) << "stops at the low end";
        stepper->stepUp();
        // One step up from the low end, for the target 15 + 15 = 30.
        EXPECT_EQ(settings().*row.field, row.minimum + row.step);
        stepper->setValue(row.maximum);
        // The same at the other end: a step beyond the maximum leaves the setting where it is.
        stepper->stepUp();
        EXPECT_EQ(settings().*row.field, row.maximum) << "stops at the high end";
    }
    // The first case left the target at its maximum, and the steppers tried after it have not
    // moved it.
    EXPECT_EQ(cards->targetStepper()->text(), QStringLiteral("Build 360 min chunks"));
}

TEST_F(AutomationSettingsCardsTest, FillTogglesAndSettingsFromElsewhereAreShown)
{
    cards->appendButton()->click();
    EXPECT_EQ(settings().appendMode, AutomationAppendMode::append);
    // The two fill buttons exclude each other, so choosing one has to release the other.
    EXPECT_FALSE(cards->replaceButton()->isChecked());
    cards->replaceButton()->click();
    EXPECT_EQ(settings().appendMode, AutomationAppendMode::replaceQueued);
    cards->autoStartToggle()->click();
    EXPECT_TRUE(settings().autoStart);
    // Copied before the click, so the test holds whatever the default is.
    const bool rested = settings().preferLeastRecentlyUsed;
    cards->preferRestedToggle()->click();
    EXPECT_EQ(settings().preferLeastRecentlyUsed, !rested);

    // The values lie within the steppers' ranges, since a spin box would otherwise show its limit
    // and not the setting.
    change([](PlayoutAutomationSettings& s) {
        s.targetMinutes = 120;
        s.maxArtistPerHour = 3;
        s.appendMode = AutomationAppendMode::append;
        // Names under .invalid are reserved and never resolve, so this text cannot lead to a real
        // page.
        s.spotifyCustomURLs = QStringLiteral("https://example.invalid/list");
    });
    EXPECT_EQ(cards->targetStepper()->text(), QStringLiteral("Build 120 min chunks"));
    EXPECT_EQ(cards->artistCapStepper()->text(), QStringLiteral("Artist max 3/hr"));
    EXPECT_TRUE(cards->appendButton()->isChecked());
    EXPECT_EQ(cards->customLinksField()->text(), QStringLiteral("https://example.invalid/list"));
}

TEST_F(AutomationSettingsCardsTest, PresetBoxesKeepTheListAndResetTheLoadStatus)
{
    const QString hits = rawValue(AutomationSpotifyPreset::todaysTopHits);
    const QString mint = rawValue(AutomationSpotifyPreset::mint);
    change([&](PlayoutAutomationSettings& s) {
        s.spotifyEnabled = true;
        // One preset is listed twice on purpose, to show that unchecking removes both entries.
        s.spotifyPlaylistIDs = {hits, mint, hits};
    });
    // The cases build on each other: each starts from the list the one before left, so their order
    // matters. {hits, mint, hits} loses both hits and becomes {mint}, then checking hits again
    // puts it at the end.
    const struct {
        QString preset;
        bool on;
        QStringList listAfter;
    } cases[] = {
        {mint, true, {hits, mint, hits}},  // already listed: unchanged
        {hits, false, {mint}},             // listed twice: both go
        {hits, true, {mint, hits}},        // appended at the end
        {hits, true, {mint, hits}},
    };
    for (const auto& row : cases) {
        // Set before each write, so that the reset to "Not loaded" can be seen.
        cards->setSpotifyStatus(QStringLiteral("3 tracks"));
        cards->writePresetSelection(row.preset, row.on);
        EXPECT_EQ(settings().spotifyPlaylistIDs, row.listAfter) << row.preset.toStdString();
        // The first and last cases leave the list as it was, and the status is reset all the same.
        EXPECT_EQ(cards->spotifyStatusLabel()->text(), QStringLiteral("Not loaded"));
        EXPECT_TRUE(automation.playlistTracks().isEmpty());
    }
    ASSERT_EQ(cards->presetBoxes().size(), fixedPresets().size());
    for (QCheckBox* box : cards->presetBoxes()) {
        // The list is now {mint, hits}, so these two boxes are checked and no other. A box's text
        // is the same value that the list stores.
        EXPECT_EQ(box->isChecked(), box->text() == mint || box->text() == hits) << box->text().toStdString();
    }
    // A click on a box is the same write.
    cards->presetBoxes().constFirst()->click();
    // The first box belongs to hits and was checked, so the click takes it out and leaves mint.
    EXPECT_EQ(settings().spotifyPlaylistIDs, QStringList{mint});
}

TEST_F(AutomationSettingsCardsTest, PlaylistControlsAreDisabledWhileThePlaylistIsOff)
{
    // Goes back to off at the end, so disabling is also checked after the controls were enabled.
    for (const bool on : {false, true, false}) {
        change([on](PlayoutAutomationSettings& s) { s.spotifyEnabled = on; });
        EXPECT_EQ(cards->usePlaylistToggle()->isChecked(), on);
        EXPECT_EQ(cards->customLinksField()->isEnabled(), on);
        EXPECT_EQ(cards->refreshButton()->isEnabled(), on);
        for (QCheckBox* box : cards->presetBoxes()) {
            EXPECT_EQ(box->isEnabled(), on);
        }
    }
    // The switch itself stays usable while the playlist is off, or it could not be turned on
    // again.
    cards->usePlaylistToggle()->click();
    EXPECT_TRUE(settings().spotifyEnabled);
}

TEST_F(AutomationSettingsCardsTest, LibraryCardFollowsTheLog)
{
    EXPECT_EQ(cards->musicFigure()->text(), QStringLiteral("0"));
    EXPECT_EQ(cards->queuedFigure()->text(), QStringLiteral("0"));
    EXPECT_EQ(cards->activeLogFigure()->text(), QStringLiteral("0m"));
    PlayoutItem item = songRow(QStringLiteral("Row"));
    // Two rows of 4:00 make the 8 minutes expected below.
    item.duration = QStringLiteral("4:00");
    // The same item twice counts as two rows, and the figures follow at once, without waiting.
    engine.appendItems({item, item});
    EXPECT_EQ(cards->queuedFigure()->text(), QStringLiteral("2"));
    EXPECT_EQ(cards->activeLogFigure()->text(), QStringLiteral("8m"));
    saveScreenshot(*sheet, QStringLiteral("automation-editor-cards"));
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
}

TEST_F(AutomationSettingsCardsTest, RefreshLoadsThePlaylistThroughTheImporter)
{
    LocalHttpServer server;
    // Replaces the loopback address from the constructor. The sheet exists already, so this works
    // because the address is looked up when a load starts.
    UserDefaults::standard().setString(QLatin1String(kPlaylistPageAddressKey), server.baseURL());
    // Waits for both the cards and the controller, as either may still be busy when the other is
    // done. The result is false if that does not happen in time, hence the ASSERT around each
    // call.
    const auto settle = [&] { return processEventsUntil([&] { return !cards->isLoadingSpotify() && !automation.isFetching(); }); };
    // One track, none and several, because the status words each differently.
    const struct {
        const char* page;
        const char* status;
        qsizetype tracks;
    } loads[] = {
        {R"([{"title":"Song 1","subtitle":"Artist 1"}])", "1 track", 1},
        {R"([])", "No tracks", 0},
        {R"([{"title":"Song 1","subtitle":"Artist 1"},{"title":"Song 2","subtitle":"Artist 2"}])", "2 tracks", 2},
    };
    // The page has to be ready before the settings change, which may start a load by itself;
    // settle() then lets that finish before the loop begins.
    server.body = playlistPageOf(loads[0].page);
    change([](PlayoutAutomationSettings& s) {
        s.spotifyEnabled = true;
        s.spotifyPlaylistIDs.clear();
        s.spotifyCustomURLs = kPlaylistID;
    });
    ASSERT_TRUE(settle());
    for (const auto& row : loads) {
        server.body = playlistPageOf(row.page);
        cards->refreshButton()->click();
        // Shown by the click itself, before the event loop has had a turn to answer the request.
        EXPECT_EQ(cards->spotifyStatus(), QStringLiteral("Loading"));
        EXPECT_EQ(cards->refreshButton()->text(), QStringLiteral("Loading"));
        EXPECT_FALSE(cards->refreshButton()->isEnabled());
        ASSERT_TRUE(settle());
        EXPECT_EQ(cards->spotifyStatus(), QString::fromUtf8(row.status));
        // The empty page in the middle brings the count from 1 to 0, so a load replaces the
        // earlier tracks and does not add to them.
        EXPECT_EQ(automation.playlistTracks().size(), row.tracks);
        EXPECT_TRUE(cards->refreshButton()->isEnabled());
    }
    // Remembered to show that the unforced load below sends no further request.
    const qsizetype requests = server.paths.size();
    cards->loadSpotifyTracks(false);
    EXPECT_EQ(cards->spotifyStatus(), QStringLiteral("2 tracks")) << "tracks held: nothing to do";
    EXPECT_EQ(server.paths.size(), requests);

    // The playlist stays on but names nothing to load. Even a forced load then ends with "Missing
    // URL" and keeps the two tracks.
    change([](PlayoutAutomationSettings& s) { s.spotifyCustomURLs.clear(); });
    ASSERT_TRUE(settle());
    cards->loadSpotifyTracks(true);
    EXPECT_EQ(cards->spotifyStatus(), QStringLiteral("Missing URL"));
    EXPECT_EQ(automation.playlistTracks().size(), 2) << "earlier tracks stay";

    // Off differs from a missing link: here the tracks are dropped as well.
    change([](PlayoutAutomationSettings& s) { s.spotifyEnabled = false; });
    cards->loadSpotifyTracks(true);
    EXPECT_EQ(cards->spotifyStatus(), QStringLiteral("Off"));
    EXPECT_TRUE(automation.playlistTracks().isEmpty());
}

} // namespace
