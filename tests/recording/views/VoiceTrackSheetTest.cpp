// The voice-track sheet: the recorder panel against a fake take source, the take list's search,
// counts and orders, the selected-take panel, previews against a recording previewer, insertion
// into a real engine and deletion, with the question asked for a take the log still queues.

#include "../FakeTakeSource.h"
#include "../RecordingPreviewer.h"
#include "../VoiceTrackFixture.h"

#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "ScriptedAlertService.h"
#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "playout/PlayoutEngine.h"
#include "recording/VoiceTrackRecorder.h"
#include "recording/views/VoiceTrackListModel.h"
#include "recording/views/VoiceTrackRowDelegate.h"
#include "recording/views/VoiceTrackDateTexts.h"
#include "recording/views/VoiceTrackSheet.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace kestovane::test {
namespace {

using Permission = MicrophoneService::PermissionState;

// Republishes setPermissionState as public, so the tests can put the microphone into a chosen
// permission state without asking the system.
class TestMicrophone final : public MicrophoneService {
public:
    using MicrophoneService::setPermissionState;
};

// Builds a log row that is not a voice track. Only the URL and title are set, and the tests
// recognise a row by its title.
PlayoutItem logRow(const QString& title)
{
    PlayoutItem item;
    item.url = QUrl::fromLocalFile("/music/" + title + ".mp3");
    item.title = title;
    return item;
}

class VoiceTrackSheetTest : public VoiceTrackTest {
protected:
    // Sets up the state in which recording may start: input enabled, not muted, permission
    // granted. The US locale is fixed because the date texts, and so the search over them, follow
    // the default locale.
    VoiceTrackSheetTest()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        recorder.setTakeSource(&source);
        recorder.setManager(&manager);
        settings.setInputEnabled(true);
        settings.setInputMuted(false);
        microphone.setPermissionState(Permission::authorized);
    }
    // The default locale is shared by the whole process, so it is put back for the tests that run
    // afterwards.
    ~VoiceTrackSheetTest() override { QLocale::setDefault(QLocale::c()); }

    // A kept take of `seconds` with the given trims, made `minutesAgo` before a fixed time.
    VoiceTrackItem take(const QString& title, double seconds, double trimStart = 0, double trimEnd = 0, int minutesAgo = 0)
    {
        const auto added = manager.addRecording(sourceTake("take.caf", 0.2), title, std::nullopt, seconds);
        EXPECT_TRUE(added.ok());
        VoiceTrackItem track = added.value.value_or(VoiceTrackItem{});
        track.trimStartSeconds = trimStart;
        track.trimEndSeconds = trimEnd;
        // A fixed creation time keeps date texts and ordering independent of the day the tests
        // run. For example, `minutesAgo` 30 gives 09:00 UTC.
        track.createdAt = QDateTime(QDate(2025, 3, 14), QTime(9, 30), QTimeZone::utc()).addSecs(-60 * minutesAgo);
        manager.updateTrack(track);
        // Counts on the library listing the latest addition first, and returns the stored copy
        // with the trims and date applied.
        return manager.items().first();
    }

    VoiceTrackSheet& open()
    {
        VoiceTrackSheet::Services services{&engine, &manager, &recorder, &microphone, &settings, previewer.seam()};
        // Replaces any earlier sheet while the recorder, engine and library stay as they are,
        // which is how tests reopen the sheet in the middle of a recording or once per case.
        sheet = std::make_unique<VoiceTrackSheet>(std::move(services));
        sheet->show();
        return *sheet;
    }

    QStringList visibleTitles() const { return titlesOf(sheet->visibleTracks()); }

    VoiceTrackManager manager;
    FakeTakeSource source;
    // Declared after the source and manager it is given pointers to, so it is destroyed before
    // either of them.
    VoiceTrackRecorder recorder;
    TestMicrophone microphone;
    AudioSettings settings;
    PlayoutEngine engine;
    RecordingPreviewer previewer;
    // The sheet receives pointers to the members above. Being last, it is destroyed before they
    // are.
    std::unique_ptr<VoiceTrackSheet> sheet;
};

