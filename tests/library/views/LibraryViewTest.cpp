/*
 * Drives a LibraryView with a library manager, playout engine and segue store kept in a temporary
 * home, acting through its widgets and reading the result back from the pane, the library or the
 * engine. Background work goes to a held runner, so list changes appear only after settle() has
 * run events and jobs in turn; fill() does that after replacing the songs. Delays and animations
 * follow the test clock. Sheets open when the pane's state is set and sheetsChanged is emitted,
 * and are gone only once their deferred deletion is delivered.
 */
#include "library/ArtworkThumbnail.h"
#include "library/MusicLibraryManager.h"
#include "library/manager/CustomFolders.h"
#include "library/views/ArtworkLoad.h"
#include "library/views/MusicImportProgressView.h"
#include "library/views/CustomFolderBarView.h"
#include "library/views/LibraryToolSongRow.h"
#include "library/views/LibraryToolsSheet.h"
#include "library/views/LibraryView.h"
#include "imaging/views/ImagingLibraryView.h"
#include "platform/views/SlideInReveal.h"
#include "library/views/MusicBucketEditorSheet.h"
#include "library/views/MusicTabView.h"
#include "library/views/LibraryPreviewStatusOverlay.h"
#include "library/views/SelectionActionBarView.h"
#include "library/views/SongRowDelegate.h"
#include "library/views/SongTableModel.h"
#include "library/views/SpotifyTrackInfoSheet.h"
#include "library/trackinfo/TrackInfoAddresses.h"
#include "platform/foundation/UserDefaults.h"
#include "LocalHttpServer.h"
#include "library/views/TrackLibraryEditorSheet.h"
#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "HeldTaskRunner.h"
#include "PixelChecks.h"
#include "Screenshot.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/views/FileManagerReveal.h"
#include "platform/views/NamedColor.h"
#include "playout/PlayoutEngine.h"
#include "playout/SavedSegueStore.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>


using namespace kestovane;
using namespace kestovane::test;

namespace {

// Song data follows from the number: 3 gives "Song 003", genre Jazz and 123 seconds shown as
// "2:03". The zero padding makes title order equal number order up to 999, and a higher number is
// also a longer song, which the sorting tests use.
Song song(int i)
{
    static const QStringList genres = {"Pop", "Rock", "Synth Pop", "Jazz"};
    Song value;
    value.title = QStringLiteral("Song %1").arg(i, 3, 10, QLatin1Char('0'));
    value.artist = QStringLiteral("Artist %1").arg(i % 40);
    value.albumName = QStringLiteral("Album %1").arg(i % 12);
    value.genre = genres.at(i % genres.size());
    value.durationSeconds = 120 + i;
    value.duration = QStringLiteral("%1:%2").arg((120 + i) / 60).arg((120 + i) % 60, 2, 10, QLatin1Char('0'));
    value.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(value.title));
    return value;
}

class LibraryViewTest : public KestovaneTest {
protected:
    // The view is made in the body, once every member that services() points to exists. It shares
    // the held runner, so nothing it hands over runs before a test lets it.
    LibraryViewTest()
        : library(QDir(home.path()).filePath("library"))
        , store(QUrl::fromLocalFile(QDir(home.path()).filePath("savedSegues.json")))
        , runner(std::make_shared<HeldTaskRunner>())
    {
        view = std::make_unique<LibraryView>(services(), runner);
        view->resize(960, 620);
    }

    // The view gets plain pointers to the fixture's members. Starting a preview only records the
    // request, so no test plays sound.
    LibraryPaneModel::Services services()
    {
        LibraryPaneModel::Services services;
        services.library = &library;
        services.engine = &engine;
        services.savedSegueStore = &store;
        services.preview.play = [this](const QUrl& url, double start, std::optional<double> end) {
            previews.append({url, start, end});
        };
        services.preview.stop = [] {};
        return services;
    }

    // The songs go in before the version is raised, so that whoever reacts to the new version
    // finds the new list.
    void fill(QList<Song> songs)
    {
        library.setSongs(std::move(songs));
        library.incrementContentVersion();
        settle();
    }

    // Songs 0 … count - 1, listed by title.
    void fillSortedByTitle(int count)
    {
        QList<Song> songs;
        for (int i = 0; i < count; ++i) {
            songs.append(song(i));
        }
        fill(songs);
        pane().setSelectedSort(LibrarySortOption::title);
        settle();
    }

    // Lets queued rebuilds run, then the held work, until nothing is left.
    void settle()
    {
        // A finished job can publish a change that queues another rebuild, which then hands over
        // more work. Each round takes one such step, events first and jobs second, and four rounds
        // are the limit.
        for (int i = 0; i < 4; ++i) {
            processEvents();
            runner->runAll();
        }
    }

    LibraryPaneModel& pane() { return view->pane(); }
    MusicTabView& tab() { return *view->musicTab(); }

    // Titles in the order of the visible list, so tests can check sorting and filtering together.
    QStringList visibleTitles()
    {
        QStringList titles;
        for (const QUuid& id : pane().visibleSongIDs()) {
            titles.append(pane().songWithID(id).title);
        }
        return titles;
    }

    struct Preview {
        QUrl url;
        double start;
        std::optional<double> end;
    };
    MusicLibraryManager library;
    PlayoutEngine engine;
    SavedSegueStore store;
    std::shared_ptr<HeldTaskRunner> runner;
    QList<Preview> previews;
    // Declared last and so destroyed first, while the library, engine and store it points to are
    // still alive.
    std::unique_ptr<LibraryView> view;
};

} // namespace

// The start-up's report waits on this: rows that still wait for their visible list must not pass
// for rows that show the library (none and none would).
TEST_F(LibraryViewTest, RowsCountAsShownOnlyOnceTheVisibleListAnswersTheLibrary)
{
    view->show();
    processEvents();
    library.setSongs({song(0), song(1), song(2)});
    library.incrementContentVersion();
    processEvents();
    // Held work runs until the index holds the songs; the visible list it asks for stays held.
    while (pane().libraryIndex()->records().size() != 3 && !runner->jobs.empty()) {
        // The job leaves the queue before it runs, because publishing its result can add new jobs
        // to the same queue. runAll() would not do here: it would go on to the visible list, which
        // has to stay waiting.
        BackgroundTaskRunner::Job job = std::move(runner->jobs.front());
        runner->jobs.pop_front();
        if (const auto publish = job()) {
            publish();
        }
    }
    ASSERT_EQ(pane().libraryIndex()->records().size(), 3);

    // -1 means the callback has not run. A call that came too early would leave a count of 0,
    // which is told apart from that.
    int rowsWhenShown = -1;
    view->whenRowsShown([&] { rowsWhenShown = tab().tableModel()->rowCount(); });
    EXPECT_EQ(rowsWhenShown, -1) << "not while the visible list is on its way";
    settle();
    EXPECT_EQ(rowsWhenShown, 3);
}

