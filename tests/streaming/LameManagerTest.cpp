// Finding the MP3 encoder: the first candidate that is an executable file once its links are
// resolved and answers `--version` within 5 s; searched off the main thread, with the result cached.

#include "PulseDaemonFixture.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"
#include "streaming/LameManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

namespace kestovane::test {
namespace {

// Shell scripts written into the fixture's home stand in for encoders, and their permissions, exit
// code and running time decide how the search judges them. The search is tried directly through
// the static locateExecutable, and through a manager, whose refreshAvailability returns while the
// search is still running, so results are read only after waitForRefresh. The candidates come from
// a function handed to the manager or, without one, from the stored bookmark and the system paths.
class LameManagerTest : public RealTimeTest {
protected:
    QString script(const QString& name, const QByteArray& body,
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::ExeOwner)
    {
        const QString path = home.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        // Set only after writing, since the default permissions leave the owner no right to write.
        file.setPermissions(permissions);
        return path;
    }

    bool waitForRefresh(LameManager& manager, double seconds = 10.0)
    {
        // Also true at once when no refresh is running, so it does not prove that one took place.
        // The default 10 s outlasts one candidate that uses up its 5 s.
        return waitUntil([&] { return !manager.isRefreshing(); }, seconds);
    }
};

TEST_F(LameManagerTest, TakesTheFirstCandidateThatRunsWithItsLinksResolved)
{
    // It would exit with 0, so only the missing execute permission can rule it out.
    const QString readable = script("plain", "exit 0", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString failing = script("failing-lame", "exit 1");
    const QString working = script("real-lame", "exit 0");
    const QString folder = home.file("folder-lame");
    const QString link = home.file("linked-lame");
    const QString dangling = home.file("dangling-lame");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(working, link));
    ASSERT_TRUE(QFile::link(home.file("gone"), dangling));
    const QString missing = home.file("missing");

    // The entries before the link each fail differently: absent, not executable, exit code 1, a
    // folder, a broken link.
    EXPECT_EQ(LameManager::locateExecutable({missing, readable, failing, folder, dangling, link, working}), working)
        << "a link gives the file it points to";
    EXPECT_EQ(LameManager::locateExecutable({missing, readable, failing, folder, dangling}), std::nullopt);
    EXPECT_EQ(LameManager::kCandidates, (QStringList{"/usr/bin/lame", "/usr/local/bin/lame"}))
        << "only the system's program folders";
}

TEST_F(LameManagerTest, HangingCandidateIsGivenUpWhileTheWindowKeepsTicking)
{
    // With exec the shell becomes the sleep, so ending that one process leaves no child behind.
    const QString hanging = script("hanging-lame", "exec sleep 60");
    LameManager manager([hanging] { return QStringList{hanging}; });
    int ticks = 0;
    clock.every(0.1, [&ticks] { ++ticks; });
    QElapsedTimer elapsed;
    elapsed.start();
    manager.refreshAvailability(true);
    EXPECT_EQ(manager.statusText(), LameManager::kCheckingStatus);
    ASSERT_TRUE(waitForRefresh(manager));
    // Just under the 5 s limit, to allow for timer tolerance. About 50 ticks of 0.1 s fit in that
    // time, so 40 leaves some slack.
    EXPECT_GE(elapsed.elapsed(), 4900);
    EXPECT_GE(ticks, 40) << "the main thread never waited on the check";
    EXPECT_EQ(manager.executableURL(), std::nullopt);
    EXPECT_EQ(manager.statusText(), LameManager::kNotInstalledStatus);
    EXPECT_EQ(manager.versionCommand(), "lame --version");
}

TEST_F(LameManagerTest, ChosenFileWinsAndALinkShowsItsTarget)
{
    const QString target = script("chosen-lame", "exit 0");
    const QString link = home.file("chosen-link");
    ASSERT_TRUE(QFile::link(target, link));
    // The bookmark is made from the link, not its target, so the target path expected below shows
    // that the link was resolved.
    UserDefaults::standard().setData(LameManager::kBookmarkKey, *Bookmarks::create(QUrl::fromLocalFile(link)));

    LameManager manager; // the chosen file, then /usr/bin/lame and /usr/local/bin/lame
    manager.refreshAvailability(true);
    ASSERT_TRUE(waitForRefresh(manager));
    EXPECT_EQ(manager.executableURL(), target);
    EXPECT_EQ(manager.statusText(), LameManager::kFoundStatusPrefix + target);
    EXPECT_EQ(manager.versionCommand(), target + " --version");
}

TEST_F(LameManagerTest, RefreshesAtMostEvery15SecondsUnlessForced)
{
    const QString first = script("first-lame", "exit 0");
    const QString slow = script("slow-lame", "sleep 1; exit 0");
    QStringList candidates{first};
    // Captured by reference: assigning to candidates later changes what the next refresh searches.
    LameManager manager([&candidates] { return candidates; });
    manager.refreshAvailability(false);
    ASSERT_TRUE(waitForRefresh(manager));
    ASSERT_EQ(manager.executableURL(), first);

    candidates = {slow};
    clock.advance(10.0);
    manager.refreshAvailability(false);
    EXPECT_FALSE(manager.isRefreshing()) << "10 s after the last one";
    // 10 s + 5 s reaches the 15 s only if the refused call did not restart the interval.
    clock.advance(5.0);
    manager.refreshAvailability(false);
    EXPECT_TRUE(manager.isRefreshing()) << "15 s after the last one";
    manager.refreshAvailability(false);

    // A forced refresh replaces the running one: only its result lands, also once the slow one ends.
    candidates = {first};
    manager.refreshAvailability(true);
    ASSERT_TRUE(waitForRefresh(manager));
    EXPECT_EQ(manager.executableURL(), first);
    // The condition never holds, so this just lets 1.5 s pass, longer than the slow script's 1 s.
    waitUntil([] { return false; }, 1.5);
    EXPECT_EQ(manager.executableURL(), first);
    EXPECT_EQ(manager.statusText(), LameManager::kFoundStatusPrefix + first);
}

} // namespace
} // namespace kestovane::test
