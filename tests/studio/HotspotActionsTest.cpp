/*
 * Checks what happens to hotspot pads when an item is dropped on them, when they are cleared,
 * stopped or removed from the wall, and when their player reaches its end. Tests act through the
 * manager and compare up to three views of the result: its pads and playing set, the slots loaded
 * again from the defaults, and the recorded output. Several start from soundingPad(), whose pad is
 * already audible and carries custom settings, so that both the silence and the settings that must
 * survive can be seen.
 */
#include "HotspotRig.h"

#include "studio/HotspotPadVoice.h"

#include "platform/audio/MediaPlayer.h"
#include "studio/HotspotSlotStore.h"

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

class HotspotActionsTest : public HotspotRig {
protected:
    HotspotActionsTest() { makeManager(); }

    const HotspotSlot& pad(int index) { return manager->padSlots().at(index); }
    // Loads through a new store each time, so the result is what was saved to the defaults and not
    // the manager's own list.
    QList<HotspotSlot> storedSlots() { return HotspotSlotStore(defaults.get()).loadSlots(); }

    // Pad `index` with a custom colour, volume, fades and action, sounding a long clip.
    HotspotSlot soundingPad(int index)
    {
        // The clip lasts 5 s and only 0.3 s of it is played here, so a pad that falls silent later
        // in a test was stopped and did not run out.
        const HotspotSlot slot = loadPad(index, flatFile(QStringLiteral("bed%1.wav").arg(index), 5.0), [](HotspotSlot& s) {
            s.colorHex = "#123456";
            s.volume = 80;
            s.fadeOutSeconds = 3;
            s.endFadeEnabled = true;
            s.secondaryAction = HotspotSlot::SecondaryAction::stop;
        });
        press(slot);
        advance(0.3);
        EXPECT_TRUE(manager->isPlaying(slot.id));
        return pad(index);
    }
};

TEST_F(HotspotActionsTest, ADropPutsTheItemOnThePadAndSilencesIt)
{
    struct Case {
        const char* name;
        QString title; // the pad's title before the drop
        std::optional<double> trimStart, trimEnd, trimDuration;
        QString expectedTitle;
        double expectedTrimStart, expectedTrimEnd;
    };
    // The payload gives the end of the sound as a position, the pad keeps the length cut off the
    // end: 4.0 - 3.5 = 0.5. Without the total length that can't be worked out and stays 0, and a
    // start of -2.0 becomes 0. The drop goes to index 2, so only "Hotspot 3" counts as its default
    // title and gives way to the item's; "Hotspot 1" is kept like a custom one.
    const Case cases[] = {
        {"default title with silence trims", "Hotspot 3", 0.4, 3.5, 4.0, "Song", 0.4, 0.5},
        {"custom title without trims", "Laugh", std::nullopt, std::nullopt, std::nullopt, "Laugh", 0, 0},
        {"default title of another position", "Hotspot 1", -2.0, 4.0, 4.0, "Hotspot 1", 0, 0},
        {"end only without the length", "Hotspot 3", std::nullopt, 3.0, std::nullopt, "Song", 0, 0},
    };
    const QUrl song = flatFile("song.wav", 4.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so it still holds the old settings after assign() has changed the pad.
        HotspotSlot before = soundingPad(2);
        before.title = c.title;
        manager->updateSlot(before);

        PlayoutDragPayload payload = songPayload(song, "Song");
        payload.silenceTrimStart = c.trimStart;
        payload.silenceTrimEnd = c.trimEnd;
        payload.silenceTrimDuration = c.trimDuration;
        manager->assign(payload, before.id);

        const HotspotSlot& after = pad(2);
        EXPECT_FALSE(manager->isPlaying(after.id)) << "a sounding pad falls silent";
        EXPECT_EQ(manager->progressOf(after.id), 0.0);
        EXPECT_EQ(after.title, c.expectedTitle);
        EXPECT_EQ(after.url, song);
        EXPECT_EQ(after.itemTitle, "Song");
        EXPECT_EQ(after.itemArtist, "The Artist");
        EXPECT_EQ(after.itemType, "song");
        EXPECT_EQ(after.trimStart, c.expectedTrimStart);
        EXPECT_EQ(after.trimEnd, c.expectedTrimEnd);
        EXPECT_EQ(after.colorHex, before.colorHex);
        EXPECT_EQ(after.volume, before.volume);
        EXPECT_EQ(after.fadeOutSeconds, before.fadeOutSeconds);
        EXPECT_EQ(after.endFadeEnabled, before.endFadeEnabled);
        EXPECT_EQ(after.secondaryAction, before.secondaryAction);
        EXPECT_EQ(storedSlots().at(2), after) << "saved";
    }
}

TEST_F(HotspotActionsTest, ADropOnAPadThatIsGoneOrOfAForeignFileChangesNothing)
{
    const QList<HotspotSlot> before = manager->padSlots();
    // Each call has one thing wrong: here the file is fine and the id belongs to no pad, in the
    // next the pad exists and the URL is not a local file.
    manager->assign(songPayload(flatFile("song.wav", 1.0), "Song"), QUuid::createUuid());
    manager->assign(songPayload(QUrl("http://example.com/a.mp3"), "Web"), pad(0).id);
    EXPECT_EQ(manager->padSlots(), before);
}

