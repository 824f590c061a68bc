// Opening the segue editor from the log and writing back what it saves, against a fake editor
// window that keeps what it was opened with.

#include "../PlaybackFixture.h"
#include "../../segues/SegueVoiceTakeFakes.h"

#include "EventLoopWait.h"
#include "ScriptedAlertService.h"
#include "analysis/AudioAnalysisRequests.h"
#include "segues/SegueEditorModel.h"
#include "segues/SegueVoiceTake.h"

#include "playout/SavedSegueStore.h"
#include "playout/views/PlayoutLogDelegate.h"
#include "playout/views/PlayoutLogListView.h"
#include "playout/views/PlayoutLogSegueEditing.h"
#include "playout/views/PlayoutLogView.h"

#include <QTest>
#include <QVBoxLayout>

#include <limits>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Checks the way from the log into the segue editor and back. A click on the panel or a direct
// call makes the panel build a request, the fake editor keeps it in `opened`, and the test plays
// the editor's part by calling the request's callbacks. What those callbacks did is then read from
// the engine's items. Two later tests put the real editor model and voice take between the request
// and the callbacks, and three render audio and measure what is heard. The fake editor has to be
// attached before a request can be caught.
PlayoutItem editingLaidOver(PlayoutItem item, double start)
{
    item.segueToNext.mode = SegueSettings::Mode::overlay;
    item.segueToNext.overlayStartSeconds = start;
    return item;
}

class PlayoutLogSegueEditingTest : public PlaybackFixture {
protected:
    // The body runs after the members are built, so `panel` already exists here. With no margins
    // it fills the whole window, which gives the list a fixed size for the tests that click on
    // rows.
    PlayoutLogSegueEditingTest()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&panel);
        window.resize(560, 720);
    }

    void attachFakeEditor()
    {
        panel.setSegueEditorWindow([this](SegueEditorRequest request) { opened.append(std::move(request)); });
    }
    PlayoutLogSegueEditing& editing() { return panel.segueEditing(); }
    QStringList titles() const { return titlesOf(engine.items()); }
    // Finds the first row with this title. The title must be in the log, because the search result
    // is dereferenced as it stands; with equal titles the topmost row wins.
    const PlayoutItem& item(const QString& title) const
    {
        const QList<PlayoutItem>& items = engine.items();
        return *std::find_if(items.cbegin(), items.cend(), [&title](const PlayoutItem& row) { return row.title == title; });
    }
    // Copies the hand-over settings of the whole log in row order, so that one comparison shows
    // whether a callback touched any row.
    QList<SegueSettings> segues() const
    {
        QList<SegueSettings> all;
        for (const PlayoutItem& row : engine.items()) {
            all.append(row.segueToNext);
        }
        return all;
    }
    void click(const QPoint& point) { QTest::mouseClick(panel.list().viewport(), Qt::LeftButton, Qt::NoModifier, point); }
    // The chip lies in the strip below the row proper: down by the row height, then half the
    // strip's height to reach its middle. The entry rectangle is used in viewport coordinates,
    // which is also where `click` sends the mouse.
    QPoint chipPoint(int row) const
    {
        const QRect entry = panel.list().entryRect(engine.items().at(row).id);
        return QPoint(entry.left() + 60, entry.top() + PlayoutLogDelegate::rowHeight + PlayoutLogDelegate::segueRowHeight / 2);
    }
    // Asks the delegate's own hit test where the button is, so the test holds no button position
    // of its own. It walks from the right edge to the left at half the row height and returns the
    // first point that hits; a row without the button gives nullopt.
    std::optional<QPoint> overlayButtonPoint(int row) const
    {
        const QRect entry = panel.list().entryRect(engine.items().at(row).id);
        for (int x = entry.right(); x > entry.left(); x -= 2) {
            const QPoint point(x, entry.top() + PlayoutLogDelegate::rowHeight / 2);
            const auto hit = panel.list().delegate().hitTest(row, entry, point);
            if (hit && hit->kind == PlayoutLogDelegate::Hit::Kind::button
                && hit->button == PlayoutRowPresentation::Button::editOverlay) {
                return point;
            }
        }
        return std::nullopt;
    }

    SavedSegueStore store;
    QWidget window;
    // Declared after the store and the window because its constructor takes both. Being destroyed
    // before the window, it has left its parent by the time the window deletes its children.
    PlayoutLogView panel{engine, store, &window};
    QList<SegueEditorRequest> opened;
};

