/*
 * Checks how the engine brings log rows up to date after a voice track gets new trims or a
 * rendered clip. Each test fills the log, calls refreshVoiceTrackItems and reads the rows back:
 * matching rows take the new title, file, length and scan, and the others stay as they were.
 * LogSaves records what the engine writes, and since saves are delayed, they show up only after
 * the test has moved the clock.
 */
#include "PlayoutTestItems.h"
#include "TestHome.h"

#include "platform/foundation/JsonConventions.h"
#include "playout/PlayoutEngine.h"
#include "playout/VoiceTrackItem.h"


using namespace kestovane;
using namespace kestovane::test;

namespace {

using Status = PlayoutItem::PlayoutStatus;

class VoiceTrackRefreshTest : public KestovaneTest {
protected:
    VoiceTrackRefreshTest()
    {
        voiceTrack.title = "Weather at nine";
        voiceTrack.fileName = "vt-" + uuidText(voiceTrack.id) + ".caf";
        voiceTrack.durationSeconds = 30;
        voiceTrack.trimStartSeconds = 2;
        // With 30 s recorded, the audible window runs from 2 to 25 s and lasts 23 s, which is the
        // source of the expected values further down.
        voiceTrack.trimEndSeconds = 5;
        saves.attach(engine, clock);
    }

    QUrl recordedFile() const { return QUrl::fromLocalFile("/vt/" + voiceTrack.fileName); }

    // A row as it stood before the refresh. Its title, length and segue values all differ from
    // what the voice track would give, so a test can tell a field that was renewed or reset from
    // one that was kept.
    PlayoutItem voiceTrackRow(const QUrl& url, Status status = Status::queued) const
    {
        PlayoutItem row = songRow("Weather (old take)", "Studio", status);
        row.url = url;
        row.isVoiceTrack = true;
        row.voiceTrackDuckingEnabled = true;
        row.duration = "0:30";
        row.defaultTrimStartSeconds = 0.5;
        row.segueToNext.overlapSeconds = 1.5;
        row.segueToNext.trackAFadeOutSeconds = 0.8;
        row.segueToNext.trackBGain = 1.4;
        row.segueToNext.trimTrackAEndSeconds = 3;
        row.segueToNext.trimTrackBStartSeconds = 2;
        return row;
    }

    VoiceTrackItem voiceTrack;
    // Declared before the engine so that it is destroyed after it, and a save made while the
    // engine goes down still finds its recorder.
    LogSaves saves;
    PlayoutEngine engine;
};

} // namespace

TEST_F(VoiceTrackRefreshTest, RowsOfTheVoiceTrackFollowItsNewTrimWithOrWithoutAClip)
{
    const QUrl clip = QUrl::fromLocalFile("/tmp/clips/clip-" + uuidText(voiceTrack.id) + ".m4a");
    // A rendered clip already has the trims cut away, so its scan covers the whole file, 0 to 23
    // s. Without a clip the row plays the full recording, and the scan has to carry the trims:
    // audio from 2 to 25 s in a file of 30 s.
    const struct {
        const char* name;
        std::optional<QUrl> clip;
        QUrl url;
        double start;
        double end;
        double length;
    } cases[] = {
        {"rendered clip", clip, clip, 0, 23, 23},
        {"no clip", std::nullopt, recordedFile(), 2, 25, 30},
    };
    for (const auto& c : cases) {
        const PlayoutItem before = voiceTrackRow(recordedFile(), Status::played);
        engine.setItems({songRow("Song"), before});
        // Forgets the saves recorded so far, so that the counts below belong to the refresh.
        saves.clear();

        engine.refreshVoiceTrackItems(voiceTrack, recordedFile(), c.clip);

        const PlayoutItem& row = engine.items()[1];
        EXPECT_EQ(row.id, before.id) << c.name;
        EXPECT_EQ(row.url, c.url) << c.name;
        EXPECT_EQ(row.title, "Weather at nine") << c.name;
        // The shown length is the audible one, 30 - 2 - 5 = 23 s, in both cases, even where the
        // scan's duration is the full 30 s.
        EXPECT_EQ(row.duration, "0:23") << c.name;
        ASSERT_TRUE(row.silenceScan) << c.name;
        EXPECT_DOUBLE_EQ(row.silenceScan->audioStartSeconds, c.start) << c.name;
        EXPECT_DOUBLE_EQ(row.silenceScan->audioEndSeconds, c.end) << c.name;
        EXPECT_DOUBLE_EQ(row.silenceScan->duration, c.length) << c.name;
        EXPECT_EQ(row.silenceScan->confidence, 1.0) << c.name;
        EXPECT_FALSE(row.silenceScan->fadeOutStartSeconds) << c.name;

        // The segue loses its trims and keeps the rest; the row keeps its place and flags.
        SegueSettings expectedSegue = before.segueToNext;
        expectedSegue.trimTrackAEndSeconds = 0;
        expectedSegue.trimTrackBStartSeconds = 0;
        EXPECT_EQ(row.segueToNext, expectedSegue) << c.name;
        EXPECT_EQ(row.status, Status::played) << c.name;
        EXPECT_EQ(row.artist, before.artist) << c.name;
        EXPECT_TRUE(row.isVoiceTrack && row.voiceTrackDuckingEnabled) << c.name;
        EXPECT_EQ(row.defaultTrimStartSeconds, 0.5) << c.name;

        // The refresh asks for a delayed save: nothing is written at once, and after 0.2 s there
        // is exactly one save, already holding the new title.
        EXPECT_TRUE(saves.logs.isEmpty()) << c.name;
        clock.advance(0.2);
        ASSERT_EQ(saves.logs.size(), 1) << c.name;
        EXPECT_EQ(saves.logs.last()[1].title, "Weather at nine") << c.name;
    }
}

