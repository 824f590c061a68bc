// A short row between two long ones with long automatic overlaps: three rows sound at once, the
// deck of the first is needed again while it still sounds, and rows end in every transport state.
// Nothing clicks, every onset lands on its frame, and every row that started is settled once.

#include "PlaybackFixture.h"

using namespace kestovane;
using namespace kestovane::test;

namespace {

constexpr float kFirstLevel = 0.4f;
constexpr float kShortLevel = 0.2f;
constexpr float kLastLevel = 0.1f;
constexpr double kShortOnset = 9.0;  // 12 s first row, 3 s overlap
constexpr double kLastOnset = 11.3;  // 2.3 s into the 8.5 s row, whose overlap is 6.2 s

class ShortRowBetweenLongRowsTest : public PlaybackFixture {
protected:
    // Each row fades out through its overlap and the next comes in at full level from its first
    // frame, so every step in what is heard is an onset; constant material has no steps of its own.
    static void crossFade(PlayoutItem& row, double overlap)
    {
        row.segueToNext.overlapSeconds = overlap;
        row.segueToNext.trackAVolumeStart = 1.0;
        row.segueToNext.trackAVolumeEnd = 0.0;
        row.segueToNext.trackBVolumeStart = 1.0;
        row.segueToNext.trackBVolumeEnd = 1.0;
    }
    void loadLongShortLong(double lastSeconds = 10.0)
    {
        PlayoutItem first = song("first", kFirstLevel, 12);
        crossFade(first, 3.0);
        PlayoutItem shortRow = song("short", kShortLevel, 9);
        shortRow.url = QUrl::fromLocalFile(constantFile("short.wav", kShortLevel, 8.5));
        shortRow.duration = QStringLiteral("0:09"); // the text rounds 8.5 s up
        shortRow.silenceScan = SilenceScanResult::certain(0, 8.5, 8.5);
        crossFade(shortRow, 6.2);
        PlayoutItem last = songRow("last");
        last.url = QUrl::fromLocalFile(constantFile("last.wav", kLastLevel, lastSeconds));
        last.silenceScan = SilenceScanResult::certain(0, lastSeconds, lastSeconds);
        engine.appendItems({first, shortRow, last});
    }
    QStringList historyTitles() const
    {
        QStringList titles;
        for (const PlayHistoryEntry& entry : engine.playHistory()) {
            titles.append(entry.title);
        }
        return titles;
    }
};

TEST_F(ShortRowBetweenLongRowsTest, TheDeckOfTheFirstRowIsReusedWithoutAClickAndEveryOnsetLandsOnItsFrame)
{
    setRemovePlayed(false);
    loadLongShortLong();
    engine.play();
    renderFor(13.0);

    // Every step between two frames is an onset: the short row's and the last row's, each on the
    // frame of its overlap start and as large as the row that comes in. Fades and curves move in
    // steps far smaller than the threshold; cutting off the first row would drop by about 0.09.
    std::int64_t playedAt = 0;
    while (playedAt < heardFrames() && heardLeft(playedAt) < kFirstLevel / 2) {
        ++playedAt;
    }
    std::vector<std::int64_t> steps;
    for (std::int64_t frame = playedAt + 1; frame < heardFrames(); ++frame) {
        const float step = heardLeft(frame) - heardLeft(frame - 1);
        if (std::fabs(step) > 0.02f) {
            steps.push_back(frame - playedAt);
            EXPECT_GT(step, 0.0f) << "a drop of " << -step << " at " << double(frame - playedAt) / kRate << " s";
        }
    }
    const std::vector<std::int64_t> onsets{std::llround(kShortOnset * kRate), std::llround(kLastOnset * kRate)};
    EXPECT_EQ(steps, onsets);
    EXPECT_NEAR(heardLeft(playedAt + onsets[0]) - heardLeft(playedAt + onsets[0] - 1), kShortLevel, 1e-4f);
    // The first row's deck is emptied for the last row over a de-click ramp whose last step falls
    // on the last row's onset.
    EXPECT_NEAR(heardLeft(playedAt + onsets[1]) - heardLeft(playedAt + onsets[1] - 1), kLastLevel, 0.02f);
    EXPECT_EQ(sinks->events.filter(QStringLiteral("start")),
        QStringList({"start first on A at 0.00", "start short on B at 0.00", "start last on A at 0.00"}));
    EXPECT_EQ(statuses(), QStringList({"first=played", "short=playing", "last=playing"}));
    EXPECT_EQ(historyTitles(), QStringList({"first"}));
}

TEST_F(ShortRowBetweenLongRowsTest, EveryRowThatStartedIsSettledOnceWhateverTheTransportDoesWhenItEnds)
{
    const struct {
        const char* name;
        double lastSeconds;
        std::function<void()> afterLastStarts;
    } cases[] = {
        // The last row ends 5.7 s in while the short row still sounds: the short row is faded out
        // as the log runs out, and its own end comes during that fade.
        {"the short row ends during the clean-up after the log ran out", 5.7, [] {}},
        // The operator skips the last row; the short row plays on and ends after playback stopped.
        {"the short row ends after the last row was skipped", 10.0, [this] { engine.skipToNext(); }},
    };
    for (const bool removePlayed : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (removePlayed ? ", played rows removed" : ""));
            engine.clearLog();
            engine.setPlayHistory({});
            setRemovePlayed(removePlayed);
            loadLongShortLong(c.lastSeconds);
            engine.play();
            renderFor(kLastOnset + 0.5);
            ASSERT_EQ(engine.currentItem()->title, "last");
            c.afterLastStarts();
            renderFor(10.0);

            EXPECT_FALSE(engine.isPlaying());
            EXPECT_EQ(historyTitles().size(), 3) << historyTitles().join(", ").toStdString();
            for (const QString title : {"first", "short", "last"}) {
                EXPECT_EQ(historyTitles().count(title), 1) << title.toStdString();
            }
            EXPECT_EQ(statuses(), removePlayed ? QStringList() : QStringList({"first=played", "short=played", "last=played"}));
            EXPECT_FLOAT_EQ(heardSecondsAgo(0.0), 0.0f);
        }
    }
}

