// The library tools sheet over fake functions: its summary, counts, kinds, repairs and statuses.

#include "library/views/LibraryToolSongListModel.h"
#include "library/views/LibraryToolSongRow.h"
#include "library/views/LibraryToolsSheet.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "TestHome.h"

#include "platform/views/NamedColor.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Exercises LibraryToolsSheet without a music library behind it. FakeLibrary supplies the results
// for each check and a track count, and records what the sheet asks for. The fixture opens a sheet
// on its functions, and the tests choose a check, click action or row buttons and compare the
// sheet's texts with the recorded requests. Removal and inference answer at once, while a refresh
// is held until the test calls its callback. Results changed after opening reach the sheet only
// when it loads them again, so a test that refills a check calls reload().
Song song(const QString& title, const QString& artist, std::optional<double> seconds, const QString& path)
{
    Song made;
    made.title = title;
    made.artist = artist;
    made.durationSeconds = seconds;
    // Without a length the text stays unset too. With one it is minutes and two-digit seconds: 200
    // gives "3:20" and 7.0 gives "0:07".
    if (seconds) {
        made.duration = QStringLiteral("%1:%2").arg(int(*seconds) / 60).arg(int(*seconds) % 60, 2, 10, QLatin1Char('0'));
    }
    made.url = QUrl::fromLocalFile(path);
    return made;
}

// The library the fake functions stand for: the results the checks give, and what was asked.
struct FakeLibrary {
    QList<LibraryToolResult> results;
    qint64 tracks = 0;
    qint64 removedAnswer = -1; // -1: as many as asked
    qint64 inferredAnswer = 0;
    QList<QSet<QUuid>> removals;
    // Completion callbacks are stored, not called, so a test can look at the sheet while a rescan
    // is running and then end it with a count of its choice.
    QList<std::function<void(qint64)>> heldRefreshes;
    QList<Song> edited, revealed, selected;
    int loads = 0;

    // Replaces the songs in the entry of this kind and leaves the order of the entries alone. An
    // open sheet doesn't notice until it loads again.
    void set(LibraryToolKind kind, QList<Song> songs)
    {
        for (LibraryToolResult& result : results) {
            if (result.kind == kind) {
                result.songs = std::move(songs);
            }
        }
    }

    // One empty result for each kind, which set() relies on: it changes existing entries and adds
    // none.
    FakeLibrary()
    {
        for (LibraryToolKind kind : allLibraryToolKinds()) {
            results.append(LibraryToolResult{.kind = kind});
        }
    }

    // The lambdas hold a pointer to this object, so it must stay in place for as long as a sheet
    // may call them. In the fixture it is a member, and the sheets are locals of the test bodies.
    LibraryToolsSheet::Functions functions()
    {
        return {
            .loadResults = [this](auto done) { ++loads; done(results); },
            .loadTrackCount = [this] { return tracks; },
            .onInferMetadataFromFilenames = [this](const QSet<QUuid>&) { return inferredAnswer; },
            .onRemoveSongsFromLibrary =
                [this](const QSet<QUuid>& ids) {
                    // The whole Missing Files list is emptied whatever ids came in, so a test that
                    // removes twice has to fill the list again in between.
                    removals.append(ids);
                    set(LibraryToolKind::missingFiles, {});
                    // With -1 the answer is the size of the request; 2 for three ids stands for
                    // one entry that was already gone.
                    return removedAnswer < 0 ? qint64(ids.size()) : removedAnswer;
                },
            .onRefreshMetadata = [this](const QSet<QUuid>&, std::function<void(qint64)> done) { heldRefreshes.append(done); },
            .onEditSong = [this](const Song& s) { edited.append(s); },
            .onRevealSong = [this](const Song& s) { revealed.append(s); },
            .onSelectSong = [this](const Song& s) { selected.append(s); },
        };
    }
};

class LibraryToolsSheetTest : public KestovaneTest {
protected:

    // Events are processed once after showing, so that row() can find the row widgets. Songs must
    // be set in the fake before this call or be followed by reload().
    std::unique_ptr<LibraryToolsSheet> open()
    {
        auto sheet = std::make_unique<LibraryToolsSheet>(fake.functions());
        sheet->show();
        QApplication::processEvents();
        return sheet;
    }

    // Null when the list has no row widget at that index, which is why tests assert one row before
    // using it.
    static LibraryToolSongRow* row(LibraryToolsSheet& sheet, int index)
    {
        return qobject_cast<LibraryToolSongRow*>(sheet.songList()->indexWidget(sheet.songList()->model()->index(index, 0)));
    }

    FakeLibrary fake;
};

} // namespace

