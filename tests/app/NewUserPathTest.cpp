// The path of a new user through the real application and main window, on a private sound server
// whose null sink is the default device: the wizard imports a music folder, the songs go to the
// log and play with a cross-fade, and after a quit the next start finds everything as it was.

#include "AppFixture.h"
#include "AudioFixtures.h"
#include "PulseDaemonFixture.h"
#include "Screenshot.h"
#include "ScriptedFolderPanel.h"
#include "TestFiles.h"

#include "app/views/ContentView.h"
#include "app/views/EarlyDevelopmentNoticeView.h"
#include "app/views/MainAppView.h"
#include "app/views/MainWindow.h"
#include "library/views/MusicTabView.h"
#include "library/views/SongTableModel.h"
#include "onboarding/OnboardingWizardModel.h"
#include "onboarding/views/KestovaneOnboardingView.h"
#include "platform/audio/AudioCaptureStream.h"
#include "platform/views/TintedButton.h"
#include "playout/views/PlayoutLogHeaderView.h"
#include "playout/views/PlayoutLogView.h"

#include <QApplication>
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

struct TestSong {
    QString file;
    QString title;
    QString artist;
    double frequency;
    Qt::GlobalColor cover;
};

const std::array<TestSong, 3> kSongs{{
    {QStringLiteral("first.mp3"), QStringLiteral("Amber Tide"), QStringLiteral("Ada Marsh"), 440.0, Qt::red},
    {QStringLiteral("second.mp3"), QStringLiteral("Brass Lines"), QStringLiteral("Ben Osei"), 660.0, Qt::green},
    {QStringLiteral("third.mp3"), QStringLiteral("Cedar Night"), QStringLiteral("Cleo Brandt"), 990.0, Qt::blue},
}};
constexpr double kSongSeconds = 6.0;
constexpr double kFadeSeconds = 2.0;

// Hears which of the songs' tones a sink's monitor carries, in 50 ms windows: each window gives a
// bit per song whose tone is above a quiet level (a Hann-windowed Goertzel filter at its
// frequency, so the other tones do not leak in).
class ToneListener {
public:
    static constexpr double kWindowSeconds = 0.05;

    ToneListener(const QString& address, const QString& sink)
    {
        AudioCaptureStream::Options options;
        options.serverAddress = address;
        m_capture = std::make_unique<AudioCaptureStream>(options);
        m_started = m_capture->start(sink + QStringLiteral(".monitor"), [this](const AudioCaptureStream::Block& block) {
            const std::size_t size = std::size_t(block.sampleRate * kWindowSeconds);
            for (int frame = 0; frame < block.frames; ++frame) {
                m_window.push_back(block.samples[frame * block.channels]);
                if (m_window.size() == size) {
                    const int tones = tonesIn(block.sampleRate);
                    std::lock_guard lock(m_mutex);
                    m_heard.push_back(tones);
                    m_window.clear();
                }
            }
        });
        m_window.reserve(96000);
    }
    ~ToneListener() { m_capture.reset(); }

    bool started() const { return m_started; }
    std::vector<int> heard() const
    {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }
    // The number of windows heard, from `from` on, that carry exactly these tones.
    int windowsWith(int tones, std::size_t from = 0) const
    {
        const std::vector<int> all = heard();
        int count = 0;
        for (std::size_t i = from; i < all.size(); ++i) {
            count += all[i] == tones ? 1 : 0;
        }
        return count;
    }

private:
    int tonesIn(int sampleRate) const
    {
        int tones = 0;
        for (std::size_t song = 0; song < kSongs.size(); ++song) {
            if (amplitudeAt(kSongs[song].frequency, sampleRate) > 0.02) {
                tones |= 1 << song;
            }
        }
        return tones;
    }

    double amplitudeAt(double frequency, int sampleRate) const
    {
        const double n = double(m_window.size());
        const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / sampleRate);
        double previous = 0.0;
        double beforePrevious = 0.0;
        for (std::size_t i = 0; i < m_window.size(); ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / (n - 1.0));
            const double current = m_window[i] * hann + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        // A sine of amplitude A gives |X| = A·N/4 through a Hann window.
        return 4.0 * std::sqrt(std::max(power, 0.0)) / n;
    }

    std::unique_ptr<AudioCaptureStream> m_capture;
    std::vector<float> m_window; // capture thread only
    mutable std::mutex m_mutex;
    std::vector<int> m_heard;
    bool m_started = false;
};

