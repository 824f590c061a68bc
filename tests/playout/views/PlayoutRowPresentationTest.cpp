// What a log row shows: its times and countdown, and the look that tells on air, played,
// selected, overlay and voice-track rows apart.

#include "../PlayoutTestItems.h"

#include "platform/views/NamedColor.h"
#include "playout/views/PlayoutRowPresentation.h"

#include <gtest/gtest.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;
using Button = PlayoutRowPresentation::Button;

// A fixed moment instead of the clock, so each countdown comes out the same on every run.
const QDateTime kNow = QDateTime(QDate(2026, 3, 2), QTime(14, 0, 0), Qt::UTC);

// Builds a row whose start is given in seconds from kNow, negative for the past. Without a start
// the scheduled time stays as songRow leaves it, while the duration is always replaced, so an
// empty one clears it.
PlayoutItem itemWith(Status status, std::optional<double> startsIn, std::optional<QString> duration)
{
    PlayoutItem item = songRow("Song", "Artist", status);
    if (startsIn) {
        // Goes through milliseconds to keep fractions: -0.4 becomes 400 ms before kNow, which the
        // "just past" case depends on.
        item.scheduledTime = kNow.addMSecs(qint64(*startsIn * 1000));
    }
    item.duration = duration;
    return item;
}

TEST(PlayoutRowPresentationTest, CountdownAndTimeTexts)
{
    // A queued row counts to its start: 125 s gives "in 2:05", and 1.2 s late gives "+0:01" with
    // the fraction dropped. A playing row counts what is left of its length: 3:30 less 60 s is
    // 2:30, and 240 s in it stops at zero instead of going negative. Without a start the whole
    // length is left, and without a readable length there is nothing to count, so it says "ON
    // AIR".
    const struct {
        const char* name;
        Status status;
        std::optional<double> startsIn;
        std::optional<QString> duration;
        std::optional<QString> countdown;
    } cases[] = {
        {"queued ahead", Status::queued, 125, QStringLiteral("3:00"), QStringLiteral("in 2:05")},
        {"queued just past", Status::queued, -0.4, QStringLiteral("3:00"), QStringLiteral("in 0:00")},
        {"queued late", Status::queued, -1.2, QStringLiteral("3:00"), QStringLiteral("+0:01")},
        {"queued unscheduled", Status::queued, std::nullopt, QStringLiteral("3:00"), std::nullopt},
        {"playing a minute in", Status::playing, -60, QStringLiteral("3:30"), QStringLiteral("-2:30")},
        {"playing past its length", Status::playing, -240, QStringLiteral("3:30"), QStringLiteral("-0:00")},
        {"playing unscheduled", Status::playing, std::nullopt, QStringLiteral("3:30"), QStringLiteral("-3:30")},
        {"playing without length", Status::playing, -60, std::nullopt, QStringLiteral("ON AIR")},
        {"playing with unreadable length", Status::playing, -60, QStringLiteral("long"), QStringLiteral("ON AIR")},
        {"played", Status::played, -300, QStringLiteral("3:00"), std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Compares optionals, so the played and unscheduled rows must give no text at all, not an
        // empty one.
        EXPECT_EQ(countdownText(itemWith(row.status, row.startsIn, row.duration), kNow), row.countdown);
    }

    const PlayoutRowPresentation unscheduled = presentRow(itemWith(Status::queued, std::nullopt, {}), {}, kNow);
    EXPECT_EQ(unscheduled.timeText, QStringLiteral("--:--:--"));
    EXPECT_EQ(unscheduled.timeColor, namedColor(NamedColor::secondaryLabel, 0.4));
    const PlayoutRowPresentation scheduled = presentRow(itemWith(Status::queued, 125, {}), {}, kNow);
    // The expected text comes from the same formatter, so this checks which time is shown. The
    // size check below then holds the form to eight characters.
    EXPECT_EQ(scheduled.timeText, formatRowStartTime(kNow.addSecs(125)));
    EXPECT_EQ(scheduled.timeText.size(), 8) << "HH:mm:ss";
}

// Checks which state wins when several apply to one row, from plain played to overlay and voice
// track. Colours are compared with their opacity, so a change of shade in the presentation has to
// be made here too.
TEST(PlayoutRowPresentationTest, LooksOfPlayedOnAirSelectedOverlayAndVoiceTrackRows)
{
    const PlayoutRowPresentation played = presentRow(itemWith(Status::played, -300, {}), {}, kNow);
    EXPECT_EQ(played.background, namedColor(NamedColor::white, 0.025));
    EXPECT_EQ(played.statusBar, namedColor(NamedColor::secondaryLabel, 0.3));
    EXPECT_EQ(played.tileOpacity, 0.4);
    EXPECT_TRUE(played.titleStruckThrough);
    EXPECT_EQ(played.titleColor, namedColor(NamedColor::secondaryLabel));

    // On air and selected together: the selection decides background and outline, while the time
    // and countdown keep the on-air blue.
    PlayoutRowInputs onAirSelected;
    onAirSelected.isCurrentlyPlaying = true;
    onAirSelected.isSelected = true;
    const PlayoutRowPresentation onAir = presentRow(itemWith(Status::playing, -10, {}), onAirSelected, kNow);
    EXPECT_EQ(onAir.background, namedColor(NamedColor::accent, 0.24));
    EXPECT_EQ(onAir.outline, namedColor(NamedColor::accent, 0.48));
    EXPECT_EQ(onAir.timeColor, namedColor(NamedColor::blue));
    EXPECT_EQ(onAir.countdownColor, namedColor(NamedColor::blue, 0.9));
    EXPECT_TRUE(onAir.showsSpeaker);
    // With default inputs the playing status alone gives the blue background, so the accent above
    // comes from the selection.
    EXPECT_EQ(presentRow(itemWith(Status::playing, -10, {}), {}, kNow).background, namedColor(NamedColor::blue, 0.18));

    // Marked as playing as well, to show that an attached overlay keeps its pink bar, background
    // and time instead of turning blue.
    PlayoutRowInputs overlayInputs;
    overlayInputs.isOverlayAttachment = true;
    overlayInputs.isCurrentlyPlaying = true;
    overlayInputs.overlayOffsetSeconds = 3.5;
    overlayInputs.hasEditOverlay = true;
    PlayoutItem sweeper = imagingRow("Sweeper", Status::playing);
    sweeper.scheduledTime = kNow;
    const PlayoutRowPresentation overlay = presentRow(sweeper, overlayInputs, kNow);
    EXPECT_TRUE(overlay.showsTurnArrow);
    EXPECT_EQ(overlay.statusBarWidth, 4);
    EXPECT_EQ(overlay.statusBar, namedColor(NamedColor::pink, 0.78));
    EXPECT_EQ(overlay.background, namedColor(NamedColor::pink, 0.18));
    EXPECT_EQ(overlay.timeColor, namedColor(NamedColor::pink));
    EXPECT_EQ(overlay.kindSymbol, QStringLiteral("waveform"));
    // The offset is shown with a sign and one decimal, and this is the only badge.
    EXPECT_EQ(overlay.badges, QList<PlayoutRowPresentation::Badge>({{"Overlay @ +3.5s", namedColor(NamedColor::pink)}}));
    ASSERT_EQ(overlay.buttons.size(), 2);
    EXPECT_EQ(overlay.buttons.at(0).button, Button::editOverlay);
    EXPECT_EQ(overlay.buttons.at(0).help, QStringLiteral("Edit overlay timing and ducking"));
    // A missing offset reads as zero, so the badge stays instead of disappearing.
    overlayInputs.overlayOffsetSeconds.reset();
    EXPECT_EQ(presentRow(sweeper, overlayInputs, kNow).badges.at(0).text, QStringLiteral("Overlay @ +0.0s"));

    // Ducking and the stop point are both on here and both off further down, so each button is
    // seen in its two states.
    PlayoutItem voiceTrack = songRow("Break");
    voiceTrack.isVoiceTrack = true;
    voiceTrack.voiceTrackDuckingEnabled = true;
    voiceTrack.stopAfter = true;
    PlayoutRowInputs voiceInputs;
    // Brings in the second button. It stays set in both halves, because the item's own flag
    // decides only how that button looks.
    voiceInputs.hasVoiceTrackDuckingToggle = true;
    const PlayoutRowPresentation ducked = presentRow(voiceTrack, voiceInputs, kNow);
    EXPECT_FALSE(ducked.artist) << "badges start the detail line";
    EXPECT_EQ(ducked.badges, QList<PlayoutRowPresentation::Badge>({{"VT Duck", namedColor(NamedColor::orange)}}));
    ASSERT_EQ(ducked.buttons.size(), 2);
    EXPECT_EQ(ducked.buttons.at(0).symbol, QStringLiteral("flag.fill"));
    EXPECT_EQ(ducked.buttons.at(0).help, QStringLiteral("Stop point enabled. Playout will pause here until you press Next."));
    EXPECT_EQ(ducked.buttons.at(1).symbol, QStringLiteral("arrow.down.circle.fill"));
    EXPECT_EQ(ducked.buttons.at(1).color, namedColor(NamedColor::orange));
    EXPECT_EQ(ducked.buttons.at(1).help, QStringLiteral("Voice track ducking is enabled for this break."));

    // Same item and inputs with the two flags turned off: the buttons keep their places and change
    // symbol and help, and the badge goes from "VT Duck" to "Voice Track".
    voiceTrack.voiceTrackDuckingEnabled = false;
    voiceTrack.stopAfter = false;
    const PlayoutRowPresentation plain = presentRow(voiceTrack, voiceInputs, kNow);
    EXPECT_EQ(plain.badges.at(0).text, QStringLiteral("Voice Track"));
    EXPECT_EQ(plain.buttons.at(0).symbol, QStringLiteral("flag"));
    EXPECT_EQ(plain.buttons.at(0).help, QStringLiteral("Enable stop point to pause playout here until Next is pressed."));
    EXPECT_EQ(plain.buttons.at(1).symbol, QStringLiteral("arrow.down.circle"));
    EXPECT_EQ(plain.buttons.at(1).color, namedColor(NamedColor::secondaryLabel));
    EXPECT_EQ(plain.buttons.at(1).help, QStringLiteral("Enable live-style ducking under this voice track."));
}

} // namespace
