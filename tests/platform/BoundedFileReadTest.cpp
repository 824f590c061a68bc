// Reading a file whose path came from outside: only regular files up to a cap, and never a
// blocking read of a pipe or a device.

#include "TestFiles.h"
#include "TestHome.h"

#include "platform/foundation/BoundedFileRead.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class BoundedFileReadTest : public KestovaneTest {};

TEST_F(BoundedFileReadTest, ReadsRegularFilesUpToTheCapAndRefusesEverythingElse)
{
    putFile(home.file("small.bin"), QByteArray("cover"));
    putFile(home.file("empty.bin"), QByteArray());
    // Exactly at the cap of 64 bytes is still accepted, and 65 is the first size refused.
    putFile(home.file("exact.bin"), QByteArray(64, 'x'));
    putFile(home.file("over.bin"), QByteArray(65, 'x'));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
    // blocking open would hang the test instead of failing it. The owner may read it, so missing
    // rights are not what refuses it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("pipe")).constData(), 0600), 0);
    // Links are followed: what counts is that the target is a regular file.
    ASSERT_TRUE(QFile::link(home.file("small.bin"), home.file("link.bin")));
    QDir().mkpath(home.file("folder"));

    const struct {
        const char* path;
        std::optional<QByteArray> expected;
    } cases[] = {
        {"small.bin", QByteArray("cover")},
        {"empty.bin", QByteArray()},
        {"exact.bin", QByteArray(64, 'x')},
        {"link.bin", QByteArray("cover")},
        {"over.bin", std::nullopt},
        {"pipe", std::nullopt},
        {"folder", std::nullopt},
        {"missing.bin", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        // The empty row tests an empty path itself, not one joined to the home folder.
        const QString path = *row.path ? home.file(QString::fromLatin1(row.path)) : QString();
        // An empty file gives a present but empty value, which differs from the nullopt of a
        // refusal.
        EXPECT_EQ(readBoundedRegularFile(path, 64), row.expected);
    }
    EXPECT_EQ(readBoundedRegularFile(QStringLiteral("/dev/zero"), 64), std::nullopt) << "a device never ends";
}

TEST_F(BoundedFileReadTest, ALargeFileIsRefusedUnderTheArtworkCapWithoutBeingRead)
{
    const QString path = home.file("huge.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(30 * 1024 * 1024)); // sparse: takes no disk space
    file.close();
    // The file is 31,457,280 bytes long, which has to stay above the artwork cap; raising the cap
    // past that calls for a larger file here.
    EXPECT_EQ(readBoundedRegularFile(path, kArtworkFileByteLimit), std::nullopt);
}

} // namespace
