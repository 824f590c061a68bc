// The path of a new user through the real application and main window, on a private sound server
// whose null sink is the default device: the wizard imports a music folder, the songs go to the
// log and play with a cross-fade, and after a quit the next start finds everything as it was.

#include "AppFixture.h"
#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "IcecastServer.h"
#include "StreamDecoding.h"
#include "ToolbarFakes.h"
#include "PulseDaemonFixture.h"
#include "Screenshot.h"
#include "ScriptedFolderPanel.h"
#include "TestFiles.h"
#include "ToneListener.h"

#include "app/QuickBroadcastControls.h"
#include "app/views/ContentView.h"
#include "app/views/ToolbarPill.h"
#include "app/views/ToolbarView.h"
#include "library/views/LibraryView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "library/views/voicetracks/VoiceTrackLibraryView.h"
#include "app/views/EarlyDevelopmentNoticeView.h"
#include "app/views/HandOverFade.h"
#include "app/views/MainAppView.h"
#include "app/views/MainWindow.h"
#include "library/views/MusicTabView.h"
#include "library/views/SongTableModel.h"
#include "onboarding/OnboardingWizardModel.h"
#include "onboarding/views/KestovaneOnboardingView.h"
#include "platform/audio/AudioCaptureStream.h"
#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/views/TintedButton.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace kestovane::test {
namespace {

// One generated song: file name, the tags the library should show, the tone that identifies it by
// ear and the colour of its cover.
struct TestSong {
    QString file;
    QString title;
    QString artist;
    double frequency;
    Qt::GlobalColor cover;
};

// Titles and file names sort in the same order, so table row, log position and array index agree.
// The tones lie at least 220 Hz apart, which lets a listener tell which song is on.
const std::array<TestSong, 3> kNewUserSongs{{
    {QStringLiteral("first.mp3"), QStringLiteral("Amber Tide"), QStringLiteral("Ada Marsh"), 440.0, Qt::red},
    {QStringLiteral("second.mp3"), QStringLiteral("Brass Lines"), QStringLiteral("Ben Osei"), 660.0, Qt::green},
    {QStringLiteral("third.mp3"), QStringLiteral("Cedar Night"), QStringLiteral("Cleo Brandt"), 990.0, Qt::blue},
}};
// The default length, which the library has to show as 0:06.
constexpr double kSongSeconds = 6.0;
constexpr double kFadeSeconds = 2.0;

// The songs' tones, in their order.
QList<double> songFrequencies()
{
    // The position in this list decides the bit a tone gets in the listener's windows, so it
    // follows the song table.
    QList<double> frequencies;
    for (const TestSong& song : kNewUserSongs) {
        frequencies.append(song.frequency);
    }
    return frequencies;
}

// Bits for the tones found in a listener window: 1 for the first frequency in songFrequencies(), 2
// for the second, 3 for both at once. Searches over heard() compare whole values, so kFirst
// matches a window with the first tone alone.
constexpr int kFirst = 1;
constexpr int kSecond = 2;
constexpr int kBoth = kFirst | kSecond;

// Shared ground of the two end-to-end tests: it writes the music, waits for start-up, checks the
// library table, quits by keyboard and describes the audio path when a song is not heard. The base
// class supplies the private sound server.
class NewUserPathTest : public DefaultPulseServerTest {
protected:
    // Three tagged MP3s with a cover each: a tone of the song's own frequency that fades out over
    // its last two seconds.
    QString writeMusicFolder(std::size_t count = kNewUserSongs.size(), double seconds = kSongSeconds)
    {
        const QString folder = home.file(QStringLiteral("Music/New Arrivals"));
        EXPECT_TRUE(QDir().mkpath(folder));
        // Takes the first count songs of the table, so count must not exceed its three entries.
        for (std::size_t i = 0; i < count; ++i) {
            const TestSong& song = kNewUserSongs[i];
            const QString cover = home.file(song.file + QStringLiteral(".png"));
            putFile(cover, pngImage(song.cover, QSize(64, 64)));
            const QString tone = QStringLiteral("aevalsrc=%1:s=44100:d=%2").arg(sineExpression(song.frequency, 0.5)).arg(seconds);
            // The fade ends with the song: it starts at 6 - 2 = 4 seconds by default and at 14 for
            // a song of 16. A length under two seconds would put the start below zero.
            const QString fade = QStringLiteral("afade=t=out:st=%1:d=%2").arg(seconds - kFadeSeconds).arg(kFadeSeconds);
            // A failed run is only recorded, so callers check HasFailure() after writing the
            // folder.
            EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", tone, "-i", cover, "-map", "0:a", "-map", "1:v", "-af", fade, "-c:v",
                "copy", "-disposition:v", "attached_pic", "-c:a", "libmp3lame",
                "-b:a", "128k", "-id3v2_version", "3", "-metadata", "title=" + song.title, "-metadata", "artist=" + song.artist,
                "-metadata", "album=Harbour Sessions", "-metadata", "genre=Pop", folder + QLatin1Char('/') + song.file}));
        }
        return folder;
    }

    // Null until the main content is the current page, which makes it usable as a start-up
    // condition.
    static MusicTabView* musicTabOf(MainWindow& window)
    {
        auto* content = qobject_cast<MainAppView*>(window.currentPage());
        return content ? content->findChild<MusicTabView*>() : nullptr;
    }

    // The start-up after the notice (or the wizard) runs through to the main content.
    bool finishStartup(KestovaneApp& app, MainWindow& window)
    {
        // All three conditions must hold together: the sequence has ended, no import is running
        // and the music tab exists. The result is false after 60 seconds.
        return waitUntil([&] {
            return !app.isRunningStartupSequence() && !app.libraryManager().isImporting() && musicTabOf(window) != nullptr;
        }, 60);
    }

    // The three songs, in the music tab, with title, artist, duration and artwork.
    void expectSongsListed(MusicTabView& tab)
    {
        // The assertions in this helper leave the helper alone; the calling test goes on unless it
        // looks at HasFailure() itself.
        SongTableModel& model = *tab.tableModel();
        ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 3; }, 30)) << model.rowCount();
        QStringList titles;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex song = model.index(row, SongTableModel::songColumn);
            titles << song.data(Qt::DisplayRole).toString();
            // The row is matched to its song by title, so the check does not depend on how the
            // table is sorted.
            const auto listed = std::find_if(kNewUserSongs.begin(), kNewUserSongs.end(), [&](const TestSong& s) {
                return s.title == titles.last();
            });
            ASSERT_NE(listed, kNewUserSongs.end()) << titles.last().toStdString();
            EXPECT_EQ(song.data(SongTableModel::ArtistRole).toString(), listed->artist);
            EXPECT_EQ(model.index(row, SongTableModel::durationColumn).data().toString(), QStringLiteral("0:06"));
            // The artwork may be filled in after the row is listed, so the role is read again
            // until it yields an image.
            EXPECT_TRUE(waitUntil([&] { return !song.data(SongTableModel::ArtworkRole).value<QImage>().isNull(); }, 30))
                << "no artwork for " << titles.last().toStdString();
        }
    }

    // Ctrl+Q on the window; every quit question is answered "Quit". False when the application
    // did not end within 30 s.
    bool quitWithCtrlQ(MainWindow& window)
    {
        // Two answers are ready because quitting may ask more than once. Those left over are
        // cleared below, or they would answer a later alert that has nothing to do with quitting.
        alerts->scriptedButtons = {QStringLiteral("Quit"), QStringLiteral("Quit")};
        // The key is pressed inside the running loop, so that the quit has a loop to end; 0 means
        // that it did so in time.
        const bool quit = runApplicationLoop([&window] { QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier); }, 30000) == 0;
        alerts->scriptedButtons.clear();
        return quit;
    }

    // Where the program's audio stands, for a song that was not heard: the engine, the output,
    // the server's streams and what the listener still receives.
    std::string describeProgram(KestovaneApp& app, const ToneListener& listener)
    {
        // Used in assertion messages, whose text is built only on failure, so the server is not
        // queried in a passing run.
        QString text;
        const PlayoutEngine& engine = app.playoutEngine();
        text += QStringLiteral("engine playing %1, current %2; ").arg(engine.isPlaying()).arg(engine.currentIndex().value_or(-1));
        // An output of another kind is left out of the text, and a device output without a graph
        // reports frame -1.
        if (auto* output = dynamic_cast<DeviceAudioOutput*>(app.programOutput())) {
            const DeviceAudioOutput::Underruns underruns = output->underruns();
            text += QStringLiteral("output \"%1\", paused at rest %2, underruns %3/%4/%5, frame %6; ")
                        .arg(output->statusText())
                        .arg(output->isPausedAtRest())
                        .arg(underruns.missingDecodedData)
                        .arg(underruns.ringDryRuns)
                        .arg(underruns.serverUnderflows)
                        .arg(output->graph() ? output->graph()->currentFrame() : -1);
        }
        text += QStringLiteral("listener windows %1; ").arg(listener.windowCount());
        const QStringList streams = daemon.pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}).split(QLatin1Char('\n'));
        for (const QString& line : streams) {
            const QString field = line.trimmed();
            // Of the long listing only the lines that identify a stream are kept, with its sink
            // and whether it is corked.
            if (field.startsWith(QLatin1String("Sink Input")) || field.startsWith(QLatin1String("Corked"))
                || field.startsWith(QLatin1String("media.name")) || field.startsWith(QLatin1String("Sink:"))) {
                text += field + QLatin1Char(' ');
            }
        }
        return text.toStdString();
    }

    ScriptedAlerts alerts;
};