TEST_F(PlayoutLogSegueEditingTest, TheChipOpensTheHandOverWithTheOverlayRidingOnTheNextSong)
{
    PlayoutItem a = songRow("A");
    a.segueToNext.overlapSeconds = 2.0;
    // This value must not reach the editor. Track B's gain is read from B's own settings, so the
    // request has to show the 1.6 set on B below and not this 0.5.
    a.segueToNext.trackBGain = 0.5;
    // The start of -3 lies before the next song begins. The volume and the trim set after it mark
    // what a save from the A to B editor must leave alone.
    PlayoutItem overlay = editingLaidOver(imagingRow("X"), -3.0);
    overlay.segueToNext.trackAVolumeStart = 0.8;
    overlay.segueToNext.trimTrackAEndSeconds = 0.5;
    PlayoutItem b = songRow("B");
    b.segueToNext.trackAGain = 1.6;
    engine.setItems({a, overlay, b, songRow("C")});
    window.show();

    // Both ways in are tried before an editor window is set. The same chip click is repeated
    // afterwards, so the first silence cannot come from a click that missed.
    click(chipPoint(0));
    const auto overlayButton = overlayButtonPoint(1);
    ASSERT_TRUE(overlayButton);
    click(*overlayButton);
    EXPECT_TRUE(opened.isEmpty()) << "without an editor window the chip and the overlay button open nothing";
    EXPECT_FALSE(panel.list().delegate().isSegueEditingEnabled());

    attachFakeEditor();
    click(chipPoint(0));
    ASSERT_EQ(opened.size(), 1);
    // This reference points into `opened` and is used only until the next request arrives, since
    // appending may move the elements. The second request is therefore read through
    // `opened.at(1)`.
    const SegueEditorRequest& request = opened.at(0);
    EXPECT_EQ(request.trackA.id, a.id);
    EXPECT_EQ(request.trackB.id, b.id);
    ASSERT_TRUE(request.incomingOverlayPartner);
    EXPECT_EQ(request.incomingOverlayPartner->id, overlay.id);
    EXPECT_EQ(request.incomingOverlayOffsetSeconds, 0.0) << "a negative start is raised to 0";
    EXPECT_EQ(request.existingSettings.overlapSeconds, 2.0);
    EXPECT_EQ(request.existingSettings.trackBGain, 1.6) << "track B's own gain";
    EXPECT_TRUE(request.onVoiceTrackRecorded);

    SegueSettings edited = request.existingSettings;
    edited.overlapSeconds = 3.0;
    edited.overlayDuckingEnabled = true;
    edited.overlayDuckingReduction = 0.6;
    edited.overlayDuckingFadeSeconds = 0.4;
    // One save writes to two rows. The overlap of 3.0 goes to A, while the ducking fields and the
    // second argument, the overlay's new start of 4.5, go to X.
    request.onSave(edited, 4.5);
    EXPECT_EQ(item("A").segueToNext.overlapSeconds, 3.0);
    const SegueSettings moved = item("X").segueToNext;
    EXPECT_EQ(moved.mode, SegueSettings::Mode::overlay);
    EXPECT_EQ(moved.overlayStartSeconds, 4.5);
    EXPECT_TRUE(moved.overlayDuckingEnabled);
    EXPECT_EQ(moved.overlayDuckingReduction, 0.6);
    EXPECT_EQ(moved.overlayDuckingFadeSeconds, 0.4);
    EXPECT_EQ(moved.trackAVolumeStart, 0.8) << "the overlay's own volumes and trims stay";
    EXPECT_EQ(moved.trimTrackAEndSeconds, 0.5);

    // The save moved no rows, so X is still row 1. Its own button opens X against B and not A
    // against B, and that request carries no callback for recording a voice track.
    click(*overlayButtonPoint(1));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(1).trackA.id, overlay.id);
    EXPECT_EQ(opened.at(1).trackB.id, b.id);
    EXPECT_FALSE(opened.at(1).onVoiceTrackRecorded);
}

