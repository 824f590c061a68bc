/*
 * Checks where AppPaths puts the application's folders and how it guards its temporary folder. The
 * per-user folders must appear at fixed XDG locations under the fixture's home, and come into
 * being when they are first asked for. The temporary folder sits directly in the system's
 * temporary directory, is closed to group and others, and keeps the same path from call to call,
 * even when its usual name is already taken.
 */
#include "TestHome.h"

#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <unistd.h>

using namespace kestovane;

namespace {

class AppPathsTest : public test::KestovaneTest {};

TEST_F(AppPathsTest, FoldersLieInTheUsersXdgFoldersAndAreCreatedOnDemand)
{
    struct Case {
        const char* name;
        std::function<QString()> folder;
        QString expected;
    };
    const Case cases[] = {
        {"applicationSupport", AppPaths::applicationSupport, home.file(".local/share/Kestovane")},
        {"kestovaneFolder", AppPaths::kestovaneFolder, home.file(".local/share/Kestovane/Kestovane")},
        {"caches", AppPaths::caches, home.file(".cache/Kestovane")},
    };
    for (const Case& c : cases) {
        // The absence check must come before the call, or the last check could not show that the
        // call made the folder. The rows build on each other: the second folder lies inside the
        // first, so the first call must not create it too.
        EXPECT_FALSE(QFileInfo::exists(c.expected)) << c.name;
        EXPECT_EQ(c.folder(), c.expected) << c.name;
        EXPECT_TRUE(QFileInfo(c.expected).isDir()) << c.name;
    }
}

TEST_F(AppPathsTest, TemporaryFolderIsPrivateAndStable)
{
    const QString folder = AppPaths::temporary();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir::tempPath());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Masking leaves just the group and other bits, so an empty result means neither has read or
    // write access; the owner's bits are not judged here.
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(AppPaths::temporary(), folder);
}

TEST_F(AppPathsTest, TemporaryFolderNameTakenByALinkOrFileIsNotUsed)
{
    const QString ownName = QDir(QDir::tempPath()).filePath(QStringLiteral("Kestovane-%1").arg(::getuid()));
    const QString elsewhere = home.file(QStringLiteral("planted"));
    QDir().mkpath(elsewhere);

    for (bool asLink : {true, false}) {
        // Removes the link left by the first round; the folder it points to stays.
        QFile::remove(ownName);
        if (asLink) {
            ASSERT_TRUE(QFile::link(elsewhere, ownName));
        } else {
            QFile file(ownName);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const QString folder = AppPaths::temporary();
        EXPECT_NE(folder, ownName);
        // Canonical paths follow links, so a folder with another name that still led into the
        // planted one would fail here.
        EXPECT_NE(QFileInfo(folder).canonicalFilePath(), QFileInfo(elsewhere).canonicalFilePath());
        EXPECT_TRUE(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
        EXPECT_EQ(AppPaths::temporary(), folder) << "the replacement stays the same for the session";
    }
}

} // namespace