constexpr int kFirst = 1;
constexpr int kSecond = 2;
constexpr int kBoth = kFirst | kSecond;

class NewUserPathTest : public DefaultPulseServerTest {
protected:
    // Three tagged MP3s with a cover each: a tone of the song's own frequency that fades out over
    // its last two seconds.
    QString writeMusicFolder()
    {
        const QString folder = home.file(QStringLiteral("Music/New Arrivals"));
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const TestSong& song : kSongs) {
            const QString cover = home.file(song.file + QStringLiteral(".png"));
            putFile(cover, pngImage(song.cover, QSize(64, 64)));
            const QString tone = QStringLiteral("aevalsrc=%1:s=44100:d=%2").arg(sineExpression(song.frequency, 0.5)).arg(kSongSeconds);
            const QString fade = QStringLiteral("afade=t=out:st=%1:d=%2").arg(kSongSeconds - kFadeSeconds).arg(kFadeSeconds);
            EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", tone, "-i", cover, "-map", "0:a", "-map", "1:v", "-af", fade, "-c:v",
                "copy", "-disposition:v", "attached_pic", "-c:a", "libmp3lame",
                "-b:a", "128k", "-id3v2_version", "3", "-metadata", "title=" + song.title, "-metadata", "artist=" + song.artist,
                "-metadata", "album=Harbour Sessions", "-metadata", "genre=Pop", folder + QLatin1Char('/') + song.file}));
        }
        return folder;
    }

    static MusicTabView* musicTabOf(MainWindow& window)
    {
        auto* content = qobject_cast<MainAppView*>(window.currentPage());
        return content ? content->findChild<MusicTabView*>() : nullptr;
    }

    // The start-up after the notice (or the wizard) runs through to the main content.
    bool finishStartup(KestovaneApp& app, MainWindow& window)
    {
        return waitUntil([&] {
            return !app.isRunningStartupSequence() && !app.libraryManager().isImporting() && musicTabOf(window) != nullptr;
        }, 60);
    }

    // The three songs, in the music tab, with title, artist, duration and artwork.
    void expectSongsListed(MusicTabView& tab)
    {
        SongTableModel& model = *tab.tableModel();
        ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 3; }, 30)) << model.rowCount();
        QStringList titles;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex song = model.index(row, SongTableModel::songColumn);
            titles << song.data(Qt::DisplayRole).toString();
            const auto listed = std::find_if(kSongs.begin(), kSongs.end(), [&](const TestSong& s) {
                return s.title == titles.last();
            });
            ASSERT_NE(listed, kSongs.end()) << titles.last().toStdString();
            EXPECT_EQ(song.data(SongTableModel::ArtistRole).toString(), listed->artist);
            EXPECT_EQ(model.index(row, SongTableModel::durationColumn).data().toString(), QStringLiteral("0:06"));
            EXPECT_TRUE(waitUntil([&] { return !song.data(SongTableModel::ArtworkRole).value<QImage>().isNull(); }, 30))
                << "no artwork for " << titles.last().toStdString();
        }
    }

    ScriptedAlerts alerts;
};