TEST_F(ShortRowBetweenLongRowsTest, TheThirdRowOfATripleOverlapStartsOnItsFrame)
{
    const struct {
        const char* name;
        double firstSeconds;
        double firstOverlap;
        double shortSeconds;
        double shortOverlap;
        bool removePlayed;
    } cases[] = {
        {"12 s, 8.5 s over 6.2 s, played rows kept", 12, 3.0, 8.5, 6.2, false},
        {"12 s, 8.5 s over 6.2 s, played rows removed", 12, 3.0, 8.5, 6.2, true},
        {"the first row still sounds for 3 s", 14, 4.0, 8.0, 6.5, true},
        {"a short lead before the third row", 12, 3.0, 7.0, 6.6, false},
        // The engine's clock ticks every 0.1 s from the start of play; these onsets fall between
        // two ticks, 30 ms after one and 30 ms before the next.
        {"the third onset 30 ms after a clock tick", 12, 3.0, 8.53, 6.2, false},
        {"the third onset 30 ms before a clock tick", 12, 3.0, 8.57, 6.2, false},
        {"between ticks with a short lead", 12, 3.0, 7.03, 6.6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.clearLog();
        renderFor(0.1);
        setRemovePlayed(c.removePlayed);
        PlayoutItem first = songRow("first");
        first.url = QUrl::fromLocalFile(constantFile("first.wav", kFirstLevel, c.firstSeconds));
        first.silenceScan = SilenceScanResult::certain(0, c.firstSeconds, c.firstSeconds);
        first.duration = QStringLiteral("0:%1").arg(int(std::ceil(c.firstSeconds)), 2, 10, QLatin1Char('0'));
        crossFade(first, c.firstOverlap);
        PlayoutItem shortRow = songRow("short");
        shortRow.url = QUrl::fromLocalFile(constantFile("short.wav", kShortLevel, c.shortSeconds));
        shortRow.silenceScan = SilenceScanResult::certain(0, c.shortSeconds, c.shortSeconds);
        shortRow.duration = QStringLiteral("0:%1").arg(int(std::ceil(c.shortSeconds)), 2, 10, QLatin1Char('0'));
        crossFade(shortRow, c.shortOverlap);
        PlayoutItem last = songRow("last");
        last.url = QUrl::fromLocalFile(constantFile("last.wav", kLastLevel, 10));
        last.silenceScan = SilenceScanResult::certain(0, 10, 10);
        last.duration = QStringLiteral("0:10");
        engine.appendItems({first, shortRow, last});
        const std::int64_t start = heardFrames();
        engine.play();
        const double lastOnset = (c.firstSeconds - c.firstOverlap) + (c.shortSeconds - c.shortOverlap);
        renderFor(lastOnset + 1.0);

        std::int64_t playedAt = start;
        while (playedAt < heardFrames() && heardLeft(playedAt) < kFirstLevel / 2) {
            ++playedAt;
        }
        // The last row comes in at full level from its first frame: the first rise of about that
        // size after the short row came in is its onset. The first row's deck, needed again, is
        // emptied over a de-click ramp that ends on that frame, so the rise is the last row's level
        // less the ramp's last step.
        const std::int64_t aimed = playedAt + std::llround(lastOnset * kRate);
        std::optional<std::int64_t> onset;
        const double shortOnset = c.firstSeconds - c.firstOverlap;
        const double searchFrom = std::max(lastOnset - 0.3, shortOnset + 0.01);
        for (std::int64_t frame = playedAt + std::llround(searchFrom * kRate); frame < heardFrames(); ++frame) {
            if (heardLeft(frame) - heardLeft(frame - 1) > kLastLevel / 2) {
                onset = frame;
                break;
            }
        }
        ASSERT_TRUE(onset);
        EXPECT_LE(std::abs(*onset - aimed), std::int64_t(output.blockFrames()))
            << "the third row came in " << double(*onset - aimed) / kRate * 1000 << " ms from its frame";
        EXPECT_EQ(engine.currentItem()->title, "last");
    }
}

} // namespace