TEST_F(VoiceTrackRefreshTest, OnlyVoiceTrackRowsOfItsFileOrOfAClipNamedAfterItAreTouched)
{
    PlayoutItem sameFileNotVoiceTrack = voiceTrackRow(recordedFile());
    sameFileNotVoiceTrack.isVoiceTrack = false;
    VoiceTrackItem other;
    // Row 0 names the same file by a path that differs only in "/./", so paths must not be
    // compared as plain text. Row 1 lies in another folder, and only the id in its file name ties
    // it to the take. Row 2 plays the very file but is not flagged as a voice track, and row 3
    // carries another track's id; both must be left alone.
    engine.setItems({
        voiceTrackRow(QUrl::fromLocalFile("/vt/./" + voiceTrack.fileName)),
        voiceTrackRow(QUrl::fromLocalFile("/elsewhere/render-" + uuidText(voiceTrack.id) + ".m4a")),
        sameFileNotVoiceTrack,
        voiceTrackRow(QUrl::fromLocalFile("/vt/vt-" + uuidText(other.id) + ".caf")),
    });

    // The rows a delete of the take would leave on a missing file are found by the same rule.
    EXPECT_EQ(engine.voiceTrackRows(voiceTrack, recordedFile()), QList<int>({0, 1}));

    engine.refreshVoiceTrackItems(voiceTrack, recordedFile(), std::nullopt);

    EXPECT_EQ(titlesOf(engine.items()),
        QStringList({"Weather at nine", "Weather at nine", "Weather (old take)", "Weather (old take)"}));
    EXPECT_EQ(engine.items()[2].duration, "0:30");
}

TEST_F(VoiceTrackRefreshTest, AVoiceTrackThatNoRowPlaysChangesNothing)
{
    engine.setItems({songRow("Song"), voiceTrackRow(QUrl::fromLocalFile("/vt/other.caf"))});
    saves.clear();

    engine.refreshVoiceTrackItems(voiceTrack, recordedFile(), std::nullopt);
    // Longer than the 0.2 s that brings out a save in the first test, so a save asked for by
    // mistake would be seen here.
    clock.advance(1);

    EXPECT_EQ(titlesOf(engine.items()), QStringList({"Song", "Weather (old take)"}));
    EXPECT_EQ(engine.items()[1].segueToNext.trimTrackAEndSeconds, 3);
    EXPECT_TRUE(saves.logs.isEmpty());
}

TEST_F(VoiceTrackRefreshTest, LengthsShowWholeSecondsAndAnEmptyWindowGetsNoScan)
{
    // 80 - 2 - 2.1 leaves 75.9 s, shown as 1:15 because the fraction is cut off. A length of 0
    // still has the least window of 0.1 s, which a clip turns into a scan and a bare recording
    // does not. A start of 50 in 10 s is pulled back to 9.9, so the window is 0.1 s: the text says
    // 0:00, yet there is a scan.
    const struct {
        const char* name;
        double duration;
        double trimStart;
        double trimEnd;
        bool clip;
        QString text;
        bool hasScan;
    } cases[] = {
        {"cut, not rounded", 80, 2, 2.1, true, "1:15", true},
        {"no length, clip", 0, 0, 0, true, "0:00", true},
        {"no length, no clip", 0, 0, 0, false, "0:00", false},
        {"start beyond the end", 10, 50, 0, false, "0:00", true},
    };
    for (const auto& c : cases) {
        voiceTrack.durationSeconds = c.duration;
        voiceTrack.trimStartSeconds = c.trimStart;
        voiceTrack.trimEndSeconds = c.trimEnd;
        engine.setItems({voiceTrackRow(recordedFile())});
        engine.refreshVoiceTrackItems(voiceTrack, recordedFile(),
            c.clip ? std::optional<QUrl>(QUrl::fromLocalFile("/tmp/clip.m4a")) : std::nullopt);
        EXPECT_EQ(engine.items()[0].duration, c.text) << c.name;
        EXPECT_EQ(engine.items()[0].silenceScan.has_value(), c.hasScan) << c.name;
    }
}