TEST_F(NewUserPathTest, ANewUserImportsSongsPlaysThemWithACrossFadeQuitsAndFindsEverythingOnTheNextStart)
{
    const QString music = writeMusicFolder();
    ASSERT_FALSE(HasFailure());
    ToneListener listener(daemon.address(), QStringLiteral("main_sink"));
    ASSERT_TRUE(listener.started());
    ScriptedFolders folders;
    folders.choose(music);

    {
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
        for (int step = 0; step < 5; ++step) {
            QPushButton* forward = step == OnboardingWizardModel::imaging ? wizard->skipImagingButton() : wizard->continueButton();
            ASSERT_TRUE(forward->isEnabled()) << step;
            forward->click();
        }
        ASSERT_EQ(wizard->continueButton()->text(), QStringLiteral("Open Kestovane"));
        alerts->scriptedButtons.push_back(QStringLiteral("OK"));
        wizard->continueButton()->click();

        ASSERT_TRUE(finishStartup(*app, *window));
        MusicTabView* tab = musicTabOf(*window);
        expectSongsListed(*tab);
        if (HasFailure()) {
            return;
        }
        ASSERT_TRUE(waitUntil([&] { return window->currentPage()->graphicsEffect() == nullptr; }, 10)) << "the content did not fade in";
        window->resize(1400, 860);
        processEvents();
        saveScreenshot(*window, QStringLiteral("new-user-main-window"));

        // A click on the first row and a shift-click on the last select the three; Ctrl+Return
        // adds them to the log in the table's order, which their names make the files' order.
        auto* content = qobject_cast<MainAppView*>(window->currentPage());
        QTableView* table = tab->table();
        const auto rowCentre = [&](int row) { return table->visualRect(table->model()->index(row, 0)).center(); };
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(2));
        QTest::keyClick(table, Qt::Key_Return, Qt::ControlModifier);
        PlayoutEngine& engine = app->playoutEngine();
        ASSERT_TRUE(waitUntil([&] { return engine.items().size() == 3; })) << engine.items().size();
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(engine.items()[row].title, kSongs[row].title) << row;
        }
        const std::size_t beforePlay = listener.heard().size();
        content->contentView()->logPane()->header().playStopButton()->click();

        // The first song alone, both through the cross-fade, then the second alone.
        ASSERT_TRUE(waitUntil([&] { return listener.windowsWith(kFirst, beforePlay) >= 10; }, 20)) << "the first song was not heard";
        ASSERT_TRUE(waitUntil([&] { return listener.windowsWith(kSecond, beforePlay) >= 10; }, 20)) << "the second song was not heard";
        const std::vector<int> heard = listener.heard();
        const auto firstAlone = std::find(heard.begin() + long(beforePlay), heard.end(), kFirst);
        const auto secondAlone = std::find(firstAlone, heard.end(), kSecond);
        const auto together = std::count(firstAlone, secondAlone, kBoth);
        EXPECT_GE(double(together) * ToneListener::kWindowSeconds, 1.0) << "the segue overlaps for " << together << " windows";
        EXPECT_EQ(std::count(secondAlone, heard.end(), kFirst), 0) << "the first song is heard again after the segue";
        ASSERT_TRUE(engine.isPlaying());
        ASSERT_TRUE(engine.currentIndex().has_value());
        ASSERT_EQ(engine.items()[*engine.currentIndex()].title, kSongs[1].title);

        // Ctrl+Q while the second song plays; the quit question, if asked, is answered "Quit".
        alerts->scriptedButtons = {QStringLiteral("Quit")};
        QTimer::singleShot(0, window.get(), [&] { QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier); });
        QTimer noQuit;
        noQuit.setSingleShot(true);
        noQuit.callOnTimeout([] { QCoreApplication::exit(1); });
        noQuit.start(30000);
        ASSERT_EQ(QApplication::exec(), 0) << "Ctrl+Q did not end the application";
        alerts->scriptedButtons.clear();
        window.reset();
        app.reset();
    }

    // The next start in the same home.
    auto app = std::make_unique<KestovaneApp>();
    QSignalSpy importing(&app->libraryManager(), &MusicLibraryManager::isImportingChanged);
    MainWindow window(*app);
    window.resize(1400, 860);
    window.show();
    processEvents();
    if (auto* notice = qobject_cast<EarlyDevelopmentNoticeView*>(window.currentPage())) {
        notice->continueButton()->click();
    }
    EXPECT_EQ(qobject_cast<KestovaneOnboardingView*>(window.currentPage()), nullptr) << "the wizard came back";
    ASSERT_TRUE(finishStartup(*app, window));
    expectSongsListed(*musicTabOf(window));
    EXPECT_GE(importing.count(), 2) << "the start-up imported the saved folder";
    EXPECT_EQ(app->libraryManager().lastImportNewCount(), 0) << "the start-up import found songs it already had";
    EXPECT_EQ(app->libraryManager().songs().size(), 3);

    const QList<PlayoutItem>& log = app->playoutEngine().items();
    ASSERT_EQ(log.size(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(log[row].title, kSongs[row + 1].title) << row;
        EXPECT_EQ(log[row].status, PlayoutItem::PlayoutStatus::queued) << row;
    }
    const QList<PlayHistoryEntry>& history = app->playoutEngine().playHistory();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.first().title, kSongs[0].title);
    EXPECT_EQ(history.first().artist, std::optional<QString>(kSongs[0].artist));
    EXPECT_FALSE(app->playoutEngine().isPlaying());
}

} // namespace
} // namespace kestovane::test