// A studio made in passes makes the pane's pages on a pass of their own: the rows asked for and
// the tab chosen before then are there once the pages are made.
TEST_F(LibraryViewTest, WhatIsAskedBeforeThePagesAreMadeIsAnsweredOnceTheyAre)
{
    // This second view shares the library and the runner with the fixture's own view, so fill()
    // and settle() serve both.
    LibraryView later(services(), runner, nullptr, LibraryView::Making::pagesLater);
    later.resize(960, 620);
    later.show();
    fill({song(0), song(1), song(2)});
    int rowsWhenShown = -1;
    later.whenRowsShown([&] { rowsWhenShown = later.musicTab()->tableModel()->rowCount(); });
    // Chosen while there is no page to show it; the choice has to wait in the pane until
    // makePages().
    later.pane().selectTab(LibraryTab::imaging);
    settle();
    EXPECT_EQ(later.musicTab(), nullptr);
    EXPECT_EQ(later.imagingTab(), nullptr);
    EXPECT_EQ(rowsWhenShown, -1) << "no rows before the pages";

    later.makePages();
    settle();
    EXPECT_EQ(rowsWhenShown, 3) << "the rows of the library, once made";
    ASSERT_NE(later.imagingTab(), nullptr);
    EXPECT_EQ(later.currentPage(), later.imagingTab());
    EXPECT_TRUE(later.imagingTab()->model().isSearchFocused()) << "the tab's search request made before it reaches it";
    // A repeated call must add nothing, which the count of music tabs below confirms.
    later.makePages();
    EXPECT_EQ(later.findChildren<MusicTabView*>().size(), 1) << "made once";
}

// Pages not shown at first are made when first shown, and kept.
TEST_F(LibraryViewTest, TheImagingTabIsMadeWhenFirstShown)
{
    view->show();
    settle();
    EXPECT_EQ(view->imagingTab(), nullptr);
    EXPECT_EQ(view->findChild<ImportProgressView*>(), nullptr);
    EXPECT_EQ(view->currentPage(), view->musicTab());

    pane().selectTab(LibraryTab::imaging);
    // The page exists as soon as selectTab() returns; no events or held jobs are needed in
    // between.
    ImagingLibraryView* imaging = view->imagingTab();
    ASSERT_NE(imaging, nullptr);
    EXPECT_EQ(view->currentPage(), imaging);
    EXPECT_TRUE(imaging->model().isSearchFocused()) << "choosing the tab asks for its search field";
    // Text typed into the tab, so that leaving it has something to clear.
    imaging->model().setSearchText(QStringLiteral("jingle"));

    pane().selectTab(LibraryTab::music);
    EXPECT_EQ(view->currentPage(), view->musicTab());
    EXPECT_TRUE(imaging->model().searchText().isEmpty()) << "leaving ends the tab's own state";
    pane().selectTab(LibraryTab::imaging);
    EXPECT_EQ(view->imagingTab(), imaging) << "kept, not made again";
    EXPECT_TRUE(imaging->model().isSearchFocused());
}