TEST_F(HotspotActionsTest, ClearingAPadStopsItAndRemovesItsAudio)
{
    const HotspotSlot before = soundingPad(1);
    // soundingPad() sets no trims; they are added here so that the zeros expected after clearing
    // show a reset.
    HotspotSlot trimmed = before;
    trimmed.trimStart = 0.5;
    trimmed.trimEnd = 0.25;
    manager->updateSlot(trimmed);

    manager->clearSlot(before.id);

    const HotspotSlot& after = pad(1);
    EXPECT_FALSE(manager->isPlaying(after.id));
    EXPECT_FALSE(after.hasAudio());
    EXPECT_FALSE(after.itemTitle);
    EXPECT_EQ(after.trimStart, 0);
    EXPECT_EQ(after.trimEnd, 0);
    EXPECT_EQ(after.title, before.title);
    EXPECT_EQ(after.colorHex, before.colorHex);
    EXPECT_EQ(after.volume, before.volume);
    EXPECT_EQ(after.secondaryAction, before.secondaryAction);
    EXPECT_EQ(manager->playerOf(after.id), nullptr);
    EXPECT_EQ(storedSlots().at(1), after);
    // Drops what was recorded while the pad sounded, so that firstSound() looks at new output
    // only; -1 means it found none.
    output().clearRecording();
    advance(0.2);
    EXPECT_EQ(firstSound(), -1);
}

TEST_F(HotspotActionsTest, TheSlotCountStaysWithinOneToTwelve)
{
    struct Case {
        int from;
        int requested;
        int expected;
    };
    // Requests outside the range are clamped, 0 to 1 and 20 to 12; the last two cases grow and
    // shrink the wall within it.
    for (const Case& c : {Case{6, 0, 1}, Case{6, 20, 12}, Case{4, 6, 6}, Case{8, 6, 6}}) {
        SCOPED_TRACE(testing::Message() << c.from << " → " << c.requested);
        manager->setPadSlots(HotspotManager::makeDefaultSlots(c.from));
        manager->setSlotCount(c.requested);
        // An ASSERT, because pad() below indexes the last expected slot.
        ASSERT_EQ(manager->padSlots().size(), c.expected);
        EXPECT_EQ(pad(c.expected - 1).title, QStringLiteral("Hotspot %1").arg(c.expected));
        EXPECT_EQ(pad(c.expected - 1).colorHex, HotspotSlot::palette().at(c.expected - 1));
        EXPECT_EQ(storedSlots(), manager->padSlots());
    }
}

TEST_F(HotspotActionsTest, ShrinkingTheWallStopsTheRemovedPadsFirst)
{
    manager->setSlotCount(8);
    const HotspotSlot seventh = soundingPad(6);
    const HotspotSlot eighth = soundingPad(7);
    const HotspotSlot first = soundingPad(0);
    QList<qsizetype> padsAtEachStop;
    // Connected after the three pads have started, so only stops are noted. Each entry is the size
    // of the wall at that moment: an entry of 6 would mean the pad had left the list before it was
    // stopped.
    QObject::connect(manager.get(), &HotspotManager::playingSlotIDsChanged,
        [&] { padsAtEachStop << manager->padSlots().size(); });

    manager->setSlotCount(6, HotspotManager::PadsWithAudio::remove);

    EXPECT_EQ(padsAtEachStop, QList<qsizetype>({8, 8})) << "pads 7 and 8 stopped while still on the wall";
    EXPECT_EQ(manager->playingSlotIDs(), QSet<QUuid>({first.id}));
    EXPECT_EQ(manager->playerOf(seventh.id), nullptr);
    output().clearRecording();
    advance(0.2);
    // The expected level is the clip's 0.5 times the pad's volume of 80 percent, 0.4; a removed
    // pad still sounding would add to it.
    EXPECT_NEAR(sample(recordedFrames() - 4800), 0.5f * 0.8f, 1e-4) << "only pad 1 sounds";
}

TEST_F(HotspotActionsTest, StopAllSilencesEveryPad)
{
    const HotspotSlot a = soundingPad(0);
    const HotspotSlot b = soundingPad(3);
    // One pad is already fading and the other plays at its full level, so stopAll() is tried on
    // both states at once.
    manager->fadeOut(b);
    const std::int64_t stoppedAt = recordedFrames();
    const float level = std::abs(sample(stoppedAt - 1));
    manager->stopAll();
    EXPECT_TRUE(manager->playingSlotIDs().isEmpty());
    EXPECT_EQ(manager->progressOf(a.id), 0.0);
    advance(0.5);
    const auto rampFrames = std::int64_t(HotspotPadVoice::kStopDeclickSeconds * kRate);
    EXPECT_EQ(firstSound(stoppedAt + rampFrames), -1) << "silent once the de-click ramp is over";
    float largestStep = 0;
    // Starts by comparing the first frame after the stop with the last one before it, so a jump at
    // the cut itself counts too.
    for (std::int64_t frame = stoppedAt; frame < stoppedAt + rampFrames; ++frame) {
        largestStep = std::max(largestStep, std::fabs(sample(frame) - sample(frame - 1)));
    }
    // A straight ramp from level to zero falls by level / rampFrames a frame; 2 percent is left as
    // tolerance. A hard cut would show up as one step as large as level.
    EXPECT_LE(largestStep, 1.02f * level / float(rampFrames)) << "no step above the ramp's own slope";
}

TEST_F(HotspotActionsTest, ThePlayerFinishingStopsThePad)
{
    const HotspotSlot slot = loadPad(0, flatFile("short.wav", 0.2));
    press(slot);
    MediaPlayer* player = manager->playerOf(slot.id);
    ASSERT_NE(player, nullptr);
    // The end is signalled by hand, with the id of the item the player holds, so the test need not
    // play the clip out.
    emit player->didPlayToEndTime(player->currentItemId());
    EXPECT_FALSE(manager->isPlaying(slot.id));
}

} // namespace
} // namespace kestovane::test