TEST_F(PlayoutLogSegueEditingTest, OverlaySavesLayTheItemOverItsPartner)
{
    attachFakeEditor();
    const PlayoutItem sweeper = imagingRow("sweeper");
    const PlayoutItem song = songRow("song");
    engine.setItems({sweeper, song});
    // The row number names track B, here the song in row 1, while track A is passed as an item.
    // The later tests call it in the same way.
    editing().openSegueEditor(1, std::nullopt, sweeper);
    ASSERT_EQ(opened.size(), 1);
    SegueSettings overlay = opened.at(0).existingSettings;
    // Choosing the mode is all it takes to lay A over B. The sweeper already stands right above
    // the song, so no row has to move.
    overlay.mode = SegueSettings::Mode::overlay;
    opened.at(0).onSave(overlay, std::nullopt);
    EXPECT_TRUE(engine.hasOverlaySegue(0)) << "the summary-row save made track A an overlay of track B";
    EXPECT_EQ(titles(), QStringList({"sweeper", "song"}));

    // No row follows the overlay, so it has no next song to lie on. This is the case in which the
    // partner has to be looked for upwards.
    engine.setItems({songRow("above"), editingLaidOver(imagingRow("last"), 1.0)});
    editing().openOverlayEditor(engine.items().at(1).id);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(1).trackA.title, "last");
    EXPECT_EQ(opened.at(1).trackB.title, "above") << "an overlay on the last row pairs with the row above";
    SegueSettings placed = opened.at(1).existingSettings;
    // Three values are set to be overruled or ignored. The mode stays overlay although transition
    // is saved, the start of -2 is raised to 0, and the 9.0 passed beside the settings is not used
    // as this item's start.
    placed.mode = SegueSettings::Mode::transition;
    placed.overlayStartSeconds = -2.0;
    opened.at(1).onSave(placed, 9.0);
    EXPECT_EQ(titles(), QStringList({"last", "above"})) << "laid over its partner, it moves above it";
    EXPECT_EQ(item("last").segueToNext.mode, SegueSettings::Mode::overlay);
    EXPECT_EQ(item("last").segueToNext.overlayStartSeconds, 0.0);
}

TEST_F(PlayoutLogSegueEditingTest, ARecordedVoiceTrackGoesInAfterTrackAAndIsLaidOverTrackB)
{
    attachFakeEditor();
    // The stored gain is held between 0 and 10: 12 becomes 10 and -1 becomes 0, while 0.6 passes
    // unchanged. NaN has no place in that range and becomes the neutral 1.
    const struct {
        double recordedGain;
        double storedGain;
    } cases[] = {{0.6, 0.6}, {12.0, 10.0}, {-1.0, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 1.0}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.recordedGain);
        // The loop shares one engine and one request list, so both are set afresh. Otherwise
        // `opened.at(0)` would be the first case's request, whose track A is a row that has been
        // replaced.
        opened.clear();
        engine.setItems({song("A", 0.1f, 4), song("B", 0.1f, 4), song("C", 0.1f, 4)});
        editing().openSegueEditor(1, std::nullopt, engine.items().at(0));
        ASSERT_EQ(opened.size(), 1);
        PlayoutItem voiceTrack = song("VT", 0.1f, 1);
        voiceTrack.isVoiceTrack = true;
        voiceTrack.segueToNext.trackAGain = row.recordedGain;
        // An overlap that must not survive: a row laid over the next one is stored with 0.
        voiceTrack.segueToNext.overlapSeconds = 1.5;
        opened.at(0).onVoiceTrackRecorded(voiceTrack);
        EXPECT_EQ(titles(), QStringList({"A", "VT", "B", "C"}));
        const PlayoutItem& inserted = item("VT");
        // From here on the values are those the insertion itself sets: the recorded item brought
        // only its gain, its overlap and the voice track mark. The reduction of 0.45 is the one
        // the later audio tests count on.
        EXPECT_TRUE(inserted.voiceTrackDuckingEnabled);
        EXPECT_EQ(inserted.segueToNext.mode, SegueSettings::Mode::overlay);
        EXPECT_EQ(inserted.segueToNext.overlapSeconds, 0.0);
        EXPECT_EQ(inserted.segueToNext.trackAGain, row.storedGain);
        EXPECT_EQ(inserted.segueToNext.trackBGain, 1.0);
        EXPECT_EQ(inserted.segueToNext.overlayStartSeconds, 0.0);
        EXPECT_TRUE(inserted.segueToNext.overlayDuckingEnabled);
        EXPECT_EQ(inserted.segueToNext.overlayDuckingReduction, 0.45);
        EXPECT_EQ(inserted.segueToNext.overlayDuckingFadeSeconds, 0.25);
        // Row 1 is the take, so the engine too sees it as lying over B in row 2.
        EXPECT_TRUE(engine.hasOverlaySegue(1));
    }
}