TEST_F(LibraryViewTest, TheTableModelHoldsUpAndHeadersSortAsTheMenusDo)
{
    QList<Song> songs;
    for (int i = 0; i < 200; ++i) {
        songs.append(song(i));
    }
    view->show();
    // Attached before the songs arrive, so it also checks the signals the model sends while it
    // fills. Any broken rule ends the test at once.
    QAbstractItemModelTester tester(tab().tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill(songs);
    EXPECT_EQ(tab().tableModel()->rowCount(), 200);

    QHeaderView* header = tab().table()->horizontalHeader();
    // The header's signal is sent directly in place of a mouse click. The first one on this column
    // chooses title order ascending, the second only turns the direction round.
    emit header->sectionClicked(SongTableModel::songColumn);
    settle();
    EXPECT_EQ(pane().selectedSort(), LibrarySortOption::title);
    EXPECT_TRUE(pane().sortAscending());
    EXPECT_EQ(visibleTitles().first(), "Song 000");
    // An up arrow at the end of the column title marks ascending order.
    EXPECT_TRUE(tab().tableModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().endsWith("\u2191"));
    emit header->sectionClicked(SongTableModel::songColumn);
    settle();
    EXPECT_FALSE(pane().sortAscending());
    EXPECT_EQ(visibleTitles().first(), "Song 199");

    // The sort menu keeps the direction; Duration sorts by length.
    tab().sortMenu()->setCurrentIndex(tab().sortMenu()->findText("Duration"));
    // Setting the index from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the test sends it.
    emit tab().sortMenu()->activated(tab().sortMenu()->currentIndex());
    settle();
    EXPECT_EQ(pane().selectedSort(), LibrarySortOption::duration);
    EXPECT_FALSE(pane().sortAscending());
    // Still descending from the header clicks, so the longest song comes first: number 199 with
    // 120 + 199 = 319 seconds.
    EXPECT_EQ(visibleTitles().first(), "Song 199");
    EXPECT_EQ(tab().genreMenu()->count(), 18);
    EXPECT_EQ(tab().genreMenu()->itemText(0), "All Genres");
}

TEST_F(LibraryViewTest, RowsShowTheirTintsGenresAndDurations)
{
    MusicCustomBucket morning;
    morning.name = "Morning Café";
    morning.colorHex = "#FF0000";
    // A folder whose colour can't be read as one; its songs must get no tint rather than a wrong
    // one.
    MusicCustomBucket broken;
    broken.name = "Broken";
    broken.colorHex = "nope";
    library.setCustomBuckets({morning, broken});
    QList<Song> songs;
    for (int i = 0; i < 8; ++i) {
        songs.append(song(i));
    }
    // Matches "Morning Café" only when outer spaces, case and accents are ignored.
    songs[3].customBucket = " MORNING CAFE ";
    songs[4].customBucket = "Broken";
    // Only the text goes; durationSeconds keeps its 125. The column must show the placeholder all
    // the same.
    songs[5].duration.reset();
    // A finer genre is shown under its main one: "Synth Pop" becomes "Pop" with "Synth Pop" as
    // second line. "Rock" is its own main genre and gets no second line.
    songs[2].genre = "Synth Pop";
    songs[1].genre = "Rock";
    view->show();
    fill(songs);
    pane().setSelectedSort(LibrarySortOption::title);
    settle();
    const QList<QUuid> ids = pane().visibleSongIDs();
    // Row 0 is both the cursor and selected, row 1 is selected only, which gives the two their
    // different tints below.
    pane().setSelection(ids.at(0), {ids.at(0), ids.at(1)}, ids.at(0));

    SongTableModel& model = *tab().tableModel();
    const auto tint = [&](int row) { return model.index(row, 0).data(SongTableModel::BackgroundTintRole).value<QColor>(); };
    EXPECT_NEAR(tint(0).alphaF(), 0.44, 0.01);
    EXPECT_NEAR(tint(1).alphaF(), 0.28, 0.01);
    // rgb() always reports full opacity, so this compares the colour alone and the next line
    // checks the alpha.
    EXPECT_EQ(tint(3).rgb(), QColor(255, 0, 0).rgb());
    EXPECT_NEAR(tint(3).alphaF(), 0.22, 0.01);
    EXPECT_FALSE(tint(4).isValid());
    EXPECT_EQ(model.index(2, SongTableModel::genreColumn).data().toString(), "Pop");
    EXPECT_EQ(model.index(2, SongTableModel::genreColumn).data(SongTableModel::SecondaryGenreRole).toString(), "Synth Pop");
    EXPECT_EQ(model.index(1, SongTableModel::genreColumn).data(SongTableModel::SecondaryGenreRole).toString(), "");
    EXPECT_EQ(model.index(5, SongTableModel::durationColumn).data().toString(), "--:--");

    const QImage shot = saveScreenshot(*view, "library-music-tab");
    // The cursor row carries the accent at 0.44 over the panel.
    const QRect firstRow = tab().table()->visualRect(model.index(0, SongTableModel::albumColumn));
    // The probe lies 4 pixels from the cell's right edge and 3 below its top, away from the text.
    // It is mapped from the table's viewport to the view because the screenshot covers the whole
    // view.
    const QPoint probe = tab().table()->viewport()->mapTo(view.get(), firstRow.topLeft() + QPoint(firstRow.width() - 4, 3));
    // The tint is translucent, so the expected pixel is the accent laid over the panel colour,
    // with a tolerance of 6.
    EXPECT_TRUE(closeColours(shot.pixelColor(probe),
        composited(namedColor(NamedColor::accent, 0.44), namedColor(NamedColor::panelBackground)), 6))
        << shot.pixelColor(probe).name().toStdString();
}

TEST_F(LibraryViewTest, RowMenuTextsWithAnAmpersandReadAsWritten)
{
    fill({song(0)});
    settle();
    library.createCustomBucket("Rock & Roll", "#3B82F6", "car.fill");
    const Song only = pane().songWithID(pane().visibleSongIDs().first());
    std::unique_ptr<QMenu> menu(tab().makeContextMenu(only, nullptr));
    QStringList ampersandTexts;
    // The list serves as a queue: submenu entries are added at its end, so top-level entries come
    // out first. That gives the order expected below, with the folder name after the track info
    // entry.
    QList<QAction*> actions = menu->actions();
    while (!actions.isEmpty()) {
        QAction* action = actions.takeFirst();
        if (action->menu()) {
            actions.append(action->menu()->actions());
        }
        if (action->text().contains(u'&')) {
            ampersandTexts.append(action->text());
            // A single "&" would be taken as the mark of a shortcut letter and not be drawn;
            // doubled, it leaves no mnemonic.
            EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
        }
    }
    EXPECT_EQ(ampersandTexts, (QStringList{"Track Info && Lyrics", "Rock && Roll"})) << "drawn with one \"&\" each";
}

TEST_F(LibraryViewTest, TheRowMenuTargetsTheSelectionOnlyWhenTheClickedSongIsInIt)
{
    fillSortedByTitle(5);
    const QList<QUuid> ids = pane().visibleSongIDs();
    // Three of five songs are selected, which leaves the fifth as a clicked song outside the
    // selection.
    pane().setSelection(ids.at(0), {ids.at(0), ids.at(1), ids.at(2)}, ids.at(0));
    const Song outside = pane().songWithID(ids.at(4));
    const Song inside = pane().songWithID(ids.at(1));
    EXPECT_EQ(tab().contextMenuTargetIDs(outside), QList<QUuid>{outside.id});
    EXPECT_EQ(tab().contextMenuTargetIDs(inside).size(), 3);

    std::unique_ptr<QMenu> menu(tab().makeContextMenu(inside, nullptr));
    EXPECT_EQ(menu->actions().first()->text(), "Add Selected to Playout Log");
    std::unique_ptr<QMenu> single(tab().makeContextMenu(outside, nullptr));
    EXPECT_EQ(single->actions().first()->text(), "Add to Playout Log");
    // Preview plays the song's range without switching preview mode on.
    for (QAction* action : single->actions()) {
        if (action->text() == "Preview") {
            action->trigger();
        }
    }
    // Asserted before first() is used, as the loop above does nothing when no entry is called
    // "Preview".
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews.first().url, outside.url);
    EXPECT_FALSE(pane().isPreviewMode());
    // Opening the menu never changed the selection.
    EXPECT_EQ(pane().selectedSongIDs().size(), 3);

    // "Custom Folder" files every target song, and "None" takes them out again.
    library.createCustomBucket("Drive", "#3B82F6", "car.fill");
    // Builds a new menu for each choice and triggers the entry inside its "Custom Folder" submenu.
    // An entry that isn't there is passed over in silence and shows up as a wrong count
    // afterwards.
    const auto fileVia = [&](const QString& entry) {
        std::unique_ptr<QMenu> folderMenu(tab().makeContextMenu(inside, nullptr));
        for (QAction* action : folderMenu->actions()) {
            if (action->menu() && action->text() == "Custom Folder") {
                for (QAction* folder : action->menu()->actions()) {
                    if (folder->text() == entry) {
                        folder->trigger();
                    }
                }
            }
        }
        settle();
    };
    // Counts by exact folder name in the library itself, not in the list on screen.
    const auto filedIn = [&](const QString& name) {
        int count = 0;
        for (const Song& each : library.songs()) {
            count += each.customBucket == name ? 1 : 0;
        }
        return count;
    };
    fileVia("Drive");
    EXPECT_EQ(filedIn("Drive"), 3);
    fileVia("None");
    EXPECT_EQ(filedIn("Drive"), 0);

    // A drag selects its row alone.
    std::unique_ptr<QMimeData> data(tab().tableModel()->mimeData({tab().tableModel()->index(2, 0)}));
    // The caller owns the data made for a drag, hence the unique pointer. Making it is also what
    // changes the selection, from three songs to the dragged one.
    ASSERT_TRUE(data);
    EXPECT_EQ(pane().selectedSongIDs(), QSet<QUuid>{ids.at(2)});
}

