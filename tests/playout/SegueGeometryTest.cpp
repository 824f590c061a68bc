/*
 * Checks the times, overlaps, gains and neighbouring rows that SegueGeometry works out from a list
 * of rows and a set of managed row ids. Tests build small logs with the helpers below, ask a
 * geometry about one row index, and compare the answer with a worked value from a table of named
 * cases. Indexes outside the log are asked too, and must give an empty or neutral answer. The last
 * two tests pass one store of kept lengths to several geometries in turn, change the log in
 * between, and expect the lengths a geometry without the store would give.
 */
#include "PlayoutTestItems.h"

#include "playout/SegueGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace kestovane;
using namespace kestovane::test;

namespace {

using Mode = SegueSettings::Mode;
// Stands in for a broken number in a scan length, an overlap and a gain; the tests expect the
// geometry to fall back to a defined value and not to pass it on.
constexpr double kGeometryNaN = std::numeric_limits<double>::quiet_NaN();

// The order is audible start, audible end, file length, all in seconds: scanOf(0, 8, 10) is a
// ten-second file whose last two seconds are silent. Nothing checks the order or the range, so a
// case can put the audible end past the file, as scanOf(0, 12, 10) does.
SilenceScanResult scanOf(double audioStart, double audioEnd, double duration)
{
    SilenceScanResult scan;
    scan.audioStartSeconds = audioStart;
    scan.audioEndSeconds = audioEnd;
    scan.duration = duration;
    return scan;
}

// Replaces both length sources of the row at once. Leaving out the scan clears one the row already
// had, and a null duration means the text tells nothing, so a row with neither has an unknown
// length.
PlayoutItem timed(PlayoutItem item, std::optional<QString> duration, std::optional<SilenceScanResult> scan = {})
{
    item.duration = std::move(duration);
    item.silenceScan = std::move(scan);
    return item;
}

// A log written as letters: 'S' a song in transition mode, 'O' a song laid over the next row. Each
// row's track A gain is its index, so a test can tell whose segue it got back.
QList<PlayoutItem> logOf(const QString& shape)
{
    QList<PlayoutItem> items;
    for (int i = 0; i < shape.size(); ++i) {
        PlayoutItem item = timed(songRow(QString::number(i)), QStringLiteral("3:00"));
        // Any letter other than 'O' gives a transition row, so a mistyped shape still builds a
        // log.
        item.segueToNext.mode = shape[i] == 'O' ? Mode::overlay : Mode::transition;
        item.segueToNext.trackAGain = i;
        items.append(item);
    }
    return items;
}

// Holds a whole log, in spite of its name: the navigation tests put several rows in it. The tests
// that keep a geometry in a variable keep the log in one as well, so the rows and the managed ids
// live as long as the geometry that was built from them.
struct OneRow {
    QList<PlayoutItem> items;
    QSet<QUuid> managed;
    SegueGeometry geometry() const { return SegueGeometry(items, managed); }
};

} // namespace