TEST_F(PlayoutLogSegueEditingTest, ATakeRecordedInTheEditorAirsWhereSaveLeftItAndDucksAsSet)
{
    attachFakeEditor();
    // The offsets rise and fall from case to case and differ from the reductions, so a value left
    // over from the case before, or the two being swapped, would show.
    const struct {
        double offset;
        double reduction;
    } cases[] = {{3.0, 0.25}, {0.5, 0.75}, {1.5, 0.5}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.offset);
        engine.stop();
        engine.clearLog();
        renderFor(0.05);
        opened.clear();
        // Each source has its own level: A 0.1, B 0.2 and the take 0.4. The thresholds below tell
        // them apart by level alone.
        engine.setItems({song("A", 0.1f, 1), song("B", 0.2f, 5)});
        editing().openSegueEditor(1, std::nullopt, engine.items().at(0));
        ASSERT_EQ(opened.size(), 1);
        PlayoutItem take = song("VT", 0.4f, 1);
        take.isVoiceTrack = true;
        opened.at(0).onVoiceTrackRecorded(take);
        // These settings were read when the editor opened, before there was a take. The save must
        // still find the take that was inserted since and give it the offset and the ducking.
        SegueSettings edited = opened.at(0).existingSettings;
        edited.overlayDuckingEnabled = true;
        edited.overlayDuckingReduction = row.reduction;
        edited.overlayDuckingFadeSeconds = 0.05;
        opened.at(0).onSave(edited, row.offset);
        EXPECT_EQ(item("VT").segueToNext.overlayStartSeconds, row.offset);

        const std::int64_t start = heardFrames();
        engine.play();
        // A lasts 1 s, then B starts and the take follows after the offset. The extra 0.6 s stops
        // inside the take's single second, so the last frames heard hold both B and the take.
        renderFor(1.0 + row.offset + 0.6);
        // A at 0.1 stays below 0.15 and B at 0.2 goes above it, so this is B's onset. Only the
        // take at 0.4 passes 0.35. Subtracting the two onsets gives the offset without relying on
        // when B came in.
        const double trackB = secondsUntilHeardAbove(start, 0.15f, 1.5);
        const double takeOnset = secondsUntilHeardAbove(start, 0.35f, 1.0 + row.offset + 0.6) - trackB;
        EXPECT_NEAR(takeOnset, row.offset, 512.0 / kRate + 1e-6) << "the take airs where it was placed";
        // The level is the full take plus the ducked song. With a reduction of 0.25 that is 0.4 +
        // 0.2 * 0.75 = 0.55, and with 0.75 it is 0.45. The fade of 0.05 s is long over by then.
        EXPECT_NEAR(heardSecondsAgo(0.01), 0.4f + 0.2f * float(1.0 - row.reduction), 1e-3) << "B ducked as set";
    }
}