TEST_F(LibraryViewTest, EditTrackOpensTheEditorSheetOnTheSongOnce)
{
    fill({song(1), song(2)});
    view->show();
    const Song chosen = pane().songWithID(pane().visibleSongIDs().at(1));
    // The menu is destroyed as soon as the entry was triggered, so the sheet must not depend on
    // it.
    const auto editFromMenu = [&] {
        std::unique_ptr<QMenu> menu(tab().makeContextMenu(chosen, nullptr));
        for (QAction* action : menu->actions()) {
            if (action->text() == "Edit Track...") {
                action->trigger();
            }
        }
    };
    editFromMenu();
    TrackLibraryEditorSheet* sheet = view->trackEditor();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowTitle(), "Edit Track");
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), view->window());
    EXPECT_EQ(sheet->model().song().id, chosen.id);
    EXPECT_EQ(sheet->titleField()->text(), chosen.title);
    EXPECT_GE(sheet->width(), TrackLibraryEditorSheet::kMinimumWidth);

    editFromMenu(); // while it is open, no second sheet
    EXPECT_EQ(view->trackEditor(), sheet);

    sheet->reject();
    // close() and reject() leave the deletion for later, and Qt delivers that event only at
    // certain points of the event loop. Sending it here makes the sheet disappear now, so the
    // pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->trackEditor(), nullptr);
    // This value is what asks for the sheet; left set, the next sheetsChanged would ask for it
    // again.
    EXPECT_FALSE(pane().editingTrackSong.has_value());
}

TEST_F(LibraryViewTest, TrackInfoAndLyricsOpensTheInfoSheetForTheClickedSong)
{
    LocalHttpServer services; // the sheet looks the song up at once: never on the real services
    services.status = 404;
    // All three addresses must point to the local server before the sheet opens, since its lookup
    // begins with showing.
    for (const char* key : {kCatalogSearchAddressKey, kLRCLIBAddressKey, kFallbackLyricsAddressKey}) {
        UserDefaults::standard().setString(QString::fromLatin1(key), services.baseURL());
    }
    fill({song(1), song(2)});
    view->show();
    const Song chosen = pane().songWithID(pane().visibleSongIDs().at(1));
    std::unique_ptr<QMenu> menu(tab().makeContextMenu(chosen, nullptr));
    QAction* info = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Track Info && Lyrics") {
            info = action;
        }
    }
    // Nothing may be triggered through a null pointer, so a missing entry ends the test here.
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isEnabled());
    info->trigger();
    SpotifyTrackInfoSheet* sheet = view->trackInfoSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->song().id, chosen.id);
    EXPECT_GE(sheet->width(), 620);
    // The event loop has not been run since the click, so the local server's reply can't have been
    // handled yet.
    EXPECT_TRUE(sheet->isLoading()) << "the lookup starts as the sheet shows";

    sheet->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->trackInfoSheet(), nullptr);
    EXPECT_FALSE(pane().spotifyLookupSong.has_value());
}

TEST_F(LibraryViewTest, SavingTheEditorKeepsTheTrimsOfASongWithoutAStoredDuration)
{
    const QString path = home.file(QStringLiteral("tone.wav"));
    // The editor has to draw a waveform from this song, so it needs an audio file that can be
    // decoded.
    ASSERT_TRUE(writeAudioFile(path, AudioFileFormat::wav16, {{sineExpression(330, 0.5)}, 5.0}));
    Song edited = song(1);
    edited.url = QUrl::fromLocalFile(path);
    // Both the number and the text of the length are taken away, so the editor can't judge the
    // trims by a stored length.
    edited.durationSeconds.reset();
    edited.duration.reset();
    edited.defaultTrimStartSeconds = 1.0;
    edited.defaultTrimEndSeconds = 0.5;
    edited.introPointSeconds = 2.0;
    fill({edited});
    view->show();
    // Opens the editor the way the pane does: the song to edit is set first, then the signal tells
    // the view to look.
    pane().editingTrackSong = edited;
    emit pane().sheetsChanged();
    TrackLibraryEditorSheet* sheet = view->trackEditor();
    ASSERT_NE(sheet, nullptr);
    // Saving waits until the waveform is there, so that it happens with the file read and not in
    // the state before.
    ASSERT_TRUE(processEventsUntil([sheet] { return sheet->model().waveform().has_value(); }));
    // A change unrelated to the trims: saving must apply it and leave the start, end and intro
    // points as they were.
    sheet->albumField()->clear();
    sheet->saveButton()->click();

    ASSERT_EQ(library.songs().size(), 1);
    const Song& saved = library.songs().first();
    EXPECT_NEAR(saved.defaultTrimStartSeconds.value_or(0), 1.0, 1e-9);
    EXPECT_NEAR(saved.defaultTrimEndSeconds.value_or(0), 0.5, 1e-9);
    EXPECT_NEAR(saved.introPointSeconds.value_or(0), 2.0, 1e-9);
    // Accepts a cleared album stored either as no value or as an empty text.
    EXPECT_EQ(saved.albumName.value_or(QString()), QString());
    EXPECT_EQ(saved.title, edited.title);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->trackEditor(), nullptr);
}