TEST_F(LibraryToolsSheetTest, SummaryTextsHaveNoSingularForms)
{
    // No tracks takes precedence over the issue count: the 4 does not appear in the text.
    EXPECT_EQ(LibraryToolsSheet::summaryText(0, 4), "No tracks loaded in the music library.");
    EXPECT_EQ(LibraryToolsSheet::summaryText(3, 0), "0 issues across 3 tracks.");
    EXPECT_EQ(LibraryToolsSheet::summaryText(1, 1), "1 possible issues across 1 tracks.");
}

TEST_F(LibraryToolsSheetTest, AnEmptyLibraryShowsNothingFoundEverywhere)
{
    // The repair and row functions are left empty, as this test triggers none of them. The result
    // list has no entry at all, so countOf() must give 0 for kinds it was never told about.
    auto sheet = std::make_unique<LibraryToolsSheet>(LibraryToolsSheet::Functions{
        .loadResults = [](auto done) { done({}); },
        .loadTrackCount = [] { return qint64(0); },
        .onInferMetadataFromFilenames = {}, .onRemoveSongsFromLibrary = {}, .onRefreshMetadata = {},
        .onEditSong = {}, .onRevealSong = {}, .onSelectSong = {}});
    EXPECT_EQ(sheet->summaryLabel()->text(), "No tracks loaded in the music library.");
    for (LibraryToolKind kind : allLibraryToolKinds()) {
        sheet->setSelectedKind(kind);
        EXPECT_EQ(sheet->countOf(kind), 0);
        EXPECT_TRUE(sheet->showsNothingFound());
    }
}