// The editor's own model and take between the log and Save: a take recorded into a transition
// that never had an overlay is saved with the ducking it was inserted with, and airs so.
TEST_F(PlayoutLogSegueEditingTest, ATakeRecordedAndSavedInTheEditorDucksTheSongAsItWasRecorded)
{
    attachFakeEditor();
    AudioAnalysisRequests requests{home.file(QStringLiteral("data/AudioAnalysisCache-v3.json"))};
    AudioAnalysisRequests::setShared(&requests);
    ScriptedAlerts alerts;
    FakeVoiceTakeRecorder recorder; // a 2 s tone of amplitude 0.4, whose mean is 0
    FakeVoiceTakeLibrary library{home.file(QStringLiteral("VoiceTracks"))};
    engine.setItems({song("A", 0.1f, 1), song("B", 0.2f, 5)});
    editing().openSegueEditor(1, std::nullopt, engine.items().at(0));
    ASSERT_EQ(opened.size(), 1);
    // Ducking is off in the request the model is built from. If it is on after the save, the model
    // must have picked it up from the inserted take.
    ASSERT_FALSE(opened.at(0).existingSettings.overlayDuckingEnabled);
    {
        // The model and the take live only in this block, so the playback below depends on nothing
        // but the saved log.
        SegueEditorModel model(opened.at(0));
        SegueVoiceTake take(model, {&recorder, &library, nullptr, opened.at(0).onVoiceTrackRecorded});
        // The answer is queued before recording starts, so it is ready when the question comes.
        alerts->scriptedButtons.push_back(SegueVoiceTake::segueOnlyButton);
        take.startSegueVoiceTrack();
        clock.advance(1.0);
        take.stopSegueVoiceTrack();
        // Stopping does not finish the take at once. The event loop has to run until the model
        // says it is done, and only then can the log be expected to hold three rows.
        ASSERT_TRUE(processEventsUntil([&] { return !model.isFinalizingVoiceTrack(); }));
        ASSERT_EQ(titles().size(), 3) << "the take went into the log";
        // A copy taken before the save, so the comparison below sets the inserted values against
        // the saved ones.
        const SegueSettings inserted = engine.items().at(1).segueToNext;
        model.saveSegue();
        const SegueSettings saved = engine.items().at(1).segueToNext;
        EXPECT_EQ(saved.overlayDuckingEnabled, inserted.overlayDuckingEnabled);
        EXPECT_EQ(saved.overlayDuckingReduction, inserted.overlayDuckingReduction);
        EXPECT_EQ(saved.overlayDuckingFadeSeconds, inserted.overlayDuckingFadeSeconds);
    }
    // The shared pointer refers to a local of this test, so it is cleared while that local is
    // still alive.
    AudioAnalysisRequests::setShared(nullptr);

    const std::int64_t start = heardFrames();
    engine.play();
    // A takes the first second, then B and the 2 s take start together. Rendering 2.2 s covers the
    // measured stretch from 1.5 s to 2.0 s, which lies wholly under the take.
    renderFor(2.2);
    // Half a second under the take, once its ducking has faded in: the tone averages out and
    // what is left is B, ducked by 45 %.
    const std::int64_t from = start + std::llround(1.5 * kRate);
    double sum = 0;
    for (std::int64_t frame = from; frame < from + kRate / 2; ++frame) {
        sum += heardLeft(frame);
    }
    // The mean should be 0.2 * 0.55 = 0.11. Without ducking it would be 0.2, far outside the
    // tolerance of 0.01.
    EXPECT_NEAR(sum / (kRate / 2), 0.2 * (1.0 - 0.45), 0.01) << "B ducked under the take";
}