TEST_F(LibraryViewTest, TheToolsSheetRevealsSelectsAndHandsOverToTheEditor)
{
    Song present = song(1);
    present.url = QUrl::fromLocalFile(home.file("Music/present.mp3"));
    // Only this song gets a file on disk. The other one's path leads nowhere, which makes it the
    // single entry of Missing Files.
    putFile(present.url.toLocalFile(), "audio");
    Song gone = song(2);
    gone.url = QUrl::fromLocalFile(home.file("Music/Gone/gone.mp3"));
    fill({present, gone});
    view->show();
    QStringList shown;
    QStringList opened;
    // Stands in for the file manager for the whole process, not just this view, and so has to be
    // taken out again at the end.
    FileManagerReveal::setShowItems([&](const QStringList& uris, std::function<void(bool)> done) {
        shown.append(uris);
        // The request is added before it is answered: the first makes the size 1 and succeeds, the
        // second makes it 2 and fails, which leads to the folder fallback.
        done(shown.size() < 2); // the second request finds no file manager
    });
    FileManagerReveal::setOpenFolder([&](const QString& folder) { opened.append(folder); });

    // Sets the pane's flag, signals the view and waits until the checks have finished. It uses
    // EXPECT because ASSERT can't be used in a function that returns a value.
    const auto openTools = [&] {
        pane().showLibraryTools = true;
        emit pane().sheetsChanged();
        LibraryToolsSheet* tools = view->toolsSheet();
        EXPECT_TRUE(tools && tools->isVisible());
        EXPECT_TRUE(processEventsUntil([tools] { return !tools->isLoading(); }));
        // Neither song has artwork, so this check lists both, at rows 0 and 1.
        tools->setSelectedKind(LibraryToolKind::missingAlbumArt);
        return tools;
    };
    const auto rowFor = [](LibraryToolsSheet* tools, int index) {
        return qobject_cast<LibraryToolSongRow*>(tools->songList()->indexWidget(tools->songList()->model()->index(index, 0)));
    };

    LibraryToolsSheet* tools = openTools();
    EXPECT_EQ(tools->windowModality(), Qt::WindowModal);
    EXPECT_EQ(tools->countOf(LibraryToolKind::missingFiles), 1);
    ASSERT_TRUE(rowFor(tools, 1));
    rowFor(tools, 0)->revealButton()->click();
    rowFor(tools, 1)->revealButton()->click();
    EXPECT_EQ(shown, QStringList({present.url.toString(), QUrl::fromLocalFile(home.file("Music/Gone")).toString()}))
        << "the file, or its folder when it is gone";
    EXPECT_EQ(opened, QStringList({home.file("Music/Gone")})) << "nobody answered: the folder is opened";

    // Editing closes the tools first and opens the editor 0.12 s later.
    rowFor(tools, 1)->editButton()->click();
    // Delivers the deletion of the tools sheet, so that what follows sees only the pause between
    // the two sheets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->toolsSheet(), nullptr);
    EXPECT_EQ(view->trackEditor(), nullptr);
    // The clock stops at 0.11 s, just short of the delay; the next step brings it to 0.13 s and
    // past it.
    clock.advance(0.11);
    EXPECT_EQ(view->trackEditor(), nullptr);
    clock.advance(0.02);
    ASSERT_NE(view->trackEditor(), nullptr);
    EXPECT_EQ(view->trackEditor()->model().song().id, gone.id);
    EXPECT_EQ(view->toolsSheet(), nullptr);
    view->trackEditor()->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Choosing a song closes the tools and leaves it the single selection, the search unfocused.
    pane().setSelection(present.id, {present.id, gone.id}, present.id);
    // Two selected songs and a focused search field are the opposite of what choosing a row must
    // leave behind, so both changes can be seen.
    pane().setSearchFocused(true);
    tools = openTools();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(rowFor(tools, 1), &release);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->toolsSheet(), nullptr);
    EXPECT_EQ(pane().selectedSongIDs(), QSet<QUuid>{gone.id});
    EXPECT_FALSE(pane().isSearchFocused());

    // The replacements refer to local variables of this test, so they must not stay installed
    // after it returns.
    FileManagerReveal::setShowItems({});
    FileManagerReveal::setOpenFolder({});
}

TEST_F(LibraryViewTest, FolderChipsChooseDeleteAndOpenTheEditor)
{
    QList<Song> songs{song(1), song(2), song(3)};
    // Differs in case from the folder "Rock" made later. It still belongs to that folder, and by
    // itself it makes no chip.
    songs[0].customBucket = "ROCK";
    fill(songs);
    view->show();
    CustomFolderBarView& bar = *tab().folderBar();
    // Chip texts in bar order, with a star on the checked one, so one comparison covers order and
    // choice.
    const auto chipTitles = [&] {
        QStringList titles;
        for (QAbstractButton* chip : bar.chips()) {
            titles.append(chip->text() + (chip->isChecked() ? "*" : ""));
        }
        return titles;
    };
    EXPECT_EQ(bar.newFolderButton()->text(), "New Folder");
    EXPECT_EQ(chipTitles(), QStringList({"All Songs*"}));

    library.createCustomBucket("Rock", "#FF0000", "guitars.fill");
    library.createCustomBucket("Jazz", "nope", "no.such.symbol");
    settle();
    // Chips are ordered by name after "All Songs": Jazz stands before Rock although it was made
    // second.
    EXPECT_EQ(chipTitles(), QStringList({"All Songs*", "Jazz", "Rock"}));
    // A colour that can't be read falls back to the secondary label colour.
    EXPECT_EQ(CustomFolderBarView::chipColor("nope"), namedColor(NamedColor::secondaryLabel));

    bar.chips().at(2)->click();
    settle();
    EXPECT_EQ(pane().selectedCustomBucket(), "Rock");
    EXPECT_EQ(chipTitles(), QStringList({"All Songs", "Jazz", "Rock*"})) << "marked for its exact name";
    EXPECT_EQ(visibleTitles(), QStringList({songs[0].title})) << "the list matches folded names";

    // Deleting another folder keeps the choice; deleting the chosen one shows all songs; no question.
    const auto deleteVia = [&](const QString& name) {
        // A copy, so that the menu's folder doesn't depend on the library entry that is about to
        // be deleted. The folder must exist, as the result is used without a check.
        const MusicCustomBucket bucket = *library.customFolders().customBucketNamed(name);
        std::unique_ptr<QMenu> menu(bar.makeChipMenu(bucket, nullptr));
        EXPECT_EQ(menu->actions().at(0)->text(), "Edit Folder");
        // The second entry deletes the folder right when it is triggered.
        menu->actions().at(1)->trigger();
        settle();
    };
    deleteVia("Jazz");
    EXPECT_EQ(pane().selectedCustomBucket(), "Rock");
    deleteVia("Rock");
    EXPECT_EQ(pane().selectedCustomBucket(), std::nullopt);
    EXPECT_EQ(chipTitles(), QStringList({"All Songs*"}));
    // Deleting takes the song out of its folder too, although it was filed under "ROCK" and not
    // under the folder's own spelling.
    EXPECT_EQ(library.songs().first().customBucket, std::nullopt);

    // "New Folder" opens the editor blue with the folder symbol; a taken name keeps it open.
    library.createCustomBucket("Drive", "#00FF00", "car.fill");
    // "Drive" exists by now, so the name "drive" tried below counts as taken in spite of its case.
    bar.newFolderButton()->click();
    MusicBucketEditorSheet* editor = view->bucketEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->workingCopy().colorHex, "#3B82F6");
    EXPECT_EQ(editor->customIconSymbol(), "folder.fill");
    EXPECT_EQ(editor->titleLabel()->text(), "New Music Folder");
    editor->nameField()->setText("drive");
    editor->saveButton()->click();
    EXPECT_TRUE(editor->isVisible());
    // Still only "Drive": the refused save added nothing.
    EXPECT_EQ(library.customBuckets().size(), 1);
    editor->nameField()->setText("Late");
    editor->saveButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->bucketEditor(), nullptr);
    settle();
    EXPECT_EQ(chipTitles(), QStringList({"All Songs*", "Drive", "Late"}));
    saveScreenshot(*view, "library-folder-chips");
}

