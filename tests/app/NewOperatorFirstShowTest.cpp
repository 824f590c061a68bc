// A new operator's setup and first show in the running application, on a private sound server
// whose null sink is the default device: the wizard (with its silence trim and relaxed rules),
// then Settings (a second music folder, a recording folder, the now-playing text file, the artist
// rule), a show with a refused repeat, a recording, the statistics, and a reset that starts the
// wizard again while the operator's own files stay.

#include "AppFixture.h"
#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "MonitorListener.h"
#include "PulseDaemonFixture.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "ScriptedFolderPanel.h"
#include "TestFiles.h"

#include "app/views/AppMenus.h"
#include "app/views/ContentView.h"
#include "app/views/EarlyDevelopmentNoticeView.h"
#include "app/views/MainAppView.h"
#include "app/views/MainWindow.h"
#include "app/views/SettingsWindow.h"
#include "app/views/ToolbarView.h"
#include "library/views/MusicTabView.h"
#include "library/views/SongTableModel.h"
#include "onboarding/OnboardingWizardModel.h"
#include "onboarding/views/KestovaneOnboardingView.h"
#include "statistics/views/RecentPlayRow.h"
#include "statistics/views/StatisticsView.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/FilePanel.h"
#include "platform/views/NowPlayingArtworkView.h"
#include "platform/views/SwitchToggle.h"
#include "platform/views/TintedButton.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"
#include "settings/views/LibrarySilenceTrimProgressSheet.h"
#include "settings/views/OverviewPage.h"
#include "settings/views/SettingsView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace kestovane::test {
namespace {

// One generated song: file name, tags, tone in hertz and the flat colour of its cover.
struct Track {
    const char* file;
    const char* title;
    const char* artist;
    double frequency;
    Qt::GlobalColor cover;
};

// Four songs for the wizard's folder and two for the one added in Settings; "Ember Road" shares
// its artist with "Amber Tide".
const Track kFirstFolder[] = {
    {"a.mp3", "Amber Tide", "Ada Marsh", 440, Qt::red},
    {"b.mp3", "Brass Lines", "Ben Osei", 550, Qt::green},
    {"c.mp3", "Cedar Night", "Cleo Brandt", 660, Qt::blue},
    {"d.mp3", "Dune Song", "Dev Patel", 770, Qt::yellow},
};
const Track kSecondFolder[] = {
    {"e.mp3", "Ember Road", "Ada Marsh", 880, Qt::magenta},
    {"f.mp3", "Fern Hill", "Finn Moss", 990, Qt::cyan},
};
// With the silence at both ends a file lasts 1.5 + 5 + 1.5 = 8 seconds, of which the trim should
// leave about five to play.
constexpr double kFirstShowToneSeconds = 5.0;
constexpr double kFirstShowSilenceSeconds = 1.5;

// Stands in for the file dialog and answers within the call with whatever next holds, so next has
// to be set before the button that opens the panel is clicked.
class ScriptedFiles final : public FilePanel {
public:
    void chooseFile(QWidget*, const QString&, const QString&, Answer answer) override { answer(next); }
    std::optional<QUrl> next;
};

// Runs the application against the base class's private sound server, with alerts, folder choices
// and file choices scripted. The file panel is a global replacement, so SetUp keeps the previous
// one and TearDown puts it back.
class NewOperatorFirstShowTest : public DefaultPulseServerTest {
protected:
    void SetUp() override
    {
        DefaultPulseServerTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked again
        // here. Nothing is installed in that case and m_previousFiles stays null.
        if (IsSkipped()) {
            return;
        }
        // install() takes the ownership; the raw pointer is kept so that the test can set the next
        // answer, and must not be used once TearDown has put the old panel back.
        auto files = std::make_unique<ScriptedFiles>();
        m_files = files.get();
        m_previousFiles = FilePanel::install(std::move(files));
    }
    void TearDown() override
    {
        // Null after a skipped SetUp, when there is no panel to restore.
        if (m_previousFiles) {
            FilePanel::install(std::move(m_previousFiles));
        }
        DefaultPulseServerTest::TearDown();
    }

