// The thin row between two log rows: how it summarises a hand-over, and which entries have one.

#include "../PlaybackFixture.h"

#include "platform/views/NamedColor.h"
#include "playout/views/PlayoutLogEntry.h"
#include "playout/views/SegueSummaryPresentation.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Starts from the default settings and applies one edit, so a table row names just the values in
// which it differs from a plain hand-over.
SegueSettings segueWith(const std::function<void(SegueSettings&)>& edit)
{
    SegueSettings segue;
    edit(segue);
    return segue;
}

TEST(SegueSummaryRowTest, TextsIconsTintsAndEmphasis)
{
    const QColor grey = namedColor(NamedColor::secondaryLabel);
    const QColor orange = namedColor(NamedColor::orange);
    const QColor pink = namedColor(NamedColor::pink);
    // The near-default rows matter most. An overlap of 0.04 rounds to "0.0s overlap" but is still
    // worded as an overlap, while -1 reads "Back to back" and yet counts as edited. A gain or a
    // fade alone also leaves the text as it is and changes the tint and the icon.
    const struct {
        const char* name;
        SegueSettings segue;
        QColor tint;
        const char* icon;
        const char* text;
        bool isDefault;
    } cases[] = {
        {"default", SegueSettings(), grey, "arrow.down", "Back to back", true},
        {"a gain only", segueWith([](SegueSettings& s) { s.trackBGain = 0.8; }), orange, "slider.horizontal.3", "Back to back", false},
        {"a fade only", segueWith([](SegueSettings& s) { s.trackAFadeOutSeconds = 1; }), orange, "slider.horizontal.3", "Back to back", false},
        {"overlap 3", segueWith([](SegueSettings& s) { s.overlapSeconds = 3; }), orange, "slider.horizontal.3", "3.0s overlap", false},
        {"overlap 0.04", segueWith([](SegueSettings& s) { s.overlapSeconds = 0.04; }), orange, "slider.horizontal.3", "0.0s overlap", false},
        {"negative overlap", segueWith([](SegueSettings& s) { s.overlapSeconds = -1; }), orange, "slider.horizontal.3", "Back to back", false},
        {"overlay below zero", segueWith([](SegueSettings& s) { s.mode = SegueSettings::Mode::overlay; s.overlayStartSeconds = -2; }),
            pink, "rectangle.stack.badge.play", "Overlay +0.0s", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const SegueSummaryPresentation look = presentSegue(row.segue, std::nullopt);
        EXPECT_EQ(look.tint, row.tint);
        EXPECT_EQ(look.iconSymbol, QString::fromLatin1(row.icon));
        EXPECT_EQ(look.summaryText, QString::fromLatin1(row.text));
        EXPECT_EQ(look.isDefaultSegue, row.isDefault);
        // A default hand-over is drawn fainter. With faint at 1 the tick's alpha factor is 0.2 * 1
        // + 0.6 * 0 = 0.2, with faint at 0 it is 0.6; the outline goes from 0.15 to 0.3 in the
        // same way. The factor is cast to float before it multiplies the alpha, as the colours are
        // compared exactly.
        const double faint = row.isDefault ? 1.0 : 0.0;
        QColor tick = row.tint;
        tick.setAlphaF(row.tint.alphaF() * float(0.2 * faint + 0.6 * (1 - faint)));
        EXPECT_EQ(look.tickColor, tick);
        QColor outline = row.tint;
        outline.setAlphaF(row.tint.alphaF() * float(0.15 * faint + 0.3 * (1 - faint)));
        EXPECT_EQ(look.chipOutline, outline);
        EXPECT_EQ(look.help, QStringLiteral("Edit segue"));
        EXPECT_FALSE(look.overlayText);
    }

    // The hand-over itself stays at its defaults here, so the overlay text and the changed help
    // can come only from the attached item, whose own start time is the one shown.
    PlayoutItem sweeper = imagingRow("Sweeper");
    sweeper.segueToNext.mode = SegueSettings::Mode::overlay;
    sweeper.segueToNext.overlayStartSeconds = 4.3;
    const SegueSummaryPresentation withOverlay = presentSegue(SegueSettings(), sweeper);
    EXPECT_EQ(withOverlay.overlayText, QStringLiteral("Sweeper @ +4.3s"));
    EXPECT_EQ(withOverlay.help, QStringLiteral("Attached overlay: Sweeper"));
    // A start before the hand-over is shown as 0, as in the "overlay below zero" row of the table.
    sweeper.segueToNext.overlayStartSeconds = -1;
    EXPECT_EQ(presentSegue(SegueSettings(), sweeper).overlayText, QStringLiteral("Sweeper @ +0.0s"));
}

class LogEntryTest : public PlaybackFixture {};

// The log is a, sweeper, carrier, last, at indexes 0 to 3. The sweeper is laid over the hand-over
// from a to the carrier, so a's thin row skips index 1, points at 2 and carries the sweeper, while
// the sweeper has no thin row of its own.
TEST_F(LogEntryTest, SegueRowsStandBetweenAudibleItemsAndCarryTheOverlayLaidOverTheHandOver)
{
    PlayoutItem sweeper = imagingRow("sweeper");
    sweeper.segueToNext.mode = SegueSettings::Mode::overlay;
    sweeper.segueToNext.overlayStartSeconds = -3;
    engine.setItems({songRow("a"), sweeper, songRow("carrier"), songRow("last")});

    // The second argument holds the ids of the selected rows: empty here, the carrier's id further
    // down, where isSelected is checked.
    const PlayoutLogEntry first = makeLogEntry(engine, {}, 0);
    // A fatal check, because the next lines dereference the optional.
    ASSERT_TRUE(first.segueRow);
    EXPECT_EQ(first.segueRow->attachedOverlay->title, QStringLiteral("sweeper"));
    EXPECT_EQ(first.segueRow->nextAudibleIndex, 2) << "the segue edited is the one towards the carrier";

    const PlayoutLogEntry overlay = makeLogEntry(engine, {}, 1);
    EXPECT_FALSE(overlay.segueRow) << "none after an overlay attachment";
    EXPECT_TRUE(overlay.row.isOverlayAttachment);
    EXPECT_TRUE(overlay.row.hasEditOverlay);
    EXPECT_EQ(overlay.row.overlayOffsetSeconds, 0.0) << "a negative start is raised to 0";

    const PlayoutLogEntry carrier = makeLogEntry(engine, {engine.items().at(2).id}, 2);
    ASSERT_TRUE(carrier.segueRow);
    EXPECT_FALSE(carrier.segueRow->attachedOverlay);
    EXPECT_EQ(carrier.segueRow->nextAudibleIndex, 3);
    EXPECT_TRUE(carrier.row.isSelected);
    EXPECT_FALSE(carrier.row.hasEditOverlay);
    EXPECT_FALSE(carrier.row.hasVoiceTrackDuckingToggle);
    EXPECT_FALSE(makeLogEntry(engine, {}, 3).segueRow) << "none after the last item";
}

TEST_F(LogEntryTest, AnOverlaySoundingOverTheItemOnAirIsShownAsPlaying)
{
    PlayoutItem sweeper = imagingRow("sweeper", PlayoutItem::PlayoutStatus::playing);
    sweeper.segueToNext.mode = SegueSettings::Mode::overlay;
    PlayoutItem carrier = songRow("carrier", {}, PlayoutItem::PlayoutStatus::playing);
    engine.setItems({sweeper, carrier});
    // The current index is the carrier's, so the sweeper at index 0 has to be shown as playing
    // although it is not the current item.
    engine.setCurrentIndex(1);
    EXPECT_TRUE(makeLogEntry(engine, {}, 0).row.isCurrentlyPlaying);
    EXPECT_TRUE(makeLogEntry(engine, {}, 1).row.isCurrentlyPlaying);
}

} // namespace