// A transition set to Overlay with a take recorded into it, through the editor's own model and
// take between the log and Save: the item on top is laid over the item beneath as overlay mode
// places it, the take lies on the item beneath at the offset the editor gave it, and the saved log
// airs all three, played from track A or from a song before it. Steady levels tell the songs
// apart (the carrier 0.2, the item on top 0.1); the take is a tone (0.4, mean 0) that shows as
// spread, over the carrier ducked by 45 %.
TEST_F(PlayoutLogSegueEditingTest, ATakeRecordedIntoAnOverlaySegueAirsWithBothTracks)
{
    attachFakeEditor();
    AudioAnalysisRequests requests{home.file(QStringLiteral("data/AudioAnalysisCache-v3.json"))};
    AudioAnalysisRequests::setShared(&requests);
    const struct {
        const char* name;
        bool overlayBeforeTake;
        bool trackBOnTop;   // B shorter than A: B lies on A
        bool leadSong;      // a song before track A starts the log
    } cases[] = {
        {"Overlay, then the take", true, false, false},
        {"the take, then Overlay", false, false, false},
        {"track B on top of track A", true, true, false},
        {"played from a song before track A", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.stop();
        engine.clearLog();
        renderFor(0.05);
        opened.clear();
        ScriptedAlerts alerts;
        FakeVoiceTakeRecorder recorder; // a 2 s tone of amplitude 0.4
        FakeVoiceTakeLibrary library{home.file(QStringLiteral("VoiceTracks"))};
        // The item on top is the 1 s song at 0.1 and the one beneath the 5 s song at 0.2. Only the
        // titles change places, so the same levels and times hold for every case.
        const PlayoutItem top = song(c.trackBOnTop ? "B" : "A", 0.1f, 1);
        const PlayoutItem beneath = song(c.trackBOnTop ? "A" : "B", 0.2f, 5);
        // A and B name the order in the log, `top` and `beneath` the order in the sound. In the
        // third case A is the long song and B lies on it.
        const PlayoutItem& a = c.trackBOnTop ? beneath : top;
        const PlayoutItem& b = c.trackBOnTop ? top : beneath;
        QList<PlayoutItem> rows = {a, b, song("after", 0.05f, 1)};
        if (c.leadSong) {
            rows.prepend(song("lead", 0.6f, 1));
        }
        engine.setItems(rows);
        // With a song before track A, track B is in row 2 and not 1, so its row is looked up.
        editing().openSegueEditor(int(rows.indexOf(b)), std::nullopt, a);
        ASSERT_EQ(opened.size(), 1);
        {
            SegueEditorModel model(opened.at(0));
            SegueVoiceTake take(model, {&recorder, &library, nullptr, opened.at(0).onVoiceTrackRecorded});
            // The moment at which Overlay is chosen decides whose ducking the item on top gets.
            // Chosen first, the box is still empty; chosen after the take, the take's ducking is
            // already in it.
            if (c.overlayBeforeTake) {
                model.setMode(SegueSettings::Mode::overlay);
            }
            alerts->scriptedButtons.push_back(SegueVoiceTake::segueOnlyButton);
            take.startSegueVoiceTrack();
            clock.advance(1.0);
            take.stopSegueVoiceTrack();
            ASSERT_TRUE(processEventsUntil([&] { return !model.isFinalizingVoiceTrack(); }));
            if (!c.overlayBeforeTake) {
                model.setMode(SegueSettings::Mode::overlay);
            }
            // The first start places the item on top, the second the take. Both count from the
            // start of the item beneath.
            model.setOverlayStartSeconds(1.0);
            model.setIncomingOverlayStartSeconds(2.0);
            model.saveSegue();
        }
        const QString takeTitle = "VT: A into B";
        const QString onTop = c.trackBOnTop ? "B" : "A";
        const QString carrier = c.trackBOnTop ? "A" : "B";
        // When B is on top the log began as A, B, after, so the save also has to lift B above A.
        // The take goes between the two.
        QStringList expected = {onTop, takeTitle, carrier, "after"};
        if (c.leadSong) {
            expected.prepend("lead");
        }
        EXPECT_EQ(titles(), expected) << "both overlays stand right before the item they lie on";
        EXPECT_EQ(item(onTop).segueToNext.overlayStartSeconds, 1.0);
        EXPECT_EQ(item(takeTitle).segueToNext.overlayStartSeconds, 2.0);
        EXPECT_EQ(item(takeTitle).segueToNext.overlayDuckingReduction, 0.45) << "the take keeps its own ducking";

        const std::int64_t start = heardFrames();
        engine.play();
        renderFor(c.leadSong ? 6.5 : 5.5);
        // The windows below count from the start of the item beneath. A lead song of 1 s puts that
        // start `kRate` frames later.
        const std::int64_t origin = start + (c.leadSong ? kRate : 0);
        // The item on top sounds from 1 s to 2 s, the take from 2 s to 4 s and the item beneath up
        // to 5 s. Each window keeps at least 0.2 s away from these edges, so no fade falls into
        // it.
        const auto beneathAlone = heardBetween(origin, 0.2, 0.8);
        const auto withTop = heardBetween(origin, 1.2, 1.8);
        const auto withTake = heardBetween(origin, 2.5, 3.5);
        const auto beneathAgain = heardBetween(origin, 4.2, 4.8);
        EXPECT_NEAR(beneathAlone.mean, 0.2, 0.01) << "the item beneath is heard from its start";
        // The item on top ducks the item beneath as the editor's box said: by 45 % when the take
        // was recorded before Overlay was chosen (the take's own ducking filled the box then).
        const SegueSettings topSegue = item(onTop).segueToNext;
        const double topDucking = topSegue.overlayDuckingEnabled ? 1.0 - topSegue.overlayDuckingReduction : 1.0;
        EXPECT_EQ(topSegue.overlayDuckingEnabled, !c.overlayBeforeTake);
        // Without ducking the sum is 0.1 + 0.2 = 0.3. With the take's 45 % it is 0.1 + 0.11 =
        // 0.21.
        EXPECT_NEAR(withTop.mean, 0.1 + 0.2 * topDucking, 0.01) << "the item on top is heard over it";
        EXPECT_NEAR(withTake.mean, 0.2 * 0.55, 0.01) << "the item beneath, ducked 45 % under the take";
        EXPECT_GT(withTake.spread, 0.2) << "the take is heard";
        // Two steady levels have almost no spread, so this also shows that the take has not come
        // in before its 2 s.
        EXPECT_LT(withTop.spread, 0.01);
        EXPECT_NEAR(beneathAgain.mean, 0.2, 0.01);
    }
    AudioAnalysisRequests::setShared(nullptr);
}

TEST_F(PlayoutLogSegueEditingTest, SavesAfterTheLogChangedFindTheirItemsByIdOnly)
{
    attachFakeEditor();
    engine.setItems({songRow("A"), songRow("B"), songRow("C")});
    editing().openSegueEditor(1, std::nullopt, engine.items().at(0));
    // Only track A leaves; B and C stay. Both callbacks of the open request must now do nothing,
    // although the row number it was opened with still exists.
    engine.removeItems({0});
    // Taken after the removal, so that the comparison shows the callbacks' work alone.
    const QList<SegueSettings> before = segues();
    SegueSettings edited;
    edited.overlapSeconds = 2.5;
    opened.at(0).onSave(edited, std::nullopt);
    opened.at(0).onVoiceTrackRecorded(songRow("VT"));
    EXPECT_EQ(segues(), before) << "track A has left the log";
    EXPECT_EQ(titles(), QStringList({"B", "C"}));

    engine.setItems({songRow("A"), songRow("B"), songRow("C")});
    editing().openSegueEditor(1, std::nullopt, engine.items().at(0));
    engine.removeItems({1}); // C now stands where B stood
    SegueSettings overlay;
    overlay.mode = SegueSettings::Mode::overlay;
    // An overlay needs its partner, and B is gone. Going by row number would lay A over C, which
    // now stands in row 1.
    opened.at(1).onSave(overlay, std::nullopt);
    EXPECT_EQ(titles(), QStringList({"A", "C"}));
    EXPECT_FALSE(engine.hasOverlaySegue(0)) << "A is not laid over the row that took B's place";
    EXPECT_EQ(item("C").segueToNext, SegueSettings());
    // The same request is saved again, this time as a plain segue. It writes only to A, so A still
    // being in the log is enough.
    opened.at(1).onSave(edited, std::nullopt);
    EXPECT_EQ(item("A").segueToNext.overlapSeconds, 2.5) << "a plain segue needs no partner";
    EXPECT_EQ(item("C").segueToNext, SegueSettings());
}

} // namespace