TEST_F(LibraryToolsSheetTest, OpensOnMissingAlbumArtWithCountsPerKindAndRowsForTheCheck)
{
    // The two songs differ where the detail texts branch: one has an empty artist and a length of
    // 7 seconds, the other an artist and no length.
    const Song noArtNoArtist = song("Lonely", "", 7.0, "/music/Pop/lonely.mp3");
    const Song noArt = song("Second", "Band", std::nullopt, "/music/Pop/second.mp3");
    fake.tracks = 12;
    fake.set(LibraryToolKind::missingAlbumArt, {noArtNoArtist, noArt});
    fake.set(LibraryToolKind::missingMetadata, {noArtNoArtist});
    fake.set(LibraryToolKind::suspiciousDurations, {noArtNoArtist, noArt});
    auto sheet = open();

    EXPECT_EQ(sheet->selectedKind(), LibraryToolKind::missingAlbumArt);
    EXPECT_TRUE(sheet->kindButton(LibraryToolKind::missingAlbumArt)->isChecked());
    // The sum is 2 for album art, 1 for metadata and 2 for durations, though there are only two
    // songs.
    EXPECT_EQ(sheet->summaryLabel()->text(), "5 possible issues across 12 tracks.") << "a song counts once per check";
    EXPECT_EQ(sheet->countOf(LibraryToolKind::missingMetadata), 1);
    EXPECT_FALSE(sheet->showsNothingFound());
    EXPECT_TRUE(sheet->actionButton("Rescan Artwork"));
    EXPECT_FALSE(sheet->actionButton("Remove Missing Entries"));
    QAbstractItemModelTester tester(sheet->songList()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(row(*sheet, 1));
    EXPECT_FALSE(row(*sheet, 0)->removeButton()) << "the trash button belongs to Missing Files only";
    EXPECT_EQ(row(*sheet, 1)->findChild<QLabel*>("duration")->text(), "--:--");

    // Rows act on their song.
    row(*sheet, 0)->editButton()->click();
    row(*sheet, 1)->revealButton()->click();
    {
        // The row is chosen by the release alone, sent straight to it without a press before.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(row(*sheet, 1), &release);
    }
    // value(0) gives a default song when nothing was recorded, so a callback that never ran fails
    // the comparison and not the list access.
    EXPECT_EQ(fake.edited.value(0).id, noArtNoArtist.id);
    EXPECT_EQ(fake.revealed.value(0).id, noArt.id);
    EXPECT_EQ(fake.selected.value(0).id, noArt.id);

    // Texts of the second line by check.
    EXPECT_EQ(LibraryToolSongRow::detailText(noArtNoArtist, LibraryToolKind::suspiciousDurations), " / 7.0s");
    EXPECT_EQ(LibraryToolSongRow::detailText(noArt, LibraryToolKind::suspiciousDurations), "Band / No duration");
    // Duplicates show the name of the folder that holds the file, here "Pop" out of
    // /music/Pop/second.mp3.
    EXPECT_EQ(LibraryToolSongRow::detailText(noArt, LibraryToolKind::duplicates), "Band / Pop");
    EXPECT_EQ(LibraryToolSongRow::detailText(noArt, LibraryToolKind::missingMetadata), "Band / second.mp3");
    EXPECT_EQ(LibraryToolSongRow::detailText(noArt, LibraryToolKind::missingFiles), "/music/Pop/second.mp3");

    sheet->setSelectedKind(LibraryToolKind::duplicates);
    EXPECT_TRUE(sheet->showsNothingFound());
    saveScreenshot(*sheet, "library-tools-nothing-found");
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
}

TEST_F(LibraryToolsSheetTest, RemovalReportsTheNumberReallyRemoved)
{
    QList<Song> gone;
    for (int i = 0; i < 3; ++i) {
        gone.append(song(QStringLiteral("Gone %1").arg(i), "Band", 200, QStringLiteral("/gone/%1.mp3").arg(i)));
    }
    fake.tracks = 3;
    fake.set(LibraryToolKind::missingFiles, gone);
    // Gives a second check one song, so that its action bar is there to show the status further
    // down.
    fake.set(LibraryToolKind::missingAlbumArt, {gone.at(0)});
    auto sheet = open();
    sheet->setSelectedKind(LibraryToolKind::missingFiles);
    ASSERT_TRUE(row(*sheet, 0)->removeButton());
    EXPECT_TRUE(sheet->actionButton("Remove Missing Entries"));

    // One entry by its row's button; the library found only what it really had.
    row(*sheet, 2)->removeButton()->click();
    EXPECT_EQ(fake.removals.value(0), QSet<QUuid>{gone.at(2).id});
    EXPECT_EQ(sheet->actionStatus(), "Removed 1 entry.");

    // The first removal emptied the fake's list, so it is filled again, and the sheet sees that
    // only through reload().
    fake.set(LibraryToolKind::missingFiles, gone);
    sheet->reload();
    fake.removedAnswer = 2; // one of the three was gone already
    sheet->actionButton("Remove Missing Entries")->click();
    // The request names all three entries, while the status below follows the answer of 2.
    EXPECT_EQ(fake.removals.value(1).size(), 3);
    EXPECT_EQ(sheet->actionStatus(), "Removed 2 entries.");
    EXPECT_TRUE(sheet->showsNothingFound()) << "Missing Files is empty now";
    EXPECT_EQ(sheet->selectedKind(), LibraryToolKind::missingFiles);

    // The status shows in the action bar of the next kind that has songs.
    sheet->setSelectedKind(LibraryToolKind::missingAlbumArt);
    EXPECT_TRUE(sheet->statusLabel()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->statusLabel()->text(), "Removed 2 entries.");

    fake.removedAnswer = 0;
    sheet->setSelectedKind(LibraryToolKind::missingFiles);
    fake.set(LibraryToolKind::missingFiles, gone);
    sheet->reload();
    sheet->actionButton("Remove Missing Entries")->click();
    EXPECT_EQ(sheet->actionStatus(), "Removed 0 entries.");
}

TEST_F(LibraryToolsSheetTest, InferenceAndRescansTakeSingularOnlyForOne)
{
    const Song bad = song("bad", "Unknown", 200, "/m/Band - bad.mp3");
    fake.tracks = 1;
    fake.set(LibraryToolKind::missingMetadata, {bad});
    auto sheet = open();
    sheet->setSelectedKind(LibraryToolKind::missingMetadata);

    // The first pair fixes the type of the list for the plain braces after it. Zero and two both
    // take the plural.
    for (const auto& [answer, status] : {std::pair{1, "Updated 1 track."}, {0, "Updated 0 tracks."}, {2, "Updated 2 tracks."}}) {
        fake.inferredAnswer = answer;
        sheet->actionButton("Infer From Filenames")->click();
        EXPECT_EQ(sheet->actionStatus(), status);
    }

    // Taken after the inference clicks, so the comparison below measures only the load that
    // follows the rescan.
    const int loadsBefore = fake.loads;
    sheet->actionButton("Rescan Tags")->click();
    EXPECT_TRUE(sheet->isRepairing());
    EXPECT_EQ(sheet->actionStatus(), "Rescanning metadata...");
    EXPECT_TRUE(sheet->repairIndicator()->isVisibleTo(sheet.get()));
    QApplication::processEvents();
    saveScreenshot(*sheet, "library-tools-rescanning");
    ASSERT_EQ(fake.heldRefreshes.size(), 1);
    // Takes the callback out of the list and calls it with 1 track, leaving the list empty for the
    // second rescan.
    fake.heldRefreshes.takeFirst()(1);
    EXPECT_FALSE(sheet->isRepairing());
    EXPECT_FALSE(sheet->repairIndicator()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->actionStatus(), "Rescanned 1 track.");
    EXPECT_EQ(fake.loads, loadsBefore + 1) << "the report is taken again";

    sheet->actionButton("Rescan Tags")->click();
    sheet.reset(); // closing does not stop the rescan
    // The callback runs after its sheet was destroyed, so the sheet's side of it must not touch
    // the sheet without checking that it still exists.
    fake.heldRefreshes.takeFirst()(0);
}

TEST_F(LibraryToolsSheetTest, ReturnClosesTheSheet)
{
    auto sheet = open();
    // Sent to the sheet itself, so the test doesn't depend on which control has the keyboard.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(sheet.get(), &press);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
}