    // Tagged MP3s with a cover each: the track's tone between 1.5 s of silence at each end.
    QString writeFolder(const QString& name, const Track* tracks, int count)
    {
        const QString folder = home.file(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int index = 0; index < count; ++index) {
            const Track& track = tracks[index];
            // The cover image is written to the test home and not to the music folder, which
            // therefore holds nothing but the MP3s to be imported.
            const QString cover = home.file(QString::fromLatin1(track.file) + QStringLiteral(".png"));
            putFile(cover, pngImage(track.cover, QSize(64, 64)));
            const QString tone
                = QStringLiteral("aevalsrc=%1:s=44100:d=%2").arg(sineExpression(track.frequency, 0.5)).arg(kFirstShowToneSeconds);
            // adelay counts in milliseconds and apad in seconds: 1.5 becomes 1500 for the silence
            // ahead of the tone and stays 1.5 for the silence behind it.
            const QString pad = QStringLiteral("adelay=%1,apad=pad_dur=%2").arg(kFirstShowSilenceSeconds * 1000).arg(kFirstShowSilenceSeconds);
            // The tone comes from the first input and the picture from the second, copied
            // unencoded and marked as attached cover art. A failed run is recorded without
            // stopping, so the caller has to look at HasFailure() before it uses the folder.
            EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", tone, "-i", cover, "-map", "0:a", "-map", "1:v", "-af", pad, "-c:v",
                "copy", "-disposition:v", "attached_pic", "-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "3",
                "-metadata", QStringLiteral("title=") + track.title, "-metadata", QStringLiteral("artist=") + track.artist,
                "-metadata", "album=Harbour Sessions", folder + QLatin1Char('/') + track.file}));
        }
        return folder;
    }

    // Null while the notice or the wizard is the current page, which lets the test wait for the
    // main content by polling this.
    static ContentView* studioOf(MainWindow& window)
    {
        auto* content = qobject_cast<MainAppView*>(window.currentPage());
        return content ? content->contentView() : nullptr;
    }

    static SettingsWindow* openSettings(MainWindow& window)
    {
        // The menu's Settings action, the one Ctrl+, triggers.
        QAction* action = window.menus().settingsAction();
        // trigger() bypasses the keyboard, so the shortcut is compared separately; otherwise a
        // lost key binding would go unnoticed.
        EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        action->trigger();
        processEvents();
        // The window is looked up among the top-level widgets. A hidden settings window does not
        // count as opened, and null tells the caller that none came up.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* settings = qobject_cast<SettingsWindow*>(top); settings && settings->isVisible()) {
                return settings;
            }
        }
        return nullptr;
    }

    // Selects the section through the model and returns its page, or null when the page is not of
    // the class asked for. Callers that only search for child controls ask for a plain QWidget.
    template<class Page>
    static Page* showPage(SettingsWindow& settings, SettingsSection section)
    {
        settings.settingsView().model().selectSection(section);
        processEvents();
        return qobject_cast<Page*>(settings.settingsView().pageFor(section));
    }

    // Finds a button by its text or its accessible name, leaving out those hidden within the
    // parent. The index chooses between equal labels in child order, and an index past the end
    // gives null, because value() returns a default for it.
    static QPushButton* buttonIn(QWidget& parent, const QString& text, int index = 0)
    {
        QList<QPushButton*> matches;
        for (QPushButton* button : parent.findChildren<QPushButton*>()) {
            if ((button->text() == text || button->accessibleName() == text) && button->isVisibleTo(&parent)) {
                matches.append(button);
            }
        }
        return matches.value(index);
    }

    // Needs the whole text to match, so a longer label that merely contains it does not count;
    // labels hidden within the parent are passed over.
    static bool showsText(QWidget& parent, const QString& text)
    {
        for (ElidedLabel* label : parent.findChildren<ElidedLabel*>()) {
            if (label->text() == text && label->isVisibleTo(&parent)) {
                return true;
            }
        }
        return false;
    }

    // Clicks the row of each title in the music tab and adds it with Ctrl+Return, one after another.
    static void addToLog(MusicTabView& tab, const QStringList& titles)
    {
        QTableView* table = tab.table();
        QAbstractItemModel* model = table->model();
        // A title that is not in the table is passed over without a failure, so callers check the
        // log's size, or the alert they expect, afterwards.
        for (const QString& title : titles) {
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, SongTableModel::songColumn);
                if (index.data(Qt::DisplayRole).toString() == title) {
                    // The row is scrolled into view first: visualRect() gives viewport
                    // coordinates, and for a row outside the visible part the click would miss it.
                    table->scrollTo(index);
                    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
                    // The click goes to the viewport, where an item view takes its mouse events,
                    // and the key to the table itself.
                    QTest::keyClick(table, Qt::Key_Return, Qt::ControlModifier);
                }
            }
        }
    }

    // A file that cannot be opened reads as empty text, so a polling wait simply tries again.
    // Trimming makes the comparison independent of a final line break.
    static QString fileText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    // Not owned; it points into the panel installed by SetUp.
    ScriptedFiles* m_files = nullptr;
    std::unique_ptr<FilePanel> m_previousFiles;
    ScriptedAlerts alerts;
    ScriptedFolders folders;
    // The commands the application asked to launch, each as program, space and arguments.
    QStringList launches;
};