TEST_F(LibraryViewTest, TheSelectionBarFilesOrClearsTheSelection)
{
    QList<Song> songs;
    for (int i = 0; i < 4; ++i) {
        songs.append(song(i));
    }
    // A folder name on a song for which no folder exists. Filing the selection must replace such a
    // value, and None must clear it.
    songs[0].customBucket = "Old";
    fill(songs);
    library.createCustomBucket("Drive", "#3B82F6", "car.fill");
    view->show();
    settle();
    SelectionActionBarView& bar = *tab().selectionBar();
    const QList<QUuid> ids = pane().visibleSongIDs();
    // One selected song is not enough for the bar; it takes at least two, as the next selection
    // shows.
    pane().setSelection(ids.at(0), {ids.at(0)}, ids.at(0));
    EXPECT_FALSE(bar.isVisibleTo(view.get()));
    pane().setSelection(ids.at(0), {ids.at(0), ids.at(1)}, ids.at(0));
    EXPECT_TRUE(bar.isVisibleTo(view.get()));
    EXPECT_EQ(bar.countLabel()->text(), "2 selected");
    QApplication::processEvents();
    saveScreenshot(*view, "library-selection-bar");

    // Picks an entry by its text and settles afterwards. An unknown text does nothing, and the
    // folder checks after the call then fail.
    const auto choose = [&](const QString& entry) {
        // The menu is never opened on screen, so the signal that goes before opening is sent by
        // hand, letting the menu prepare its entries.
        emit bar.folderButton()->menu()->aboutToShow();
        for (QAction* action : bar.folderButton()->menu()->actions()) {
            if (action->text() == entry) {
                action->trigger();
            }
        }
        settle();
    };
    // Looks the song up again on each call, so it reports what is stored after the last choice.
    const auto folderOf = [&](const QUuid& id) { return pane().songWithID(id).customBucket; };
    choose("Drive");
    EXPECT_EQ(folderOf(ids.at(0)), "Drive");
    EXPECT_EQ(folderOf(ids.at(1)), "Drive");
    EXPECT_EQ(folderOf(ids.at(2)), std::nullopt);
    choose("None");
    EXPECT_EQ(folderOf(ids.at(0)), std::nullopt);
    EXPECT_EQ(library.customBuckets().size(), 1) << "None makes no folder";

    bar.clearButton()->click();
    EXPECT_TRUE(pane().selectedSongIDs().isEmpty());
    EXPECT_EQ(pane().selectedSongID(), std::nullopt);
    EXPECT_EQ(pane().selectionAnchorSongID(), std::nullopt);
    EXPECT_FALSE(bar.isVisibleTo(view.get()));

    // The preview card shows while the operator auditions, on the selected song.
    pane().setSelection(ids.at(2), {ids.at(2)}, ids.at(2));
    EXPECT_FALSE(tab().previewCard()->isVisibleTo(view.get()));
    // The card needs both a selected song and preview mode; the selection alone left it hidden.
    pane().togglePreviewMode();
    // It slides in from the bottom edge: shown at once, growing to its full height.
    EXPECT_TRUE(tab().previewCard()->isVisibleTo(view.get()));
    EXPECT_LT(tab().previewCard()->maximumHeight(), tab().previewCard()->sizeHint().height());
    clock.advance(SlideInReveal::kDurationSeconds / 2);
    EXPECT_GT(tab().previewCard()->maximumHeight(), 0);
    clock.advance(SlideInReveal::kDurationSeconds);
    // 1.5 durations have passed by now. The height limit is lifted altogether rather than left at
    // the final height, so the card can follow later changes of its contents.
    EXPECT_EQ(tab().previewCard()->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(tab().previewCard()->values().title, pane().songWithID(ids.at(2)).title);
    EXPECT_EQ(tab().previewCard()->values().primaryLabel, "Stop");
    pane().togglePreviewMode();
    EXPECT_TRUE(tab().previewCard()->isVisibleTo(view.get())) << "sliding out";
    // Hiding comes only after the slide has ended, hence the extra 0.05 s.
    clock.advance(SlideInReveal::kDurationSeconds + 0.05);
    EXPECT_FALSE(tab().previewCard()->isVisibleTo(view.get()));
}

TEST_F(LibraryViewTest, TheRecentSwitchShowsWithRecentImportsAndWhileItsFilterIsOn)
{
    view->show();
    QList<Song> songs{song(1), song(2)};
    fill(songs);
    EXPECT_FALSE(tab().recentButton()->isVisible());

    // Two days old and therefore recent. After the eight days added later it is ten days old and
    // no longer counts.
    songs[0].importedAt = clock.now().addDays(-2);
    fill(songs);
    EXPECT_TRUE(tab().recentButton()->isVisible());
    tab().recentButton()->click();
    settle();
    EXPECT_TRUE(pane().showRecentImports());
    EXPECT_EQ(visibleTitles(), QStringList{"Song 001"});

    // Eight days later nothing is recent, yet the switch stays so the filter can be turned off.
    clock.advance(8 * 86400);
    // The same songs are set again so that the recent filter is worked out against the moved
    // clock.
    fill(songs);
    EXPECT_TRUE(tab().recentButton()->isVisible());
    EXPECT_TRUE(visibleTitles().isEmpty());
    tab().recentButton()->click();
    settle();
    // With the filter off and nothing recent, neither reason for the switch is left.
    EXPECT_FALSE(tab().recentButton()->isVisible());
    EXPECT_EQ(visibleTitles().size(), 2);
}

TEST_F(LibraryViewTest, ArtworkLoadsWaitDecodeOffTheCellAndNeverShowAnOlderSong)
{
    // The cache is shared by all loads, so a picture left by an earlier test could be shown
    // without any decode.
    ArtworkLoad::clearThumbnailCache();
    // A runner of its own, so that the job count below contains nothing from the view.
    auto held = std::make_shared<HeldTaskRunner>();
    ArtworkLoad load(held);

    // No image data and no path: the name alone gives nothing to decode, even after the wait.
    load.setSource(std::nullopt, std::nullopt, QString("a"));
    EXPECT_FALSE(load.image().has_value());
    clock.advance(0.1);
    EXPECT_TRUE(held->jobs.empty());

    // A change within 45 ms never decodes the first picture.
    load.setSource(pngImage(Qt::red, QSize(600, 300)), std::nullopt, QString("first"));
    // The wait starts anew with each change. The first picture would be due at 45 ms, but is
    // replaced at 30 ms.
    clock.advance(0.03);
    load.setSource(pngImage(Qt::blue, QSize(300, 600)), std::nullopt, QString("second"));
    // 44 ms after the second change nothing has started; 2 ms more bring it to 46 and hand over
    // exactly one decode, that of the second picture.
    clock.advance(0.044);
    EXPECT_TRUE(held->jobs.empty());
    clock.advance(0.002);
    ASSERT_EQ(held->jobs.size(), 1u);
    // A reuse while that decode runs shows the newer song once its own decode ends.
    load.setSource(pngImage(Qt::green, QSize(50, 50)), std::nullopt, QString("third"));
    // The third picture's wait passes while the second decode is still held, so both jobs are
    // waiting when the runner is let go.
    clock.advance(0.05);
    held->runAll();
    ASSERT_TRUE(load.image().has_value());
    // The blue decode ended as well, but by then it was no longer the wanted one and must not
    // appear.
    EXPECT_EQ(load.image()->pixelColor(10, 10), QColor(Qt::green));
    // The overtaken decode was cached for the next cell; thumbnails stay within 128 pixels.
    const auto second = ArtworkLoad::cachedThumbnail(artworkLoadKey(pngImage(Qt::blue, QSize(300, 600)), std::nullopt, QString("second")));
    ASSERT_TRUE(second.has_value());
    // 300 by 600 shrinks by its longer side: 600 becomes 128, and 300 becomes 300 × 128 / 600 =
    // 64.
    EXPECT_EQ(second->size(), QSize(64, 128));

    // A deleted artwork file gives the placeholder and is tried again next time.
    const QString path = home.file("art.png");
    // Nothing has been written to this path yet, so the decode finds no file.
    load.setSource(std::nullopt, path, std::nullopt);
    clock.advance(0.05);
    held->runAll();
    EXPECT_FALSE(load.image().has_value());
    putFile(path, pngImage(Qt::yellow, QSize(20, 20)));
    // The very same source as before. It loads now only because a failed decode is not remembered
    // as the answer for this path.
    load.setSource(std::nullopt, path, std::nullopt);
    clock.advance(0.05);
    held->runAll();
    EXPECT_TRUE(load.image().has_value());

    // Four bytes for each pixel: 600 × 600 × 4 = 1440000. An empty image still costs the 4 bytes
    // of one pixel, so no entry is free.
    EXPECT_EQ(estimatedImageByteCost(QImage(600, 600, QImage::Format_ARGB32)), 1440000);
    EXPECT_EQ(estimatedImageByteCost(QImage()), 4);
}

TEST_F(LibraryViewTest, TheImportProgressViewReplacesTheMusicTab)
{
    // Percentages are rounded, not cut: 42.6 becomes 43.
    EXPECT_EQ(ImportProgressView::percentText(0.426), "43%");
    EXPECT_EQ(ImportProgressView::percentText(1.0), "100%");
    // The view is never shown here; its labels have to follow the library's import values as they
    // are set.
    MusicImportProgressView progress(&library);
    progress.resize(600, 420);
    EXPECT_EQ(progress.percentLabelText(), "0%");
    EXPECT_EQ(progress.countsLabelText(), "0 / 0 songs");
    EXPECT_EQ(progress.remainingLabelText(), "0 remaining");
    EXPECT_EQ(progress.progressBarValue(), 0);
    library.setImportTotal(1000);
    library.setImportCurrent(426);
    library.setImportProgress(0.426);
    library.setImportCurrentTitle("A rather long file name of a song that does not fit on one line of the view - Final Mix");
    EXPECT_EQ(progress.percentLabelText(), "43%");
    EXPECT_EQ(progress.countsLabelText(), "426 / 1000 songs");
    // Total less current: 1000 - 426 = 574.
    EXPECT_EQ(progress.remainingLabelText(), "574 remaining");
    // The title is too long for the 600 pixel wide view, so it is shortened with an ellipsis
    // character.
    EXPECT_TRUE(progress.statusText().contains(QChar(0x2026)));
    saveScreenshot(progress, "library-import-progress");
}

TEST_F(LibraryViewTest, CtrlReturnAddsTheClickedRowsEvenAfterTheSearchFieldHadTheKeyboard)
{
    fill({song(0), song(1), song(2)});
    pane().setSelectedSort(LibrarySortOption::title);
    settle();
    view->show();
    view->activateWindow();
    // Keyboard focus and key events go to the active window, so the test can't go on before this
    // one is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* search = tab().findChild<QLineEdit*>();
    ASSERT_NE(search, nullptr);
    search->setFocus();
    processEvents();

    QTableView* table = tab().table();
    // Positions are in the coordinates of the table's viewport, which is where the clicks are
    // sent.
    const auto rowCentre = [&](int row) { return table->visualRect(table->model()->index(row, 0)).center(); };
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(0));
    // Shift extends the selection from row 0 to row 1, so the shortcut has two songs to add.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(1));
    EXPECT_FALSE(search->hasFocus());
    // The key goes to the view and not to the table, so it works only if the click took the
    // keyboard from the search field.
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ControlModifier);
    processEvents();

    ASSERT_EQ(engine.items().size(), 2);
    // The songs enter the log in the order of the list.
    EXPECT_EQ(engine.items()[0].title, "Song 000");
    EXPECT_EQ(engine.items()[1].title, "Song 001");
}

