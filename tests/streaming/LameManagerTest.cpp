// Finding the MP3 encoder: the first candidate that is an executable file once its links are
// resolved.

#include "TestHome.h"

#include "streaming/LameManager.h"

#include <QDir>
#include <QFile>

namespace kestovane::test {
namespace {

using LameManagerTest = KestovaneTest;

void writeFile(const QString& path, QFileDevice::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(permissions);
}

TEST_F(LameManagerTest, TakesTheFirstExecutableFileWithItsLinksResolved)
{
    const QString readable = home.file("plain");
    const QString executable = home.file("real-lame");
    const QString folder = home.file("folder-lame");
    const QString link = home.file("linked-lame");
    const QString dangling = home.file("dangling-lame");
    writeFile(readable, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeFile(executable, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(executable, link));
    ASSERT_TRUE(QFile::link(home.file("gone"), dangling));
    const QString missing = home.file("missing");

    EXPECT_EQ(LameManager::locateExecutable({missing, readable, folder, dangling, link, executable}), executable)
        << "a link gives the file it points to";
    EXPECT_EQ(LameManager::locateExecutable({missing, readable, folder, dangling}), std::nullopt);
    EXPECT_EQ(LameManager::kCandidates, (QStringList{"/usr/bin/lame", "/usr/local/bin/lame"}))
        << "only the system's program folders";
}

} // namespace
} // namespace kestovane::test