TEST_F(NewOperatorFirstShowTest, SetsUpChangesSettingsPlaysRecordsReadsTheStatisticsAndResets)
{
    const QString firstFolder = writeFolder(QStringLiteral("Music/Harbour"), kFirstFolder, 4);
    const QString secondFolder = writeFolder(QStringLiteral("Music/Second Crate"), kSecondFolder, 2);
    const QString recordings = home.file(QStringLiteral("Station Recordings"));
    QDir().mkpath(recordings);
    const QString nowPlaying = home.file(QStringLiteral("Stream/now playing.txt"));
    QDir().mkpath(QFileInfo(nowPlaying).path());
    // The file starts out empty, so the line found in it later can only have been written during
    // the show.
    putFile(nowPlaying, QByteArray());
    // writeFolder() reports its failures without stopping; without the files the rest of the test
    // would only fail in less obvious places.
    ASSERT_FALSE(HasFailure());
    MonitorListener monitor(daemon.address(), QStringLiteral("main_sink"));
    ASSERT_TRUE(monitor.started());

    auto app = std::make_unique<KestovaneApp>();
    // Records the launch and reports success, so the reset at the end can run its full course
    // without a second process being started.
    app->setLauncher([this](const QString& program, const QStringList& arguments) {
        launches.append(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        return true;
    });
    // The window is built on a reference to the application and has to be destroyed before it.
    auto window = std::make_unique<MainWindow>(*app);
    window->resize(1400, 860);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // 1. The wizard: the folder, "Scan Now" trims the silence, relaxed rules, "Open Kestovane".
    qobject_cast<EarlyDevelopmentNoticeView*>(window->currentPage())->continueButton()->click();
    auto* wizard = qobject_cast<KestovaneOnboardingView*>(window->currentPage());
    ASSERT_NE(wizard, nullptr);
    folders.choose(firstFolder);
    wizard->addMusicFolderButton()->click();
    // Both conditions are needed: before the import begins isImporting() is already false, and the
    // song count rules that moment out.
    ASSERT_TRUE(waitUntil([&] { return !app->libraryManager().isImporting() && app->libraryManager().songs().size() == 4; }, 60));
    wizard->continueButton()->click();
    ASSERT_EQ(wizard->model().step(), OnboardingWizardModel::trim);
    ASSERT_TRUE(waitUntil([&] { return wizard->scanNowButton()->isEnabled(); }, 30));
    wizard->scanNowButton()->click();
    ASSERT_TRUE(waitUntil([&] { return wizard->model().silenceTrimState().didFinish; }, 120));
    // All four songs were trimmed, as each was written with silence at its start.
    EXPECT_EQ(wizard->model().silenceTrimState().appliedCount, 4);
    for (const Song& song : app->libraryManager().songs()) {
        // A song without a trim counts as 0 and fails, since the accepted range is 1.2 to 1.8
        // seconds.
        EXPECT_NEAR(song.silenceTrimStart.value_or(0), kFirstShowSilenceSeconds, 0.3) << song.title.toStdString();
    }
    buttonIn(*wizard->silenceTrimSheet(), QStringLiteral("Done"))->click();
    wizard->continueButton()->click();
    wizard->skipImagingButton()->click();
    wizard->continueButton()->click();
    ASSERT_EQ(wizard->model().step(), OnboardingWizardModel::rules);
    wizard->rulesToggle()->setChecked(false);
    wizard->continueButton()->click();
    ASSERT_EQ(wizard->continueButton()->text(), QStringLiteral("Open Kestovane"));
    // The answer is set before the click, because the alert may come up and be answered while the
    // click is still being handled.
    alerts->scriptedButtons = {QStringLiteral("OK")};
    wizard->continueButton()->click();
    // The main page alone is not enough; the start-up sequence must be over too before the test
    // opens Settings and imports more music.
    ASSERT_TRUE(waitUntil([&] { return !app->isRunningStartupSequence() && studioOf(*window) != nullptr; }, 60));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("rulePreventSameArtist"))) << "the relaxed start";
    // Both references point into the window's widgets and are good until window.reset() near the
    // end.
    ContentView& studio = *studioOf(*window);
    MusicTabView& tab = *studio.findChild<MusicTabView*>();

    // 2. Settings, Libraries: a second folder, a recording folder and the now-playing text file.
    SettingsWindow* settings = openSettings(*window);
    ASSERT_NE(settings, nullptr) << "Ctrl+, opens the settings window";
    settings->resize(980, 760);
    QWidget* libraries = showPage<QWidget>(*settings, SettingsSection::library);
    ASSERT_NE(libraries, nullptr);
    folders.choose(secondFolder);
    buttonIn(*libraries, QStringLiteral("Add folder"), 0)->click();
    // Four songs from the wizard plus two from this folder. The count is read from the main
    // window's table, so it also shows that an import started in Settings reaches the open
    // library.
    ASSERT_TRUE(waitUntil([&] { return tab.tableModel()->rowCount() == 6; }, 60)) << tab.tableModel()->rowCount();
    m_files->next = QUrl::fromLocalFile(nowPlaying);
    // Two buttons on this page share the label: index 0 opens the file choice for the text file
    // and index 1 the folder choice for recordings. Changing their order on the page would swap
    // them here.
    buttonIn(*libraries, QStringLiteral("Choose..."), 0)->click();
    folders.choose(recordings);
    buttonIn(*libraries, QStringLiteral("Choose..."), 1)->click();
    // The box is found by its label. If the label changes nothing is checked, and the setting read
    // below reports it.
    for (QCheckBox* box : libraries->findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Write now playing to text file")) {
            box->setChecked(true);
        }
    }
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("nowPlayingExportEnabled")));
    processEvents();
    saveScreenshot(*settings, QStringLiteral("new-operator-settings-libraries"));

    // 3. Rules: artist protection on, 60 minutes.
    QWidget* rules = showPage<QWidget>(*settings, SettingsSection::rules);
    ASSERT_NE(rules, nullptr);
    // click() flips the switch instead of setting it. It turns the rule on because the wizard left
    // it off, which was checked after start-up.
    for (SwitchToggle* toggle : rules->findChildren<SwitchToggle*>()) {
        if (toggle->accessibleName() == QStringLiteral("Artist repeat protection")) {
            toggle->click();
        }
    }
    // Takes the first spin box on the page to be the artist's minutes; the stored value read below
    // confirms that it was the right one.
    rules->findChildren<QSpinBox*>().first()->setValue(60);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("rulePreventSameArtist")));
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("ruleArtistMinutes")), 60);

    // 4. Three songs of different artists play; the text file names the first; Ada again is refused.
    PlayoutEngine& engine = app->playoutEngine();
    // The settings window has been in front, so the main window is made active again before keys
    // are sent to its table.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    addToLog(tab, {"Amber Tide", "Brass Lines", "Cedar Night"});
    ASSERT_TRUE(waitUntil([&] { return engine.items().size() == 3; })) << engine.items().size();
    // The listener's count keeps running from its start, so the sound is measured as a difference:
    // 4800 frames more than before Play.
    const std::int64_t silentBefore = monitor.soundFrames();
    studio.logPane()->header().playStopButton()->click();
    EXPECT_TRUE(waitUntil([&] { return monitor.soundFrames() > silentBefore + 4800; }, 10)) << "the first song was not heard";
    EXPECT_TRUE(waitUntil([&] { return fileText(nowPlaying) == QStringLiteral("Amber Tide - Ada Marsh"); }, 10))
        << fileText(nowPlaying).toStdString();
    // Alerts from the wizard are still in the list. Clearing it makes first() the one raised by
    // the refused song.
    alerts->presented.clear();
    alerts->scriptedButtons = {QStringLiteral("Cancel")};
    // "Ember Road" is by Ada Marsh, whose "Amber Tide" is already in the log and well within the
    // 60 minutes.
    addToLog(tab, {"Ember Road"});
    ASSERT_TRUE(waitUntil([&] { return !alerts->presented.isEmpty(); }));
    EXPECT_TRUE(alerts->presented.first().request.text.startsWith(QStringLiteral("An artist on this track")))
        << alerts->presented.first().request.text.toStdString();
    EXPECT_EQ(engine.items().size(), 3) << "the repeat stayed out";

    // 5. A few seconds of recording from the toolbar; Libraries names the file in the chosen folder.
    studio.toolbar()->recordPill()->click();
    ASSERT_TRUE(waitUntil([&] { return app->recordingService().isRecording(); }));
    // A condition that is never true turns the wait into a two-second pause that keeps the event
    // loop going; a plain sleep would hold up the application while it records.
    waitUntil([] { return false; }, 2.0);
    studio.toolbar()->recordPill()->click();
    // Pressing the pill again only starts the finish. The name appears once the file is saved, so
    // it is waited for before the folder is looked at.
    ASSERT_TRUE(waitUntil([&] { return app->recordingService().lastSavedRecordingName().has_value(); }, 20));
    const QString recorded = *app->recordingService().lastSavedRecordingName();
    EXPECT_TRUE(QFile::exists(QDir(recordings).filePath(recorded))) << recorded.toStdString();
    // The page pointer from step 2 is used again, which requires the settings window to keep its
    // pages when the section changes.
    showPage<QWidget>(*settings, SettingsSection::library);
    EXPECT_TRUE(waitUntil([&] { return showsText(*libraries, QStringLiteral("Last saved: ") + recorded); }));

    // 6. After two songs, the statistics; the third finishing while the sheet is open counts.
    ASSERT_TRUE(waitUntil([&] { return engine.playHistory().size() == 2; }, 30));
    studio.toolbar()->statsPill()->click();
    processEvents();
    StatisticsView* sheet = studio.statisticsSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitUntil([&] { return sheet->showsFigures(); }));
    EXPECT_EQ(sheet->statCardValues()[0]->text(), QStringLiteral("2")) << "Total Played";
    EXPECT_EQ(sheet->statCardValues()[1]->text(), QStringLiteral("2")) << "Songs";
    const int hour = clock.now().toLocalTime().time().hour(); // the application's "now"
    // The hour after 23 wraps to 0, giving 23:00-00:00. Both plays are expected to fall within the
    // current hour.
    const QString busyHour = QString::asprintf("%02d:00-%02d:00", hour, (hour + 1) % 24);
    EXPECT_EQ(sheet->statCardValues()[5]->text(), busyHour);
    ASSERT_EQ(sheet->recentRows().size(), 2);
    // The most recent play comes first, so the second song stands above the first.
    EXPECT_EQ(sheet->recentRows()[0]->titleLabel()->text(), QStringLiteral("Brass Lines"));
    EXPECT_EQ(sheet->recentRows()[1]->titleLabel()->text(), QStringLiteral("Amber Tide"));
    for (RecentPlayRow* row : sheet->recentRows()) {
        // The artwork may arrive after the row is shown, so each row is waited for.
        EXPECT_TRUE(waitUntil([&] { return row->artwork()->image().has_value(); })) << "artwork";
    }
    saveScreenshot(*sheet, QStringLiteral("new-operator-statistics"));
    // The faults are joined into one text and compared with an empty one, so a failure prints them
    // all instead of a count.
    EXPECT_EQ(layoutGeometryFaults(*sheet).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    // Nothing reopens or refreshes the sheet here; the card has to go from 2 to 3 by itself when
    // the third song enters the history.
    EXPECT_TRUE(waitUntil([&] { return sheet->statCardValues()[0]->text() == QStringLiteral("3"); }, 30))
        << "the third song counts while the sheet is open";
    sheet->doneButton()->click();
    engine.stop();

    // 7. Overview, "Reset and Relaunch", confirmed: our own program starts the wizard again.
    auto* overview = showPage<OverviewPage>(*settings, SettingsSection::general);
    ASSERT_NE(overview, nullptr);
    saveScreenshot(*settings, QStringLiteral("new-operator-settings-overview"));
    alerts->scriptedButtons = {QStringLiteral("Reset and Relaunch")};
    // The click is made inside a running application loop, because the reset ends the application
    // and there must be a loop to end. The result is 0 when it ended normally within the 30
    // seconds.
    ASSERT_EQ(runApplicationLoop([overview] { overview->resetButton()->click(); }, 30000), 0) << "the reset did not end the application";
    // Exactly one launch, of this same executable. The trailing space is what the recorder adds
    // ahead of an empty argument list, so the program was started without arguments.
    EXPECT_EQ(launches, QStringList{QCoreApplication::applicationFilePath() + QLatin1Char(' ')});
    // The window goes before the application it refers to, and both are gone before the next start
    // in the same home.
    window.reset();
    app.reset();

    auto relaunched = std::make_unique<KestovaneApp>();
    MainWindow next(*relaunched);
    next.resize(1400, 860);
    next.show();
    processEvents();
    qobject_cast<EarlyDevelopmentNoticeView*>(next.currentPage())->continueButton()->click();
    // The wizard shows only if the reset really cleared the stored setup, since this start reads
    // the same home as the first.
    EXPECT_NE(qobject_cast<KestovaneOnboardingView*>(next.currentPage()), nullptr) << "the wizard again";
    saveScreenshot(next, QStringLiteral("new-operator-after-reset"));
    // One song from each music folder, the text file and the recording stand for the operator's
    // own files.
    for (const QString& kept : {firstFolder + "/a.mp3", secondFolder + "/e.mp3", nowPlaying, QDir(recordings).filePath(recorded)}) {
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
    }
}

} // namespace
} // namespace kestovane::test