// The table allows no selection, so Qt itself never starts a drag from it: a press on a row and a
// move past the drag distance start one, carrying the row's log item; a press off the rows, or a
// move shorter than the distance, starts none.
TEST_F(LibraryViewTest, DraggingASongRowWithTheMouseStartsADragOfThatSong)
{
    fill({song(0), song(1), song(2)});
    pane().setSelectedSort(LibrarySortOption::title);
    settle();
    view->show();
    QList<QByteArray> dragged;
    // Takes the place of the drag itself, which would otherwise wait in a loop of its own for the
    // mouse. Only the text of the data is kept.
    tab().setDragRunner([&](std::unique_ptr<QMimeData> data, QWidget*) { dragged.append(data->text().toUtf8()); });

    QTableView* table = tab().table();
    const QPoint start = table->visualRect(table->model()->index(1, 0)).center();
    const auto moveTo = [&](QPoint to) {
        // A move reports no button of its own but the left one as held, which is how Qt describes
        // a mouse moved while pressed.
        QMouseEvent move(QEvent::MouseMove, to, table->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table->viewport(), &move);
    };
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, start);
    moveTo(start + QPoint(1, 0));
    EXPECT_TRUE(dragged.isEmpty()) << "not past the drag distance yet";
    // The distance counts from the point of the press, so 2 pixels more than the platform's limit
    // are enough.
    moveTo(start + QPoint(QApplication::startDragDistance() + 2, 0));
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, start + QPoint(QApplication::startDragDistance() + 2, 0));
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_TRUE(dragged[0].contains("\"title\":\"Song 001\"")) << dragged[0].constData();
    // Row 1 was not selected beforehand; starting the drag selected it.
    EXPECT_EQ(pane().selectedSongIDs(), QSet<QUuid>{pane().visibleSongIDs().at(1)});

    // Two pixels above the lower edge of the viewport, below the three rows. The move then goes 40
    // pixels up, so only the place of the press can prevent a drag.
    const QPoint below(start.x(), table->viewport()->height() - 2);
    QTest::mousePress(table->viewport(), Qt::LeftButton, {}, below);
    moveTo(below - QPoint(0, 40));
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, below - QPoint(0, 40));
    EXPECT_EQ(dragged.size(), 1) << "a press off the rows drags nothing";
}