// Each case is a log of one row, asked for three values: the length of the file, the natural end
// and the end its segue counts from. The last two differ only for imaging in transition mode,
// where audio that stops at 9.5 in a 10-second file gives a natural end of 9.5 but a segue end of
// 10.
TEST(SegueGeometryTest, FileLengthAndEndPointsFollowTextScanAndTrims)
{
    // The "3:46" cases fix which source wins when the text is longer than the scan. The text reads
    // as 226 seconds: a scan of 225.01 is less than a second short, so the scan counts, while a
    // scan of 225 is a full second short and the text counts. A scan longer than the text wins as
    // well, and a scan length of zero or NaN is no length at all.
    const struct {
        const char* name;
        PlayoutItem item;
        std::optional<double> fileDuration;
        std::optional<double> naturalEnd;
        std::optional<double> segueEnd;
    } cases[] = {
        {"3:00 song", timed(songRow("a"), "3:00"), 180, 180, 180},
        {"end trims", [] {
             PlayoutItem item = timed(songRow("a"), "3:00");
             // Both trims come off the end, the row's own and the one in its segue: 180 - 4 - 2 =
             // 174. The file length stays 180.
             item.defaultTrimEndSeconds = 4;
             item.segueToNext.trimTrackAEndSeconds = 2;
             return item;
         }(), 180, 174, 174},
        {"trims longer than the file", [] {
             PlayoutItem item = timed(songRow("a"), "3:00");
             // The trims add up to 190 on a file of 180, which would put the end at -10. The
             // expected end is 0.15, so it stays above zero.
             item.defaultTrimEndSeconds = 170;
             item.segueToNext.trimTrackAEndSeconds = 20;
             return item;
         }(), 180, 0.15, 0.15},
        {"negative trims count as none", [] {
             PlayoutItem item = timed(songRow("a"), "3:00");
             // Taken at face value these would move the end to 186, past the file; each counts as
             // zero.
             item.defaultTrimEndSeconds = -4;
             item.segueToNext.trimTrackAEndSeconds = -2;
             return item;
         }(), 180, 180, 180},
        {"scan longer than the text", timed(songRow("a"), "3:01", scanOf(0, 181.2, 181.2)), 181.2, 181.2, 181.2},
        {"text rounded up past the scan", timed(songRow("a"), "3:46", scanOf(0, 225.6, 225.6)), 225.6, 225.6, 225.6},
        {"text just under a second longer", timed(songRow("a"), "3:46", scanOf(0, 225.01, 225.01)), 225.01, 225.01,
            225.01},
        {"scan cut short: a second or more", timed(songRow("a"), "3:46", scanOf(0, 225, 225)), 226, 226, 226},
        {"scan much shorter", timed(songRow("a"), "1:14", scanOf(0, 1.18, 1.18)), 74, 74, 74},
        {"three-part text does not read", timed(songRow("a"), "1:02:03", scanOf(0, 99, 100)), 100, 100, 100},
        {"non-finite scan length is ignored", timed(songRow("a"), "3:00", scanOf(0, 170, kGeometryNaN)), 180, 180, 180},
        {"imaging ends where its audio ends", timed(imagingRow("a"), "0:10", scanOf(0, 9.5, 10)), 10, 9.5, 10},
        {"imaging audible end cut to the file", timed(imagingRow("a"), "0:10", scanOf(0, 12, 10)), 10, 9.95, 10},
        {"imaging of unknown length", timed(imagingRow("a"), std::nullopt, scanOf(0, 4, 0)), std::nullopt, 4, 4},
        {"nothing known", timed(songRow("a"), std::nullopt), std::nullopt, std::nullopt, std::nullopt},
        {"overlay mode uses the natural end", [] {
             PlayoutItem item = timed(imagingRow("a"), "0:10", scanOf(0, 8, 10));
             // Overlay mode makes the difference here: the segue end follows the audible end at 8,
             // where the same row in transition mode would keep the file end of 10.
             item.segueToNext.mode = Mode::overlay;
             return item;
         }(), 10, 8, 8},
    };
    for (const auto& c : cases) {
        const OneRow log{{c.item}, {}};
        const SegueGeometry geometry = log.geometry();
        EXPECT_EQ(geometry.fileDuration(0), c.fileDuration) << c.name;
        // Presence is asserted before the value is read, because dereferencing an empty optional
        // is undefined. A failure here leaves the test, so the cases after it do not run.
        ASSERT_EQ(geometry.naturalEndTime(0).has_value(), c.naturalEnd.has_value()) << c.name;
        if (c.naturalEnd) {
            EXPECT_DOUBLE_EQ(*geometry.naturalEndTime(0), *c.naturalEnd) << c.name;
        }
        ASSERT_EQ(geometry.segueEndTime(0).has_value(), c.segueEnd.has_value()) << c.name;
        if (c.segueEnd) {
            EXPECT_DOUBLE_EQ(*geometry.segueEndTime(0), *c.segueEnd) << c.name;
        }
    }
    // An empty log makes every index invalid, at, before and past its start. Lengths and ends come
    // back empty, the leading trim comes back as 0.
    const OneRow none{{}, {}};
    EXPECT_FALSE(none.geometry().fileDuration(0));
    EXPECT_FALSE(none.geometry().segueEndTime(-1));
    EXPECT_EQ(none.geometry().leadingTrimSeconds(3), 0);
}

