// Reset and wipe remove exactly the application's own data, after stopping the services, and
// quit without the quit question.

#include "AppFixture.h"
#include "EventLoopWait.h"

#include "app/QuitConfirmation.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/AutomatedTestRun.h"
#include "shows/ShowLibraryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace kestovane::test {
namespace {

// Notes when the stream and the recording stop, and whether the application's files were still
// there then.
struct StopLog {
    QStringList steps;
    QString witness;
    // The file is looked up at the moment of the call, so one string holds both the step and
    // whether deletion had begun: "stream stopped (files gone)" would mean the wipe ran too early.
    // The list keeps the order of the calls.
    void note(const char* step) { steps.append(QString::fromLatin1(step) + (QFile::exists(witness) ? " (files still there)" : " (files gone)")); }
};

// Stands in for the recorder and does nothing but log. It keeps a reference, so the log must
// outlive it.
class LoggingRecorder final : public RecordingService {
public:
    explicit LoggingRecorder(StopLog& log) : m_log(log) {}
    void discardRecording() override { m_log.note("recording discarded"); }
private:
    StopLog& m_log;
};

class LoggingBroadcast final : public BroadcastService {
public:
    explicit LoggingBroadcast(StopLog& log) : m_log(log) {}
    void stopStreaming() override { m_log.note("stream stopped"); }
private:
    StopLog& m_log;
};

// Hands the application the logging services in place of the usual fakes. Both share one log,
// which is what makes the order between recording and stream visible.
class StandInFactory final : public RecordingServiceFactory {
public:
    StandInFactory(ManualClock& clock, QStringList& made, StopLog& log) : RecordingServiceFactory(clock, made), m_log(log) {}
    std::unique_ptr<RecordingService> makeRecordingService() override { return std::make_unique<LoggingRecorder>(m_log); }
    std::unique_ptr<BroadcastService> makeBroadcastService() override { return std::make_unique<LoggingBroadcast>(m_log); }
private:
    StopLog& m_log;
};

// Creates the parent folders first, since opening a QFile for writing does not. A failing ASSERT
// leaves this helper but not the calling test.
void put(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// SetUp puts the application in the worst state for a deletion: files on disk, and newer changes
// that still wait to be saved. A reset that deletes without dropping those changes would see its
// files written again at quit, and the tests look at the disk after the loop has ended.
class ResetAndWipeTest : public AppTest {
protected:
    void SetUp() override
    {
        // The log file serves as witness because SetUp writes it for certain, by the flush below.
        log.witness = QDir(AppPaths::kestovaneFolder()).filePath("playoutLog.json");
        app = std::make_unique<KestovaneApp>(std::make_unique<StandInFactory>(clock, made, log));
        // Records the program start instead of performing it, and reports success. The text is
        // program, space, arguments, so a start without arguments ends in a space.
        app->setLauncher([this](const QString& program, const QStringList& arguments) {
            launches.append(program + " " + arguments.join(' '));
            return true;
        });
        // Cleared explicitly, so that a quit without a question shows that the operation set the
        // flag itself.
        app->quitConfirmation().setSkipQuitConfirmationOnce(false);
        // A log with a delayed save waiting, preferences not yet written, and a library save due.
        PlayoutItem row;
        row.url = QUrl::fromLocalFile(home.file("a.wav"));
        row.title = QStringLiteral("Row");
        app->playoutEngine().appendItems({row});
        // The flush puts the first row on disk, which creates the witness file. The second append
        // leaves a save waiting that could bring the file back after its deletion.
        app->playoutEngine().persistence().flushPendingSaves();
        app->playoutEngine().appendItems({row});
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setBool(QStringLiteral("kestovaneOnboardingCompleted"), true);
        defaults.setString(QStringLiteral("mainDeviceUID"), QStringLiteral("sink"));
        defaults.setString(QStringLiteral("notOneOfOurs"), QStringLiteral("stays in memory"));
        defaults.flush();
        // Changed after the flush: the settings file exists and the store holds a newer value, so
        // a later flush has something to write.
        defaults.setBool(QStringLiteral("ruleAutoRemovePlayed"), false);
        app->libraryManager().setMetadataCacheEntry(home.file("Music/a.mp3"), SongCache{});
        app->libraryManager().scheduleMetadataCacheSave();
        SavedShowRecord show;
        show.name = QStringLiteral("Being written");
        shows.addShow(show);
        // A file in each folder makes the removal deal with folders that are not empty.
        for (const char* folder : {"Kestovane", "MusicLibraryCache", "ImagingCache", "AudioAnalysisCache", "Recordings"}) {
            put(QDir(AppPaths::applicationSupport()).filePath(QString::fromLatin1(folder) + "/file"));
        }
    }

    // Runs the application's event loop around `operation`, as the settings window would.
    int runAndQuit(const std::function<void()>& operation)
    {
        return runApplicationLoop(operation);
    }

    QStringList leftInApplicationSupport() const
    {
        // Hidden entries count as leftovers too. Without NoDotAndDotDot the list would hold "."
        // and ".." and could not be empty.
        return QDir(AppPaths::applicationSupport()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Declared before `app` and therefore destroyed after it: the logging services inside the
    // application refer to this object.
    StopLog log;
    ShowLibraryStore shows;
    std::unique_ptr<KestovaneApp> app;
    QStringList launches;
};

TEST_F(ResetAndWipeTest, ResetForgetsThePreferencesAndTheFoldersAndStartsOurOwnProgram)
{
    // Under the mark a quit asks nothing anyway, so the check for no question would prove nothing
    // about the flag.
    qunsetenv(kAutomatedTestRunVariable); // reset must quit without asking on the studio computer too
    const int exitCode = runAndQuit([this] { app->resetApplication(); });
    qputenv(kAutomatedTestRunVariable, "1");
    EXPECT_EQ(exitCode, 0) << "the application quit";
    EXPECT_TRUE(alerts->presented.isEmpty()) << "no quit question";
    EXPECT_FALSE(app->quitConfirmation().skipQuitConfirmationOnce()) << "the quit used the flag";
    // Both stops are logged with the files present, recording first, so no service was still
    // writing into a folder being removed.
    EXPECT_EQ(log.steps, (QStringList{"recording discarded (files still there)", "stream stopped (files still there)"}));

    // The number pins the list: adding or dropping a resettable preference means changing it here
    // as well.
    EXPECT_EQ(app->resetPreferenceKeys().size(), 58);
    for (const QString& key : app->resetPreferenceKeys()) {
        EXPECT_FALSE(UserDefaults::standard().hasStoredValue(key)) << key.toStdString();
    }
    EXPECT_FALSE(QFile::exists(UserDefaults::standardFilePath())) << "the settings file stays gone after the quit's flush";
    EXPECT_EQ(leftInApplicationSupport(), QStringList()) << "the five folders are gone and nothing pending came back";
    EXPECT_EQ(launches, QStringList{QCoreApplication::applicationFilePath() + " "}) << "our own executable, no shell";
}

// Files are placed in pairs inside and outside the application's folders, for example one in its
// own temporary folder and one directly in the shared one. After the wipe the first kind must be
// gone and the second untouched.
TEST_F(ResetAndWipeTest, WipeStopsFirstThenEmptiesOnlyTheApplicationsOwnFolders)
{
    const QString documents = home.file("Documents/show notes.txt");
    const QString sharedTemporary = QDir(QDir::tempPath()).filePath("someone-elses.tmp");
    const QString otherProgram = home.file(".cache/OtherProgram/cache.bin");
    const QString ownCache = QDir(AppPaths::caches()).filePath("thumbnails/a.png");
    const QString ownTemporary = QDir(AppPaths::temporary()).filePath("capture.caf");
    for (const QString& path : {documents, sharedTemporary, otherProgram, ownCache, ownTemporary}) {
        put(path);
    }
    // The callback stands for the password store, so the test needs no keyring.
    bool forgotSecrets = false;
    app->setForgetStoredSecrets([&forgotSecrets] { forgotSecrets = true; });

    // The mark stays set in this test; that the flag alone suppresses the question is checked in
    // the reset test.
    EXPECT_EQ(runAndQuit([this] { app->wipeApplication(); }), 0);
    EXPECT_TRUE(alerts->presented.isEmpty());
    EXPECT_EQ(log.steps, (QStringList{"recording discarded (files still there)", "stream stopped (files still there)"}));
    // The library is checked in memory as well, because songs or cache entries left there could be
    // saved again.
    EXPECT_TRUE(app->libraryManager().songs().isEmpty());
    EXPECT_TRUE(app->libraryManager().metadataCache().isEmpty());
    EXPECT_TRUE(forgotSecrets);

    EXPECT_EQ(leftInApplicationSupport(), QStringList()) << "emptied, and nothing pending came back at quit";
    // The folder itself stays; its content is what goes.
    EXPECT_TRUE(QDir(AppPaths::applicationSupport()).exists());
    EXPECT_FALSE(QFile::exists(UserDefaults::standardFilePath()));
    EXPECT_FALSE(QFile::exists(ownCache));
    EXPECT_FALSE(QFile::exists(ownTemporary));
    for (const QString& path : {documents, sharedTemporary, otherProgram}) {
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString() << " is not the application's";
    }
    EXPECT_TRUE(launches.isEmpty()) << "no new instance after a wipe";
}

} // namespace
} // namespace kestovane::test