TEST_F(NewUserPathTest, ANewUserImportsSongsPlaysThemWithACrossFadeQuitsAndFindsEverythingOnTheNextStart)
{
    const QString music = writeMusicFolder();
    ASSERT_FALSE(HasFailure());
    // The listener is attached before the application starts, so no sound of the program can be
    // missed.
    ToneListener listener(daemon.address(), QStringLiteral("main_sink"), songFrequencies());
    ASSERT_TRUE(listener.started());
    ScriptedFolders folders;
    folders.choose(music);

    {
        // Both live on the heap so that the first run can be ended at a chosen point, window
        // first, before the second start in the same home.
        auto app = std::make_unique<KestovaneApp>();
        auto window = std::make_unique<MainWindow>(*app);
        window->resize(1400, 860);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

        // The notice, then the wizard with the music folder.
        auto* notice = qobject_cast<EarlyDevelopmentNoticeView*>(window->currentPage());
        ASSERT_NE(notice, nullptr);
        notice->continueButton()->click();
        auto* wizard = qobject_cast<KestovaneOnboardingView*>(window->currentPage());
        ASSERT_NE(wizard, nullptr);
        wizard->addMusicFolderButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !app->libraryManager().isImporting(); }, 60));
        // Five clicks lead from the music step to the last page. Each step is left by Continue
        // except imaging, which is skipped as no imaging folder was given.
        for (int step = 0; step < 5; ++step) {
            QPushButton* forward = step == OnboardingWizardModel::imaging ? wizard->skipImagingButton() : wizard->continueButton();
            // A click on a disabled button does nothing, and the loop would then count a step that
            // was not taken; the assertion names the step instead.
            ASSERT_TRUE(forward->isEnabled()) << step;
            forward->click();
        }
        ASSERT_EQ(wizard->continueButton()->text(), QStringLiteral("Open Kestovane"));
        alerts->scriptedButtons.push_back(QStringLiteral("OK"));
        wizard->continueButton()->click();

        ASSERT_TRUE(finishStartup(*app, *window));
        MusicTabView* tab = musicTabOf(*window);
        expectSongsListed(*tab);
        // expectSongsListed() can only end itself, so a failure there is turned into the end of
        // the test here.
        if (HasFailure()) {
            return;
        }
        // The fade lies over the new content while it runs; the screenshot and the clicks wait
        // until it has been removed.
        ASSERT_TRUE(waitUntil([&] { return window->findChild<HandOverFade*>() == nullptr; }, 10)) << "the content did not fade in";
        window->resize(1400, 860);
        processEvents();
        saveScreenshot(*window, QStringLiteral("new-user-main-window"));

        // A click on the first row and a shift-click on the last select the three; Ctrl+Return
        // adds them to the log in the table's order, which their names make the files' order.
        auto* content = qobject_cast<MainAppView*>(window->currentPage());
        QTableView* table = tab->table();
        // The point is worked out at the time of the click, in the viewport coordinates that the
        // mouse events use.
        const auto rowCentre = [&](int row) { return table->visualRect(table->model()->index(row, 0)).center(); };
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(2));
        QTest::keyClick(table, Qt::Key_Return, Qt::ControlModifier);
        PlayoutEngine& engine = app->playoutEngine();
        ASSERT_TRUE(waitUntil([&] { return engine.items().size() == 3; })) << engine.items().size();
        for (int row = 0; row < 3; ++row) {
            // The playback checks further down rely on this order, since they expect the first
            // tone and then the second.
            EXPECT_EQ(engine.items()[row].title, kNewUserSongs[row].title) << row;
        }
        // Marks where listening begins; windows before this index belong to the time before Play.
        const std::size_t beforePlay = listener.heard().size();
        content->contentView()->logPane()->header().playStopButton()->click();

        // The first song alone, both through the cross-fade, then the second alone.
        ASSERT_TRUE(waitUntil([&] { return listener.windowsWith(kFirst, beforePlay) >= 10; }, 20))
            << "the first song was not heard: " << describeProgram(*app, listener);
        ASSERT_TRUE(waitUntil([&] { return listener.windowsWith(kSecond, beforePlay) >= 10; }, 20))
            << "the second song was not heard: " << describeProgram(*app, listener);
        // A copy, because the listener goes on adding windows while the iterators below are in
        // use.
        const std::vector<int> heard = listener.heard();
        // Starts at the mark and looks for a window with the first tone and nothing else; the
        // second search starts from there, so the two positions are in playing order.
        const auto firstAlone = std::find(heard.begin() + long(beforePlay), heard.end(), kFirst);
        const auto secondAlone = std::find(firstAlone, heard.end(), kSecond);
        // Counts the windows with both tones between the two positions. Multiplied by the window
        // length, that has to make at least one second of the two-second fade.
        const auto together = std::count(firstAlone, secondAlone, kBoth);
        EXPECT_GE(double(together) * ToneListener::kWindowSeconds, 1.0) << "the segue overlaps for " << together << " windows";
        EXPECT_EQ(std::count(secondAlone, heard.end(), kFirst), 0) << "the first song is heard again after the segue";
        ASSERT_TRUE(engine.isPlaying());
        ASSERT_TRUE(engine.currentIndex().has_value());
        // The second song must be the current one at the quit: the log and the history expected
        // after the next start follow from it.
        ASSERT_EQ(engine.items()[*engine.currentIndex()].title, kNewUserSongs[1].title);

        // Ctrl+Q while the second song plays; the quit question, if asked, is answered "Quit".
        ASSERT_TRUE(quitWithCtrlQ(*window)) << "Ctrl+Q did not end the application";
        // The window goes first because it refers to the application. With both gone, the second
        // start can know only what was saved.
        window.reset();
        app.reset();
    }

    // The next start in the same home.
    auto app = std::make_unique<KestovaneApp>();
    // The spy is connected before the window is shown, so that an import begun during start-up is
    // counted from its first signal.
    QSignalSpy importing(&app->libraryManager(), &MusicLibraryManager::isImportingChanged);
    MainWindow window(*app);
    window.resize(1400, 860);
    window.show();
    processEvents();
    // The notice may appear again and is then passed; the wizard may not.
    if (auto* notice = qobject_cast<EarlyDevelopmentNoticeView*>(window.currentPage())) {
        notice->continueButton()->click();
    }
    EXPECT_EQ(qobject_cast<KestovaneOnboardingView*>(window.currentPage()), nullptr) << "the wizard came back";
    ASSERT_TRUE(finishStartup(*app, window));
    expectSongsListed(*musicTabOf(window));
    // One import changes the state twice, to running and back, so two signals are the least that
    // prove it ran.
    EXPECT_GE(importing.count(), 2) << "the start-up imported the saved folder";
    // The folder was read again, and its three files were recognised as songs already in the
    // library rather than added twice.
    EXPECT_EQ(app->libraryManager().lastImportNewCount(), 0) << "the start-up import found songs it already had";
    EXPECT_EQ(app->libraryManager().songs().size(), 3);

    const QList<PlayoutItem>& log = app->playoutEngine().items();
    // Three songs were queued and one finished, so two remain.
    ASSERT_EQ(log.size(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(log[row].title, kNewUserSongs[row + 1].title) << row;
        // The second song was playing at the quit; it comes back as queued, at the top of the log.
        EXPECT_EQ(log[row].status, PlayoutItem::PlayoutStatus::queued) << row;
    }
    const QList<PlayHistoryEntry>& history = app->playoutEngine().playHistory();
    // Only the song that had finished is in the history; the one cut off by the quit is not.
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().title, kNewUserSongs[0].title);
    // Compared as an optional, so a missing artist fails as well as a wrong one.
    EXPECT_EQ(history.first().artist, std::optional<QString>(kNewUserSongs[0].artist));
    // A restored log does not start playing by itself.
    EXPECT_FALSE(app->playoutEngine().isPlaying());
}

} // namespace
} // namespace kestovane::test