TEST(SegueGeometryTest, SegueEndUnderAnotherSegueUsesThatSeguesTrim)
{
    PlayoutItem item = timed(songRow("a"), "3:00");
    item.defaultTrimEndSeconds = 1;
    const OneRow log{{item}, {}};
    SegueSettings trimmed;
    trimmed.trimTrackAEndSeconds = 9;
    // The given segue replaces only the trim of the row's own segue; the default trim of the row
    // still counts: 180 - 1 - 9 = 170. Without a given segue it is 180 - 1 = 179.
    EXPECT_DOUBLE_EQ(*log.geometry().segueEndTime(0, trimmed), 170);
    EXPECT_DOUBLE_EQ(*log.geometry().segueEndTime(0), 179);
}

// The start is the row's leading trim plus the track B trim of the segue that leads in, held back
// so that something is left to play. Two limits apply and the earlier one wins: 0.05 before the
// natural end and 0.15 before the file end.
TEST(SegueGeometryTest, StartTimeAddsTheIncomingTrimAndNeverSeeksPastTheEnd)
{
    const auto incomingTrim = [](double seconds) {
        SegueSettings segue;
        segue.trimTrackBStartSeconds = seconds;
        return segue;
    };
    const struct {
        const char* name;
        PlayoutItem item;
        std::optional<SegueSettings> incoming;
        double expected;
    } cases[] = {
        {"no trims", timed(songRow("a"), "3:00"), std::nullopt, 0},
        {"scan start beats a smaller default trim", [] {
             // The scan start and the default trim are not added: the larger of 0.4 and 0.2 is the
             // leading trim.
             PlayoutItem item = timed(songRow("a"), "3:00", scanOf(0.4, 179, 180));
             item.defaultTrimStartSeconds = 0.2;
             return item;
         }(), std::nullopt, 0.4},
        {"leading trim plus incoming trim", [] {
             PlayoutItem item = timed(songRow("a"), "3:00");
             item.defaultTrimStartSeconds = 1.5;
             return item;
         }(), incomingTrim(2), 3.5},
        {"negative incoming trim counts as none", timed(songRow("a"), "3:00"), incomingTrim(-3), 0},
        {"unknown length: the trims as they are", [] {
             PlayoutItem item = timed(songRow("a"), std::nullopt);
             // With no known length there is no end to hold the start back from, so 1.5 + 2 stays
             // as it is.
             item.defaultTrimStartSeconds = 1.5;
             return item;
         }(), incomingTrim(2), 3.5},
        {"held before the natural end", [] {
             PlayoutItem item = timed(songRow("a"), "3:00");
             // The end trim moves the natural end to 170, so a trim of 500 is held at 169.95. In
             // the next case nothing is trimmed and the file end is the tighter limit: 180 - 0.15
             // = 179.85.
             item.defaultTrimEndSeconds = 10;
             return item;
         }(), incomingTrim(500), 169.95},
        {"held before the file end", timed(songRow("a"), "3:00"), incomingTrim(500), 179.85},
    };
    for (const auto& c : cases) {
        const OneRow log{{c.item}, {}};
        EXPECT_NEAR(log.geometry().startTime(0, c.incoming), c.expected, 1e-9) << c.name;
    }

    // Without a given segue the row's own incoming segue counts, past an overlay in between.
    QList<PlayoutItem> items = logOf("SOS");
    items[0].segueToNext.trimTrackBStartSeconds = 7;
    // This is the overlay's segue. A start time of 99 would show that the search for the incoming
    // segue stopped at the row directly before, not at the song in row 0.
    items[1].segueToNext.trimTrackBStartSeconds = 99;
    const OneRow log{items, {}};
    EXPECT_DOUBLE_EQ(log.geometry().startTime(2), 7);
}