// A selection moved by the keys or chosen in the tools sheet is scrolled into view; a click on a
// row on screen leaves the table where it is.
TEST_F(LibraryViewTest, TheSelectedSongIsScrolledIntoView)
{
    fillSortedByTitle(200);
    view->show();
    QTableView* table = tab().table();
    // Events run first so that pending layout and scrolling are done. The whole cell must fit in
    // the viewport; a row cut at the edge does not count.
    const auto onScreen = [&](int row) {
        processEvents();
        return table->viewport()->rect().contains(table->visualRect(table->model()->index(row, 0)));
    };
    // Row 120 has to start off screen, or finding it there later would prove nothing.
    ASSERT_FALSE(onScreen(120));

    pane().setKeyboardActive(true);
    pane().selectSong(pane().visibleSongIDs().at(100), false);
    // Twenty steps down from row 100 end at row 120.
    for (int i = 0; i < 20; ++i) {
        pane().moveMusicSelection(1);
    }
    EXPECT_EQ(pane().selectedSongID(), pane().visibleSongIDs().at(120));
    EXPECT_TRUE(onScreen(120));

    pane().selectSongFromTools(pane().songWithID(pane().visibleSongIDs().at(10)));
    EXPECT_TRUE(onScreen(10));
    const int top = table->verticalScrollBar()->value();
    // Row 11 lies right beside the row just scrolled to and is already on screen, so choosing it
    // must not move the table.
    pane().selectSong(pane().visibleSongIDs().at(11), false);
    processEvents();
    EXPECT_EQ(table->verticalScrollBar()->value(), top);
}

// A song row's title and artist (and a genre and its text) never touch, in a short screen's
// row as in a full one, and both lines stay inside the cell.
TEST_F(LibraryViewTest, ASongRowsTwoLinesNeverTouch)
{
    // The two fonts a row uses, set in pixels so that the line heights can be compared with the
    // fixed row heights.
    QFont title = view->font();
    title.setPixelSize(12);
    title.setWeight(QFont::DemiBold);
    QFont artist = view->font();
    artist.setPixelSize(11);
    for (const int height : {MusicTabView::kCompactRowHeight, SongRowDelegate::kRowHeight}) {
        // The short row leaves 1 pixel above and below, the full one 5. The cell passed on is what
        // remains after that.
        const double padding = height < SongRowDelegate::kRowHeight ? 1 : 5;
        const QRectF cell = QRectF(0, 0, 300, height).adjusted(6, padding, -6, -padding);
        const auto [top, bottom] = SongRowDelegate::twoLines(cell, title, artist);
        // At least one pixel must stay free between the lines. The checks after it keep the title
        // tall enough for its letters and both lines inside the row, so the gap can't be won by
        // squeezing or spilling over.
        EXPECT_GE(bottom.top(), top.bottom() + 1) << height << ": a gap between the lines";
        EXPECT_GE(top.height(), QFontMetricsF(title).ascent()) << height;
        EXPECT_GE(top.top(), 0.0) << height;
        EXPECT_LE(bottom.bottom(), double(height)) << height;
    }
}

// Every song row ends in a divider, and the preview card comes with the divider above it.
TEST_F(LibraryViewTest, SongRowsAndThePreviewCardHaveTheirDividers)
{
    fill({song(0), song(1)});
    view->show();
    QTableView* table = tab().table();
    // Just one row high, so its last pixel line is the row's last line. The delegate paints into
    // it directly, with no scrolling or neighbouring rows involved.
    QImage image(200, SongRowDelegate::kRowHeight, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.font = table->font();
    table->itemDelegate()->paint(&painter, option, table->model()->index(0, SongTableModel::durationColumn));
    // Painting has to be finished before the pixels are read.
    painter.end();
    // At the left edge, outside the text: the bottom line differs from what lies above it.
    EXPECT_NE(image.pixelColor(2, image.height() - 1), image.pixelColor(2, image.height() - 3)) << "the bottom line is the divider";
    // Two points at the same x, near the bottom and near the top, are alike, so the difference
    // found above is a line and not a gradual change of the background.
    EXPECT_EQ(image.pixelColor(2, image.height() - 3), image.pixelColor(2, 2));

    EXPECT_FALSE(tab().previewDivider()->isVisible());
    pane().selectSong(pane().visibleSongIDs().at(0), false);
    pane().togglePreviewMode();
    processEvents();
    EXPECT_TRUE(tab().previewDivider()->isVisible());
    pane().togglePreviewMode();
    processEvents();
    // No time has passed on the test clock, so the divider goes at once and does not wait for the
    // card to slide out.
    EXPECT_FALSE(tab().previewDivider()->isVisible());
}