TEST(VoiceTrackSheetFormat, DurationsDropTheFractionAndKeepCountingMinutes)
{
    // Fractions are cut off, so 59.9 stays at 0:59, and minutes keep counting past the hour: 3725
    // = 62 * 60 + 5 reads 62:05.
    const std::pair<double, const char*> cases[] = {{0, "0:00"}, {59.9, "0:59"}, {60, "1:00"}, {125.7, "2:05"},
        {3600, "60:00"}, {3725, "62:05"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(VoiceTrackSheet::formatDuration(seconds), text) << seconds;
    }
}

// A take's date and time in the locale's short forms, never with seconds, whatever the locale.
TEST(VoiceTrackSheetFormat, DatesFollowTheLocaleAndShowNoSeconds)
{
    // The 45 seconds serve as a marker. Those digits occur in neither the date nor the hour and
    // minute, so finding them in the text means the seconds were printed.
    const QDateTime at(QDate(2025, 3, 14), QTime(9, 30, 45));
    const struct {
        QLocale locale;
        const char* expected;
    } cases[] = {
        {QLocale::c(), nullptr},
        {QLocale(QLocale::English, QLocale::UnitedStates), "3/14/2025, 9:30\u202fAM"},
        {QLocale(QLocale::German, QLocale::Germany), "14.03.2025, 09:30"},
    };
    for (const auto& c : cases) {
        const QString text = VoiceTrackDateTexts::textFor(at, c.locale);
        EXPECT_FALSE(text.contains(QStringLiteral("45"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("2025"))) << text.toStdString();
        // The C locale row has no fixed text and is held only to the two checks above.
        if (c.expected) {
            // Qt's locale data may put a narrow no-break space or a plain one before AM, so both
            // spellings are accepted.
            EXPECT_TRUE(text == QString::fromUtf8(c.expected) || text == QString::fromUtf8(c.expected).replace(QChar(0x202F), QLatin1Char(' ')))
                << text.toStdString();
        }
    }
}

TEST_F(VoiceTrackSheetTest, TheHintNamesTheFirstObstacleAndTheStartButtonFollowsIt)
{
    // The order of obstacles matters: the first row is also denied permission, yet the hint must
    // name the disabled input. Muting comes last and is only a remark, since the start button
    // stays enabled.
    const struct {
        bool inputEnabled;
        Permission permission;
        bool muted;
        QString hint; // empty: the microphone's own status line
        bool canStart;
    } cases[] = {
        {false, Permission::denied, false, "Enable Audio Input in Settings before recording a voice track.", false},
        {true, Permission::unknown, false, "Kestovane needs microphone permission before recording.", false},
        {true, Permission::denied, false, "Microphone permission is denied for Kestovane.", false},
        {true, Permission::authorized, true, "Mic is muted on-air, but voice tracks can still record.", true},
        {true, Permission::authorized, false, {}, true},
    };
    // Opened once, before the loop, so each row also checks that an open sheet follows changes to
    // the settings and the permission.
    open();
    for (const auto& c : cases) {
        settings.setInputEnabled(c.inputEnabled);
        settings.setInputMuted(c.muted);
        microphone.setPermissionState(c.permission);
        const QString expected = c.hint.isEmpty() ? microphone.statusText() : c.hint;
        EXPECT_EQ(sheet->hintLabel()->text(), expected);
        EXPECT_EQ(sheet->recordButton()->text(), "Start Recording");
        EXPECT_EQ(sheet->recordButton()->isEnabled(), c.canStart) << expected.toStdString();
    }
}

TEST_F(VoiceTrackSheetTest, RecordingShowsTheLiveDurationAndStopAndSaveHandsTheTypedTitle)
{
    // An earlier take must exist, because the button that reuses the last title is disabled on an
    // empty library.
    take("Yesterday's weather", 12);
    open();
    EXPECT_EQ(sheet->badgeLabel()->text(), "READY");
    EXPECT_TRUE(sheet->lastTitleButton()->isEnabled());
    sheet->recordButton()->click();
    ASSERT_TRUE(recorder.isRecording());
    EXPECT_EQ(sheet->badgeLabel()->text(), "RECORDING");
    EXPECT_EQ(sheet->badgeColor(), QColor(255, 59, 48));
    EXPECT_EQ(sheet->recordButton()->text(), "Stop && Save") << "the \"&\" reads as written, not as a mnemonic";
    EXPECT_FALSE(sheet->lastTitleButton()->isEnabled());
    EXPECT_EQ(sheet->liveDurationLabel()->text(), "0:00");
    clock.advance(59.9);
    EXPECT_EQ(sheet->liveDurationLabel()->text(), "0:59");
    // Brings the total to 60.2 s. The step is longer than one publishing interval, so a value of
    // at least 60 has reached the label by then.
    clock.advance(0.3); // the recorder publishes every 0.2 s
    EXPECT_EQ(sheet->liveDurationLabel()->text(), "1:00");

    // Closing leaves the take recording; a new sheet shows it with an empty name.
    sheet->nameField()->setText("Lost with the sheet");
    // The recorder belongs to the fixture and not to the sheet, so closing must not stop it. The
    // half-typed name lives only in the sheet and is gone with it.
    sheet->close();
    open();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(sheet->recordButton()->text(), "Stop && Save") << "the \"&\" reads as written, not as a mnemonic";
    EXPECT_EQ(sheet->nameField()->text(), "");

    // The padding is there to be stripped: the stored title further down has no outer spaces.
    sheet->nameField()->setText("  Morning break ");
    sheet->recordButton()->click();
    EXPECT_EQ(sheet->nameField()->text(), "");
    ASSERT_FALSE(recorder.isRecording());
    EXPECT_EQ(manager.items().first().title, "Morning break");
}

TEST_F(VoiceTrackSheetTest, FinalizingDisablesBothButtonsAndUseLastTitleIgnoresTheSearch)
{
    take("Old news", 5, 0, 0, 30);
    take("Newest promo", 5);
    open();
    // The search hides the newest take, but the last title comes from the library and not from the
    // filtered list.
    sheet->setSearchText("old");
    sheet->lastTitleButton()->click();
    EXPECT_EQ(sheet->nameField()->text(), "Newest promo");

    // With no finish result prepared, the stop is not completed and the recorder stays in its
    // finalizing state, long enough to check the sheet. The recorder is driven directly here, so
    // the sheet has to follow it without a click of its own.
    source.nextFinish.reset();
    recorder.startRecording();
    recorder.stopRecording("");
    ASSERT_TRUE(recorder.isFinalizing());
    EXPECT_EQ(sheet->badgeLabel()->text(), "FINALIZING");
    EXPECT_FALSE(sheet->recordButton()->isEnabled());
    EXPECT_FALSE(sheet->lastTitleButton()->isEnabled());
}

TEST_F(VoiceTrackSheetTest, SearchMatchesTitleOrDateTextAsOnePiece)
{
    take("Morning break", 30);
    take("Weather intro", 20);
    take("Station tease", 10);
    open();
    // Qt's model tester watches the list model while the searches below filter it, and logs a
    // warning when the model breaks the item model rules.
    QAbstractItemModelTester tester(sheet->listModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    const QString year = "2025";
    // The search is trimmed at both ends and ignores case, but the rest must occur as one piece:
    // swapped words or a doubled inner space match nothing. Blank text matches all three takes.
    // The last row searches for the date part alone, cut off before the comma, such as 3/14/2025.
    const struct {
        QString search;
        QStringList titles;
    } cases[] = {
        {"  BREAK\n", {"Morning break"}},
        {"weather intro", {"Weather intro"}},
        {"intro weather", {}},
        {"weather  intro", {}},
        {"   ", {"Station tease", "Weather intro", "Morning break"}},
        {year, {"Station tease", "Weather intro", "Morning break"}},
        {VoiceTrackDateTexts::textFor(QDateTime(QDate(2025, 3, 14), QTime(9, 0)), QLocale()).section(QStringLiteral(", "), 0, 0),
            {"Station tease", "Weather intro", "Morning break"}},
    };
    for (const auto& c : cases) {
        sheet->setSearchText(c.search);
        EXPECT_EQ(visibleTitles(), c.titles) << c.search.toStdString();
    }
    sheet->setSearchText("tease");
    // The first count follows the search, the second stays at the size of the library.
    EXPECT_EQ(sheet->countsLabel()->text(), "1 shown    3 saved");
    sheet->setSearchText("nothing here");
    EXPECT_EQ(sheet->emptyTitleLabel()->text(), "No matching voice tracks");
}

TEST_F(VoiceTrackSheetTest, EmptyStatesFollowTheSearchAsTyped)
{
    open();
    EXPECT_EQ(sheet->emptyTitleLabel()->text(), "No voice tracks yet");
    // Blank text does not filter anything, yet the heading changes, because it looks at the search
    // as typed and not at its trimmed form.
    sheet->setSearchText("   ");
    EXPECT_EQ(sheet->emptyTitleLabel()->text(), "No matching voice tracks");
    EXPECT_EQ(sheet->panelStack()->currentIndex(), 0); // the placeholder
    EXPECT_FALSE(sheet->lastTitleButton()->isEnabled());
}

TEST_F(VoiceTrackSheetTest, RowsShowTheWindowLengthAndTheTrimmedMark)
{
    take("Plain", 125.9);
    take("Cut", 100, 1.5, 30);
    take("Blip", 0.05);
    open();
    // Rows run from the latest addition to the first, so Blip is row 0, Cut is row 1 and Plain is
    // row 2.
    const auto detail = [&](int row) {
        return sheet->listModel()->index(row).data(VoiceTrackListModel::detailRole).toString();
    };
    EXPECT_TRUE(detail(0).startsWith("0:00   ")); // Blip: its 0.1 s window
    // The window of 0.1 s is longer than the 0.05 s take, but only because of the minimum length.
    // The mark depends on actual trims, so it must not appear.
    EXPECT_FALSE(detail(0).contains("Trimmed"));
    // 100 - 1.5 - 30 leaves 68.5 s, shown as 1:08.
    EXPECT_TRUE(detail(1).startsWith("1:08   Trimmed   "));
    EXPECT_TRUE(detail(2).startsWith("2:05   "));
    EXPECT_FALSE(detail(2).contains("Trimmed"));
}

TEST_F(VoiceTrackSheetTest, ThePanelShowsTheCurrentTakeEvenWhileTheSearchHidesIt)
{
    take("Cut", 100, 1.5, 30, 10);
    const VoiceTrackItem newest = take("Newest", 5);
    open();
    EXPECT_EQ(sheet->panelTitleLabel()->text(), "Newest"); // nothing chosen: the first listed take
    sheet->selectTrack(manager.items().at(1).id);
    EXPECT_EQ(sheet->panelLengthLabel()->text(), "LENGTH\n1:08");
    EXPECT_EQ(sheet->panelRawLabel()->text(), "RAW\n1:40");
    // Each duration drops its own fraction, so the shown parts need not add up: 0:01, 0:30 and
    // 1:08 make 99 s of a 100 s take.
    EXPECT_EQ(sheet->panelTrimLabel()->text(), "Trim: 0:01 off start, 0:30 off end");
    sheet->setSearchText("newest");
    EXPECT_EQ(sheet->selectedTrack()->title, "Cut");
    // The remaining row is Newest. It must not be marked as current just because it is the only
    // one left in the list.
    EXPECT_FALSE(sheet->listModel()->index(0).data(VoiceTrackListModel::currentRole).toBool());

    // An id that the library does not know falls back to the first listed take, here the one the
    // search still shows.
    sheet->selectTrack(QUuid::createUuid()); // deleted elsewhere
    EXPECT_EQ(sheet->selectedTrack()->id, newest.id);
}

TEST_F(VoiceTrackSheetTest, PreviewPlaysTheWindowSwitchesTakesAndEndsWithinOneTick)
{
    const VoiceTrackItem blip = take("Blip", 0.05);
    const VoiceTrackItem cut = take("Cut", 100, 1.5, 30);
    open();
    sheet->togglePreview(blip);
    ASSERT_EQ(previewer.plays.size(), 1u);
    EXPECT_DOUBLE_EQ(previewer.plays[0].start, 0);
    // The window is widened to the 0.1 s minimum although the take lasts 0.05 s. The -1 makes a
    // missing end fail the comparison without throwing.
    EXPECT_DOUBLE_EQ(previewer.plays[0].end.value_or(-1), 0.1);

    // Toggling another take while one is playing switches to it; it does not merely stop the
    // first.
    sheet->togglePreview(cut);
    EXPECT_EQ(sheet->previewingTrackID(), cut.id);
    EXPECT_EQ(previewer.plays.back().url, QUrl::fromLocalFile(manager.storedFilePath(cut)));
    EXPECT_DOUBLE_EQ(previewer.plays.back().start, 1.5);
    // Finds a row by id, so the checks do not depend on the sort order. A missing id gives an
    // invalid index, whose tooltip is empty, and the comparison then fails without a crash.
    const auto rowOf = [&](const QUuid& id) {
        for (int row = 0; row < sheet->listModel()->rowCount(); ++row) {
            if (sheet->listModel()->index(row).data(VoiceTrackListModel::trackIdRole).toUuid() == id) {
                return sheet->listModel()->index(row);
            }
        }
        return QModelIndex();
    };
    EXPECT_EQ(rowOf(cut.id).data(Qt::ToolTipRole).toString(), "Stop preview");
    EXPECT_EQ(rowOf(blip.id).data(Qt::ToolTipRole).toString(), "Preview voice track");
    EXPECT_EQ(sheet->panelPreviewButton()->text(), "Stop Preview");

    clock.advance(VoiceTrackSheet::kPreviewTickSeconds);
    EXPECT_TRUE(sheet->previewingTrackID());
    // The clip of this take ends at 100 - 30 = 70 s. The sheet notices on its next tick, clears
    // the previewed id and resets the button.
    previewer.time = 70;
    clock.advance(VoiceTrackSheet::kPreviewTickSeconds);
    EXPECT_FALSE(sheet->previewingTrackID());
    EXPECT_EQ(sheet->panelPreviewButton()->text(), "Preview");
}

TEST_F(VoiceTrackSheetTest, ARowsPlayButtonTogglesItsPreviewAndARowPressSelects)
{
    take("Older", 5, 0, 0, 5);
    const VoiceTrackItem newest = take("Newest", 5);
    open();
    sheet->resize(1000, 640);
    QListView& list = *sheet->listView();
    // visualRect is only meaningful after the list has laid out its rows at the new size.
    QCoreApplication::processEvents();
    const QRect firstRow = list.visualRect(sheet->listModel()->index(0));
    // The play button is not a widget of its own but an area the delegate computes inside the row.
    // The click therefore goes to the list's viewport at that point.
    const QPoint button = VoiceTrackRowDelegate::previewButtonRect(firstRow).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_EQ(sheet->previewingTrackID(), newest.id);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_FALSE(sheet->previewingTrackID());

    const QRect secondRow = list.visualRect(sheet->listModel()->index(1));
    // Aims to the left of the row's centre, away from the play button, so the press selects the
    // take without starting a preview.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, secondRow.center() - QPoint(100, 0));
    EXPECT_EQ(sheet->selectedTrack()->title, "Older");
    EXPECT_FALSE(sheet->previewingTrackID());
}

TEST_F(VoiceTrackSheetTest, InsertNextLandsAfterTheCurrentItemAndBothInsertsClose)
{
    const VoiceTrackItem track = take("Break", 5);
    // With row 3 current, the take lands at 4. With nothing current it goes to the top, and after
    // the last row it becomes the new end. The other insert ignores the current row: four rows
    // with row 1 current still put the take at 4.
    const struct {
        int rows;
        std::optional<int> current;
        bool next;
        int expected;
    } cases[] = {
        {10, 3, true, 4},
        {10, std::nullopt, true, 0},
        {10, 9, true, 10},
        {0, std::nullopt, false, 0},
        {4, 1, false, 4},
    };
    for (const auto& c : cases) {
        QList<PlayoutItem> rows;
        for (int i = 0; i < c.rows; ++i) {
            rows.append(logRow(QString::number(i)));
        }
        // The rows are set before the current index, so the index refers to a row that exists.
        engine.setItems(rows);
        engine.setCurrentIndex(c.current);
        // Both inserts close the sheet, so each case needs a new one. The preview is started to
        // show that inserting also stops it.
        open();
        sheet->togglePreview(track);
        c.next ? sheet->insertNext(track) : sheet->addToEnd(track);
        ASSERT_EQ(engine.items().size(), c.rows + 1);
        EXPECT_EQ(engine.items().at(c.expected).title, "Break") << c.rows << " next " << c.next;
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_FALSE(previewer.playing);
    }
}

TEST_F(VoiceTrackSheetTest, DeletingMovesTheSelectionAndStopsItsPreview)
{
    take("C", 5, 0, 0, 2);
    const VoiceTrackItem b = take("B", 5, 0, 0, 1);
    const VoiceTrackItem a = take("A", 5);
    open();
    sheet->selectTrack(a.id);
    sheet->togglePreview(a);
    sheet->deleteTrack(a);
    EXPECT_FALSE(sheet->previewingTrackID());
    EXPECT_FALSE(previewer.playing);
    // The list read A, B, C, so deleting the selected A passes the selection to the take that
    // followed it.
    EXPECT_EQ(sheet->selectedTrack()->id, b.id);
    EXPECT_EQ(visibleTitles(), QStringList({"B", "C"}));
    // A copy is needed because each deletion changes the manager's list while the loop is running.
    const QList<VoiceTrackItem> remaining = manager.items();
    for (const VoiceTrackItem& track : remaining) {
        sheet->deleteTrack(track);
    }
    EXPECT_EQ(sheet->panelStack()->currentIndex(), 0);
}

TEST_F(VoiceTrackSheetTest, ATakeQueuedInTheLogIsDeletedOnlyAfterAskingAndLeavesTheLogWithIt)
{
    ScriptedAlerts alerts;
    const VoiceTrackItem track = take("Queued break", 5);
    // Only the middle row is made from the take. The songs on either side show that deleting it
    // leaves the other rows alone.
    engine.setItems({logRow("Song"), manager.makePlayoutItem(track), logRow("Next")});
    open();

    // The answer has to be in place before deleteTrack, which asks its question during the call.
    // Cancelling must leave both the library and the log as they were.
    alerts->scriptedButtons = {"Cancel"};
    sheet->deleteTrack(track);
    ASSERT_EQ(alerts->presented.size(), 1);
    EXPECT_EQ(alerts->presented[0].request.title, "Voice track in use");
    EXPECT_EQ(alerts->presented[0].request.text,
        "\u201CQueued break\u201D is in the playout log. Delete it and remove it from the log?");
    EXPECT_EQ(manager.items().size(), 1);
    EXPECT_EQ(engine.items().size(), 3);

    // Agreeing removes the take and its row together, so Next moves up from index 2 to 1.
    alerts->scriptedButtons = {"Delete"};
    sheet->deleteTrack(track);
    EXPECT_TRUE(manager.items().isEmpty());
    ASSERT_EQ(engine.items().size(), 2);
    EXPECT_EQ(engine.items().at(1).title, "Next");
}

TEST_F(VoiceTrackSheetTest, EqualKeysKeepTheLibraryOrderInEveryMode)
{
    // The three short takes share length and date, so only the library order, latest addition
    // first, can separate them. Long was added last but is dated five minutes earlier.
    take("Third", 10, 0, 0, 0);
    take("Second", 10, 0, 0, 0);
    take("First", 10, 0, 0, 0);
    take("Long", 40, 0, 0, 5);
    open();
    const struct {
        VoiceTrackSheet::SortMode mode;
        QStringList titles;
    } cases[] = {
        {VoiceTrackSheet::SortMode::newest, {"First", "Second", "Third", "Long"}},
        {VoiceTrackSheet::SortMode::shortest, {"First", "Second", "Third", "Long"}},
        {VoiceTrackSheet::SortMode::longest, {"Long", "First", "Second", "Third"}},
    };
    // The sort must be stable in each direction. Producing the longest-first order by reversing
    // the shortest-first one would give Third, Second, First among the equal takes.
    for (const auto& c : cases) {
        sheet->setSortMode(c.mode);
        EXPECT_EQ(visibleTitles(), c.titles) << int(c.mode);
    }
}

TEST_F(VoiceTrackSheetTest, AnEditedTakeRefreshesItsLogRows)
{
    VoiceTrackItem track = take("Old title", 0.2);
    // The row is made before the edit and carries the old title, so the new one can only arrive
    // through the refresh.
    engine.setItems({manager.makePlayoutItem(track)});
    open();
    track.title = "New title";
    manager.updateTrack(track);
    // Passes the library's copy after the update, since the log should show what was stored.
    sheet->refreshLogAfterEdit(manager.items().first());
    EXPECT_EQ(engine.items().at(0).title, "New title");
}

TEST_F(VoiceTrackSheetTest, Screenshot)
{
    take("Morning break", 42, 1, 3, 60);
    take("Weather intro", 18, 0, 0, 30);
    take("Station tease", 9);
    open();
    sheet->resize(1040, 660);
    sheet->selectTrack(manager.items().at(1).id);
    QCoreApplication::processEvents(); // the list lays its rows out on the next pass of the event loop
    const QImage image = saveScreenshot(*sheet, "voice-track-sheet");
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    EXPECT_FALSE(image.isNull());
}

} // namespace
} // namespace kestovane::test