// The span is the time between the start and the end of the row, and no overlap may be longer. A
// managed segue also leaves a tail of 0.15: a span of 1.0 gives 0.85. For a span of 0.2 that would
// leave 0.05, but the expected overlap is 0.15, so the guard does not push it lower. An unmanaged
// segue may use the full span.
TEST(SegueGeometryTest, EffectiveOverlapIsLimitedByThePlayableSpanAndTheTailGuard)
{
    const struct {
        const char* name;
        std::optional<QString> text;
        std::optional<SilenceScanResult> scan;
        double overlap;
        bool managed;
        double expected;
    } cases[] = {
        {"managed, span 1.0", "0:01", std::nullopt, 3.0, true, 0.85},
        {"managed, span 0.2", std::nullopt, scanOf(0, 0.2, 0.2), 3.0, true, 0.15},
        {"managed, span 10.0", "0:10", std::nullopt, 3.0, true, 3.0},
        {"managed, span 1.0 with a short overlap", "0:01", std::nullopt, 0.5, true, 0.5},
        {"unmanaged, span 1.0", "0:01", std::nullopt, 3.0, false, 1.0},
        {"unmanaged, span 0.2", std::nullopt, scanOf(0, 0.2, 0.2), 3.0, false, 0.2},
        {"unmanaged, span 10.0", "0:10", std::nullopt, 3.0, false, 3.0},
        {"leading silence shortens the span", "0:10", scanOf(9, 10, 10), 3.0, false, 1.0},
        {"a cut", "3:00", std::nullopt, 0.0, false, 0.0},
        {"a negative overlap is a cut", "3:00", std::nullopt, -2.0, false, 0.0},
        {"a NaN overlap is a cut", "3:00", std::nullopt, kGeometryNaN, false, 0.0},
        {"unknown length: span 0.05", std::nullopt, std::nullopt, 3.0, false, 0.05},
    };
    for (const auto& c : cases) {
        PlayoutItem item = timed(songRow("a"), c.text, c.scan);
        item.segueToNext.overlapSeconds = c.overlap;
        OneRow log{{item}, {}};
        if (c.managed) {
            // Only the id in this set makes the segue managed; the row itself is the same in both
            // kinds of case.
            log.managed.insert(item.id);
        }
        EXPECT_NEAR(log.geometry().effectiveOverlapSeconds(0), c.expected, 1e-9) << c.name;
        // For a row in transition mode the scheduled overlap is the effective one; the two part
        // only for overlays, checked below.
        EXPECT_NEAR(log.geometry().scheduledOverlapSeconds(0), c.expected, 1e-9) << c.name;
    }

    // An overlay has no cross-fade, but runs its whole length under its carrier.
    PlayoutItem overlay = timed(imagingRow("o"), "0:10", scanOf(0, 8, 10));
    overlay.segueToNext.mode = Mode::overlay;
    // Set so that the test can see it ignored: neither the effective overlap of 0 nor the
    // scheduled 8, which is the audible end in the scan, comes from it.
    overlay.segueToNext.overlapSeconds = 3;
    const OneRow log{{overlay}, {}};
    EXPECT_EQ(log.geometry().effectiveOverlapSeconds(0), 0);
    EXPECT_DOUBLE_EQ(log.geometry().scheduledOverlapSeconds(0), 8);
    EXPECT_EQ(log.geometry().scheduledOverlapSeconds(1), 0);
}

// The offset exists for an overlay, and for imaging whose cross-fade is longer than the imaging
// itself: 6 seconds of overlap on a 4-second row give 6 - 4 = 2. An overlap of 3 fits inside the
// row and gives none, and neither does a song, whatever its overlap. An offset of 0, as for a
// negative overlay start, is a real offset and differs from an empty one.
TEST(SegueGeometryTest, OverlayStartOffset)
{
    const auto segueOf = [](Mode mode, double overlap, double overlayStart) {
        SegueSettings segue;
        segue.mode = mode;
        segue.overlapSeconds = overlap;
        segue.overlayStartSeconds = overlayStart;
        return segue;
    };
    const struct {
        const char* name;
        PlayoutItem first;
        SegueSettings segue;
        bool lastRow;
        std::optional<double> expected;
    } cases[] = {
        {"overlay start", timed(imagingRow("i"), "0:04"), segueOf(Mode::overlay, 0, 2.5), false, 2.5},
        {"negative overlay start", timed(imagingRow("i"), "0:04"), segueOf(Mode::overlay, 0, -2), false, 0},
        {"imaging cross-fade longer than itself", timed(imagingRow("i"), "0:04"), segueOf(Mode::transition, 6, 0), false, 2.0},
        {"imaging cross-fade shorter than itself", timed(imagingRow("i"), "0:04"), segueOf(Mode::transition, 3, 0), false, std::nullopt},
        {"a song never", timed(songRow("s"), "0:04"), segueOf(Mode::transition, 6, 0), false, std::nullopt},
        {"the last row", timed(imagingRow("i"), "0:04"), segueOf(Mode::overlay, 0, 2.5), true, std::nullopt},
    };
    for (const auto& c : cases) {
        PlayoutItem first = c.first;
        first.segueToNext = c.segue;
        QList<PlayoutItem> items{first};
        // Without a next row there is nothing to lay the first one over, so even an overlay gives
        // no offset.
        if (!c.lastRow) {
            items.append(timed(songRow("next"), "3:00"));
        }
        const OneRow log{items, {}};
        EXPECT_EQ(log.geometry().overlayStartOffset(0), c.expected) << c.name;
    }

    // A given overlay segue gives its offset even without a row.
    const OneRow empty{{}, {}};
    // An overlay segue carries its offset in itself, so row 5 of an empty log still gives 1.5. The
    // cross-fade rule needs the length of the row and gives nothing without one.
    EXPECT_EQ(empty.geometry().overlayStartOffset(5, segueOf(Mode::overlay, 0, 1.5)), 1.5);
    EXPECT_EQ(empty.geometry().overlayStartOffset(5, segueOf(Mode::transition, 6, 0)), std::nullopt);
}