namespace kestovane::test {
namespace {

// Whether the last second a listener decoded carries the song's tone (what came before it is the
// server's burst of older audio).
bool streamCarries(const DecodedStream& stream, double frequency)
{
    // The tone is measured over one second, from 1.2 to 0.2 seconds before the end: for 2.5
    // decoded seconds that is 1.3 to 2.3. The length check comes first and keeps the start of that
    // range above zero. A tolerance of 15 Hz is far below the 220 between the two songs.
    return stream.ok && stream.seconds() > 1.5
        && std::abs(stream.toneFrequency(stream.seconds() - 1.2, stream.seconds() - 0.2) - frequency) < 15;
}

// The batch end to end: the wizard imports two songs with the microphone on, Go Live streams to a
// real Icecast, a take recorded from the tab's recorder bar on the private server's null source
// airs between the two songs, and the next start finds the take in the library.
TEST_F(NewUserPathTest, ATakeRecordedFromTheVoiceTracksTabAirsBetweenTwoSongsOnTheStream)
{
    IcecastServer icecast(home.file(QStringLiteral("icecast")));
    // A server that cannot be started skips the test with its reason instead of failing it.
    if (!icecast.start()) {
        GTEST_SKIP() << icecast.failure().toStdString();
    }
    // The profile is stored before the application is created, so the Go Live pill finds a server
    // to stream to. Reconnecting is off, so a dropped connection stays visible to the test.
    UserDefaults::standard().setString(QuickBroadcastControls::kConfigsKey,
        QString::fromUtf8(QJsonDocument(QJsonArray{storedProfile(QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"), "Local",
                                            {{"host", "127.0.0.1"}, {"port", QString::number(icecast.port())},
                                                {"password", icecast.sourcePassword()}, {"autoReconnect", false}})})
                              .toJson(QJsonDocument::Compact)));
    // The source must exist on the server before the setting names it and before the application
    // starts with it as input device.
    daemon.loadNullSource(QStringLiteral("booth_mic"), QStringLiteral("Booth Mic"));
    AudioSettings(UserDefaults::standard()).setInputDeviceUID(QStringLiteral("booth_mic"));
    // Songs long enough for the take to be recorded and queued while the first one plays.
    const QString music = writeMusicFolder(2, 16.0);
    ASSERT_FALSE(HasFailure());
    ToneListener sink(daemon.address(), QStringLiteral("main_sink"), songFrequencies());
    ASSERT_TRUE(sink.started());
    ScriptedFolders folders;
    folders.choose(music);
    // Declared outside the block because the second start compares the saved take with it.
    QString takeTitle;

    {
        auto app = std::make_unique<KestovaneApp>();
        auto window = std::make_unique<MainWindow>(*app);
        window->resize(1400, 860);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        qobject_cast<EarlyDevelopmentNoticeView*>(window->currentPage())->continueButton()->click();
        auto* wizard = qobject_cast<KestovaneOnboardingView*>(window->currentPage());
        ASSERT_NE(wizard, nullptr);
        wizard->addMusicFolderButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !app->libraryManager().isImporting(); }, 60));
        for (int step = 0; step < 5; ++step) {
            // The microphone is switched on before this step's Continue is clicked; the take
            // further down needs the input enabled.
            if (step == OnboardingWizardModel::audio) {
                wizard->microphoneToggle()->setChecked(true);
            }
            (step == OnboardingWizardModel::imaging ? wizard->skipImagingButton() : wizard->continueButton())->click();
        }
        alerts->scriptedButtons.push_back(QStringLiteral("OK"));
        wizard->continueButton()->click();
        ASSERT_TRUE(finishStartup(*app, *window));
        ASSERT_TRUE(app->audioSettings().inputEnabled()) << "the wizard switched the microphone on";
        auto* content = qobject_cast<MainAppView*>(window->currentPage())->contentView();
        MusicTabView* tab = musicTabOf(*window);
        ASSERT_TRUE(waitUntil([&] { return tab->tableModel()->rowCount() == 2; }, 30));

        content->toolbar()->goLivePill()->click();
        ASSERT_TRUE(waitUntil([&] { return app->broadcastService().isStreaming(); }, 15))
            << app->broadcastService().statusText().toStdString();

        // The first song goes to the log and plays; a listener on the mount hears it.
        QTableView* table = tab->table();
        // Adds the first row with this title and stops there. A missing title is recorded as a
        // failure without ending the test, so the waits on the log's size after each call remain
        // necessary.
        const auto addSong = [&](const QString& title) {
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                if (table->model()->index(row, SongTableModel::songColumn).data().toString() == title) {
                    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
                    QTest::keyClick(table, Qt::Key_Return, Qt::ControlModifier);
                    return;
                }
            }
            ADD_FAILURE() << "no row " << title.toStdString();
        };
        PlayoutEngine& engine = app->playoutEngine();
        addSong(kNewUserSongs[0].title);
        ASSERT_TRUE(waitUntil([&] { return engine.items().size() == 1; }));
        const std::size_t beforePlay = sink.heard().size();
        content->logPane()->header().playStopButton()->click();
        // Four windows are enough to know that the song is on. The full sixteen seconds have to
        // last for the stream check, the recording and the queueing.
        ASSERT_TRUE(waitUntil([&] { return sink.windowsWith(kFirst, beforePlay) >= 4; }, 20))
            << "the first song was not heard: " << describeProgram(*app, sink);
        const DecodedStream first = decodeStream(icecast.get(QStringLiteral("/live"), 2.5), QStringLiteral("aac"), home.path());
        EXPECT_TRUE(streamCarries(first, kNewUserSongs[0].frequency)) << first.error.toStdString() << " " << first.seconds();
        // A mount without a title yet counts as an empty text and is asked again. The song title
        // only has to be contained, since the stream title may hold more than that.
        EXPECT_TRUE(waitUntil([&] { return icecast.mountTitle(QStringLiteral("/live")).value_or(QString()).contains(kNewUserSongs[0].title); }, 10));

        // A three-second take from the tab's recorder bar, from the null source.
        NotificationCenter::defaultCenter().post(NotificationName::voiceTracksLibraryRequested, window.get());
        VoiceTrackLibraryView* voiceTracks = content->libraryView()->voiceTracksTab();
        ASSERT_NE(voiceTracks, nullptr);
        ASSERT_TRUE(waitUntil([&] { return voiceTracks->recordButton()->isEnabled(); }, 10));
        takeTitle = QStringLiteral("Between the songs");
        voiceTracks->recordTitleField()->setText(takeTitle);
        voiceTracks->recordButton()->click();
        ASSERT_TRUE(app->voiceTrackRecorder().isRecording()) << app->voiceTrackRecorder().statusText().toStdString();
        // A three-second pause with the event loop running, while the take is recorded.
        waitUntil([] { return false; }, 3.0);
        voiceTracks->recordButton()->click();
        // Stopping is not the end of the take: the library entry is counted only when finalizing
        // is over.
        ASSERT_TRUE(waitUntil([&] { return !app->voiceTrackRecorder().isFinalizing(); }, 15));
        ASSERT_EQ(app->voiceTrackManager().items().size(), 1) << app->voiceTrackRecorder().statusText().toStdString();
        // Between 2.4 and 3.6 seconds pass, which leaves room for the start and stop of the
        // recorder.
        EXPECT_NEAR(app->voiceTrackManager().items()[0].durationSeconds, 3.0, 0.6);

        // Ctrl+Return on the tab appends the new take; the second song follows from the music tab.
        ASSERT_EQ(voiceTracks->model().selectedID(), app->voiceTrackManager().items()[0].id);
        voiceTracks->setFocus();
        QTest::keyClick(voiceTracks, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return engine.items().size() == 2; })) << engine.items().size();
        EXPECT_TRUE(engine.items()[1].isVoiceTrack);
        // The music tab is brought back first, as addSong() clicks into its table.
        content->libraryView()->pane().selectTab(LibraryTab::music);
        addSong(kNewUserSongs[1].title);
        ASSERT_TRUE(waitUntil([&] { return engine.items().size() == 3; }));
        EXPECT_EQ(engine.items()[2].title, kNewUserSongs[1].title);

        // The take airs, goes to the history, and the second song comes after it.
        const QUuid takeRow = engine.items()[1].id;
        const auto takeIsPlaying = [&] {
            return std::any_of(engine.items().cbegin(), engine.items().cend(), [&](const PlayoutItem& item) {
                return item.id == takeRow && item.status == PlayoutItem::PlayoutStatus::playing;
            });
        };
        // Builds a fresh list of titles on each call, so it can be polled.
        const auto history = [&] {
            QStringList titles;
            for (const PlayHistoryEntry& entry : engine.playHistory()) {
                titles << entry.title;
            }
            return titles;
        };
        ASSERT_TRUE(waitUntil(takeIsPlaying, 30)) << "the take did not air";
        EXPECT_EQ(sink.windowsWith(kSecond, beforePlay), 0) << "the second song came before the take";
        // A new mark, so that the ten windows waited for below are heard after the take went on
        // air.
        const std::size_t beforeSecond = sink.heard().size();
        ASSERT_TRUE(waitUntil([&] { return history().contains(takeTitle); }, 15)) << history().join(", ").toStdString();
        ASSERT_TRUE(waitUntil([&] { return sink.windowsWith(kSecond, beforeSecond) >= 10; }, 40)) << "the second song was not heard";
        // Two entries exactly: the second song is still playing and has not reached the history.
        EXPECT_EQ(history(), (QStringList{kNewUserSongs[0].title, takeTitle})) << "the take played after the first song";
        // Looks at the last ten windows only. At least that many were heard above, so the
        // subtraction cannot go below zero.
        EXPECT_EQ(sink.windowsWith(kFirst, sink.heard().size() - 10), 0) << "the first song is over";
        const DecodedStream second = decodeStream(icecast.get(QStringLiteral("/live"), 2.5), QStringLiteral("aac"), home.path());
        EXPECT_TRUE(streamCarries(second, kNewUserSongs[1].frequency))
            << second.error.toStdString() << " " << second.seconds() << " s, "
            << second.toneFrequency(second.seconds() - 1.2, second.seconds() - 0.2) << " Hz";

        // Playback is stopped before the quit, unlike in the test above, which quits while a song
        // plays.
        content->logPane()->header().playStopButton()->click();
        ASSERT_TRUE(quitWithCtrlQ(*window)) << "Ctrl+Q did not end the application";
        window.reset();
        app.reset();
    }

    // No window and no wait here: the voice track library must have its saved items as soon as the
    // application is constructed.
    KestovaneApp app;
    ASSERT_EQ(app.voiceTrackManager().items().size(), 1);
    EXPECT_EQ(app.voiceTrackManager().items()[0].title, takeTitle);
}

} // namespace
} // namespace kestovane::test