// A song is its own carrier; an overlay's carrier is the next song after it, if there is one. The
// incoming segue is that of the nearest earlier song, but when only overlays come before, the
// segue of an overlay counts: "OS" at 1 gets row 0.
TEST(SegueGeometryTest, NavigationSkipsOverlaysToTheirCarriers)
{
    const struct {
        const char* shape;
        int index;
        std::optional<int> nextPlayable;
        std::optional<int> carrier;
        std::optional<double> incomingGainMarker; // track A gain of the segue that leads in
    } cases[] = {
        {"SOS", 0, 2, 0, std::nullopt},
        {"SOS", 1, 2, 2, 0},
        {"SOS", 2, std::nullopt, 2, 0}, // the overlay before it is skipped
        {"SO", 0, std::nullopt, 0, std::nullopt},
        {"SO", 1, std::nullopt, std::nullopt, 0},
        {"OO", 0, 1, std::nullopt, std::nullopt}, // two overlays with nothing to carry them
        // Overlays in a row are all laid over the row after them.
        {"SOOS", 0, 3, 0, std::nullopt},
        {"SOOS", 1, 3, 3, 0},
        {"SOOS", 2, 3, 3, 0},
        {"SOOS", 3, std::nullopt, 3, 0},
        {"OOS", 0, 2, 2, std::nullopt},
        {"SOO", 0, std::nullopt, 0, std::nullopt},
        {"OS", 1, std::nullopt, 1, 0},
        {"SSS", 0, 1, 0, std::nullopt},
        {"SSS", 1, 2, 1, 0},
        {"SSS", 2, std::nullopt, 2, 1},
        {"SSS", 3, std::nullopt, std::nullopt, std::nullopt},
        {"SSS", -1, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const OneRow log{logOf(c.shape), {}};
        const SegueGeometry geometry = log.geometry();
        const QString name = QStringLiteral("%1 at %2").arg(c.shape).arg(c.index);
        EXPECT_EQ(geometry.nextPlayableIndex(c.index), c.nextPlayable) << name.toStdString();
        EXPECT_EQ(geometry.audioCarrierIndex(c.index), c.carrier) << name.toStdString();
        const auto incoming = geometry.incomingSegue(c.index);
        // The gain equals the index of the row that owns the segue, so "SSS" at 2 gives 1. A
        // missing segue turns into an empty optional, which keeps it apart from row 0, whose
        // marker is 0.
        EXPECT_EQ(incoming ? std::optional<double>(incoming->trackAGain) : std::nullopt, c.incomingGainMarker)
            << name.toStdString();
    }

    const OneRow log{logOf("SOSO"), {}};
    // The pair names the first overlay after the song and the row that carries it. It is given for
    // the song that leads in, not for the overlay itself.
    EXPECT_EQ(log.geometry().overlayPair(0), (SegueGeometry::OverlayPair{1, 2}));
    EXPECT_FALSE(log.geometry().overlayPair(1));
    EXPECT_FALSE(log.geometry().overlayPair(2)); // the overlay at 3 has no carrier

    // Rows 1 and 2 are one run of overlays over row 3, and row 4 is an overlay with nothing after
    // it. The pair for row 0 therefore skips from the start of the run to row 3, and row 3 has no
    // carrier after it.
    const OneRow run{logOf("SOOSO"), {}};
    EXPECT_EQ(run.geometry().overlayPair(0), (SegueGeometry::OverlayPair{1, 3}));
    EXPECT_EQ(run.geometry().overlaysLaidOver(3), (std::vector<int>{1, 2}));
    EXPECT_TRUE(run.geometry().overlaysLaidOver(0).empty());
    EXPECT_TRUE(run.geometry().overlaysLaidOver(2).empty()) << "an overlay carries nothing";
    EXPECT_EQ(run.geometry().carrierAfter(0), 3);
    EXPECT_EQ(run.geometry().carrierAfter(3), std::nullopt);
    EXPECT_EQ(run.geometry().overlayRunStart(3), 1);
}

// The gain comes from track B of the segue that leads in, or from the row's own track A when none
// does. It is held between 0 and 10, while a NaN and a row outside the log both give 1.
TEST(SegueGeometryTest, SegueGainIsBoundedAndTakenFromTheRightSide)
{
    const auto incomingGain = [](double gain) {
        SegueSettings segue;
        segue.trackBGain = gain;
        return segue;
    };
    QList<PlayoutItem> items = logOf("S");
    // Differs from the neutral 1, so a fallback cannot pass for the row's own gain.
    items[0].segueToNext.trackAGain = 2.5;
    const OneRow log{items, {}};
    const struct {
        const char* name;
        int index;
        std::optional<SegueSettings> incoming;
        float expected;
    } cases[] = {
        {"incoming track B gain", 0, incomingGain(3), 3.0f},
        {"above the limit", 0, incomingGain(12), 10.0f},
        {"negative", 0, incomingGain(-1), 0.0f},
        {"not finite", 0, incomingGain(kGeometryNaN), 1.0f},
        {"own track A gain without an incoming segue", 0, std::nullopt, 2.5f},
        {"outside the log", 4, std::nullopt, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(log.geometry().segueGain(c.index, c.incoming), c.expected) << c.name;
    }
}

TEST(SegueGeometryTest, ManagedSegueIsTheDefaultOrOneTheAnalysisSet)
{
    QList<PlayoutItem> items = logOf("SSS");
    // logOf has written its marker into the gain, so the segue must be reset before it can count
    // as the default.
    items[0].segueToNext = SegueSettings::defaultSegue();
    items[1].segueToNext.overlapSeconds = 2; // edited by hand
    items[2].segueToNext.overlapSeconds = 2; // set by the analysis
    // Rows 1 and 2 have the same overlap, and neither is the default; only the id of row 2 in the
    // set tells them apart.
    const OneRow log{items, {items[2].id}};
    EXPECT_TRUE(log.geometry().isManagedSegueEquivalent(0));
    EXPECT_FALSE(log.geometry().isManagedSegueEquivalent(1));
    EXPECT_TRUE(log.geometry().isManagedSegueEquivalent(2));
    EXPECT_FALSE(log.geometry().isManagedSegueEquivalent(3));
}

// Lengths kept from one geometry of a log to the next count only while the row keeps its id, its
// duration text and its scan: every other change is read again, in place or edited, with the same
// text value in a new string as well.
TEST(SegueGeometryTest, KeptLengthsAreReadAgainWhenTheRowChanges)
{
    // The length is what row 1 must give after the change, whichever row then stands there: the
    // inserted row is at index 1 itself, hence 30. The scan of 179.5 is less than a second short
    // of the text, so it replaces the 180.
    const struct {
        const char* name;
        std::function<void(QList<PlayoutItem>&)> change;
        std::optional<double> length;
    } cases[] = {
        {"nothing changed", [](QList<PlayoutItem>&) {}, 180.0},
        {"a new text", [](QList<PlayoutItem>& items) { items[1].duration = QStringLiteral("4:00"); }, 240.0},
        {"the same text in a new string", [](QList<PlayoutItem>& items) { items[1].duration = QString::fromLatin1("3:00"); }, 180.0},
        {"no text", [](QList<PlayoutItem>& items) { items[1].duration.reset(); }, std::nullopt},
        {"a scan", [](QList<PlayoutItem>& items) { items[1].silenceScan = scanOf(0, 170.5, 179.5); }, 179.5},
        {"another row in its place", [](QList<PlayoutItem>& items) { items[1] = timed(songRow("other"), QStringLiteral("1:00")); }, 60.0},
        {"a row inserted before it", [](QList<PlayoutItem>& items) { items.insert(1, timed(songRow("new"), QStringLiteral("0:30"))); }, 30.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<PlayoutItem> items = logOf(QStringLiteral("SSS"));
        const QSet<QUuid> managed;
        SegueGeometry::ReadLengths kept;
        for (int row = 0; row < items.size(); ++row) {
            // Every pass makes a new geometry, so the store is the only thing that carries a
            // length over to the next one.
            EXPECT_EQ(SegueGeometry(items, managed, &kept).fileDuration(row), 180.0);
        }
        c.change(items);
        EXPECT_EQ(SegueGeometry(items, managed, &kept).fileDuration(1), c.length);
        // Asks a second time through the store, after the line above may have renewed its entry,
        // and compares with a geometry that has no store.
        EXPECT_EQ(SegueGeometry(items, managed, &kept).fileDuration(1), SegueGeometry(items, managed).fileDuration(1));
    }
}

// Rows that shift must not pick up the length kept for the row that stood at their index before.
TEST(SegueGeometryTest, KeptLengthsFollowRowsInsertedAndRemovedAnywhere)
{
    // Each row gets a length of its own, 1:00 to 7:00 at first and 8:00 or 9:00 for new ones, so a
    // length taken from the wrong row shows.
    const auto row = [](const char* name, int minutes) {
        return timed(songRow(QString::fromLatin1(name)), QStringLiteral("%1:00").arg(minutes));
    };
    const struct {
        const char* name;
        std::function<void(QList<PlayoutItem>&)> change;
    } cases[] = {
        {"one inserted in the middle", [&](QList<PlayoutItem>& items) { items.insert(3, row("new", 9)); }},
        {"one inserted first", [&](QList<PlayoutItem>& items) { items.prepend(row("new", 9)); }},
        {"one appended", [&](QList<PlayoutItem>& items) { items.append(row("new", 9)); }},
        {"two inserted apart", [&](QList<PlayoutItem>& items) {
             // The later place goes first, so that the insertion at 1 does not move the place
             // meant by 5. The removals below keep to the same order.
             items.insert(5, row("b", 8));
             items.insert(1, row("a", 9));
         }},
        {"one removed in the middle", [](QList<PlayoutItem>& items) { items.remove(3); }},
        {"the first removed", [](QList<PlayoutItem>& items) { items.removeFirst(); }},
        {"the last removed", [](QList<PlayoutItem>& items) { items.removeLast(); }},
        {"two removed apart", [](QList<PlayoutItem>& items) {
             items.remove(4);
             items.remove(1);
         }},
        {"one removed and one inserted elsewhere", [&](QList<PlayoutItem>& items) {
             // The row count ends where it began, at seven, so it cannot give the change away. The
             // rows at 2, 3 and 4 move up by one, the new row takes index 4, and the last two are
             // back at their old places.
             items.remove(1);
             items.insert(4, row("new", 9));
         }},
        {"all removed", [](QList<PlayoutItem>& items) { items.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<PlayoutItem> items;
        for (int i = 0; i < 7; ++i) {
            items.append(row("row", i + 1));
        }
        const QSet<QUuid> managed;
        SegueGeometry::ReadLengths kept;
        for (int i = 0; i < items.size(); ++i) {
            // Fills the store with the lengths of the log before the change.
            SegueGeometry(items, managed, &kept).fileDuration(i);
        }
        c.change(items);
        const SegueGeometry fresh(items, managed);
        const SegueGeometry keeping(items, managed, &kept);
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(keeping.fileDuration(i), fresh.fileDuration(i)) << "row " << i;
        }
        // One past the end must be empty even if the store still has an entry there: with the last
        // row removed, index 6 had a length of 420 before. For the cleared log this is the only
        // check that runs.
        EXPECT_EQ(keeping.fileDuration(int(items.size())), std::nullopt);
    }
}
