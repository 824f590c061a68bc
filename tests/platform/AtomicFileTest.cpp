/*
 * Exercises the storage path of JSON files: writing by replacement, streaming in pieces, loading
 * with a stated outcome, and clearing leftover temporary files. The cases share one promise, that
 * a reader finds either the old bytes or the complete new ones, whatever fails in between. Loading
 * adds a second, that content which cannot be parsed is moved to a new name and kept, so the store
 * may write afresh without destroying it. Most checks compare the folder's listing as well as the
 * file, since stray temporary files would show up there.
 */
#include "FileSizeLimit.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonConventions.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <functional>

using namespace kestovane;
using namespace kestovane::test;

namespace {

QStringList entriesOf(const QString& folder)
{
    // Hidden entries are included so that a temporary file with a leading dot cannot escape the
    // checks; sorting by name makes the lists comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

class AtomicFileTest : public KestovaneTest {
protected:
    // The space in the folder name is carried through every path built here. The folder itself is
    // not created by this call.
    QString store(const QString& name) const { return home.file(QStringLiteral("Application Support/Kestovane/") + name); }
};

TEST_F(AtomicFileTest, WriteCreatesTheFolderAndReplacesTheWholeFile)
{
    const QString path = store(QStringLiteral("playoutLog.json"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray(1000, 'x')));
    EXPECT_EQ(contentsOf(path), QByteArray(1000, 'x'));

    // The new content is far shorter than the 1000 bytes before it, so writing over the old file
    // without replacing it would leave a visible tail.
    const FileWriteResult second = writeFileAtomically(path, "[]");
    EXPECT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_EQ(contentsOf(path), QByteArray("[]"));
    EXPECT_EQ(entriesOf(QFileInfo(path).absolutePath()), QStringList{QStringLiteral("playoutLog.json")});
}

TEST_F(AtomicFileTest, FailedWriteIsReportedAndLeavesWhatWasThere)
{
    struct Case {
        const char* description;
        std::function<QString()> prepare; // returns the path to write to
        bool diskRefusesBytes;
    };
    const Case cases[] = {
        {"target is a folder",
         [&] {
             // A folder that holds something cannot be replaced by renaming a file onto it, so the
             // write has to fail at its last step at the latest.
             QDir().mkpath(store(QStringLiteral("taken.json")));
             putFile(store(QStringLiteral("taken.json/inside")), "kept");
             return store(QStringLiteral("taken.json"));
         },
         false},
        {"parent is a regular file",
         [&] {
             // A regular file stands where a parent folder is needed, so the folder for the target
             // cannot be created.
             putFile(home.file(QStringLiteral("blocker")), "kept");
             return home.file(QStringLiteral("blocker/sub/file.json"));
         },
         false},
        {"disk refuses the bytes over an existing file",
         [&] {
             putFile(store(QStringLiteral("full.json")), "old content");
             return store(QStringLiteral("full.json"));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        const QString path = c.prepare();
        const QString folder = QFileInfo(path).absolutePath();
        // In the blocked-parent case the folder is "blocker/sub", which does not exist, so there
        // is no listing to take or to compare later.
        const QStringList before = QFileInfo(folder).isDir() ? entriesOf(folder) : QStringList();
        const QByteArray oldBytes = contentsOf(path);

        std::optional<FileSizeLimit> limit;
        if (c.diskRefusesBytes) {
            // 64 bytes is far below the 4096 about to be written, so the failure comes while bytes
            // are going out, after the old file is already in place.
            limit.emplace(64);
        }
        const FileWriteResult result = writeFileAtomically(path, QByteArray(4096, 'n'));
        // Lifted before the checks, so that the limit covers the write under test and nothing
        // else.
        limit.reset();

        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        // The message starts with the target path the caller gave, so a log line tells which store
        // failed.
        EXPECT_TRUE(result.error.startsWith(path)) << result.error.toStdString();
        EXPECT_EQ(contentsOf(path), oldBytes);
        if (QFileInfo(folder).isDir()) {
            EXPECT_EQ(entriesOf(folder), before) << "no temporary file may stay behind";
        }
    }
    EXPECT_EQ(contentsOf(home.file(QStringLiteral("blocker"))), QByteArray("kept"));
    EXPECT_EQ(contentsOf(store(QStringLiteral("taken.json/inside"))), QByteArray("kept"));
}

TEST_F(AtomicFileTest, AStreamedWriteReplacesTheFileWithEveryPieceOnlyWhenCommitted)
{
    const QString path = store(QStringLiteral("playoutLog.json"));
    putFile(path, "old");
    QByteArray expected;
    {
        AtomicFileWriter writer(path);
        // The sizes straddle the buffer: 3 bytes, then enough to pass its end by 2, then a piece
        // larger than the whole buffer, then a single byte. Together they cover filling, spilling
        // over and a small remainder left for the commit.
        for (const qsizetype size : {qsizetype(3), AtomicFileWriter::kBufferBytes - 1, AtomicFileWriter::kBufferBytes + 5, qsizetype(1)}) {
            // The letter follows from the length so far, 'a' at 0 bytes and 'd' at 3, so that
            // pieces lost or swapped can be told apart.
            const QByteArray piece(size, char('a' + expected.size() % 26));
            ASSERT_TRUE(writer.append(piece));
            expected += piece;
        }
        EXPECT_EQ(contentsOf(path), QByteArray("old")) << "nothing replaces the file before the commit";
        // The two entries are the old file and the writer's temporary file, which lies in the same
        // folder as its target.
        EXPECT_EQ(entriesOf(QFileInfo(path).absolutePath()).size(), 2);
        ASSERT_TRUE(writer.commit());
    }
    EXPECT_EQ(contentsOf(path), expected);

    {
        AtomicFileWriter abandoned(path);
        // Twice the buffer size, so the data cannot all be waiting in one buffer when the writer
        // is destroyed.
        abandoned.append(QByteArray(AtomicFileWriter::kBufferBytes * 2, 'z'));
    }
    EXPECT_EQ(contentsOf(path), expected) << "a writer let go of without a commit changes nothing";
    EXPECT_EQ(entriesOf(QFileInfo(path).absolutePath()), QStringList{QStringLiteral("playoutLog.json")});
}

TEST_F(AtomicFileTest, LoadTellsNothingStoredFromReadFromUnreadable)
{
    // A date and time without a zone are local time in Qt, so the stamp in the moved file's name
    // is 20261214-101500 in any time zone.
    ManualClock localClock(QDateTime(QDate(2026, 12, 14), QTime(10, 15, 0)));
    Clock::setShared(&localClock);

    struct Case {
        const char* description;
        std::function<void(const QString&)> prepare;
        LoadOutcome outcome;
        std::optional<QJsonArray> value;
        bool movedAside;
    };
    const Case cases[] = {
        {"missing", [](const QString&) {}, LoadOutcome::NothingStored, QJsonArray(), false},
        {"empty", [](const QString& p) { putFile(p, ""); }, LoadOutcome::NothingStored, QJsonArray(), false},
        {"valid", [](const QString& p) { putFile(p, "[1,2]"); }, LoadOutcome::Read, QJsonArray{1, 2}, false},
        {"garbage", [](const QString& p) { putFile(p, "{\"half"); }, LoadOutcome::Unreadable, QJsonArray(), true},
        {"valid JSON of the wrong shape", [](const QString& p) { putFile(p, "{}"); }, LoadOutcome::Unreadable, QJsonArray(), true},
        {"a folder in its place", [](const QString& p) { QDir().mkpath(p); }, LoadOutcome::Unreadable, QJsonArray(), true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Each case gets a folder of its own, so a file moved aside in one cannot affect the name
        // chosen in the next.
        const QString path = store(QStringLiteral("case%1/playoutLog.json").arg(index++));
        QDir().mkpath(QFileInfo(path).absolutePath());
        c.prepare(path);
        // Taken before loading, because an unreadable file is no longer at this path afterwards.
        const QByteArray original = contentsOf(path);

        testing::internal::CaptureStdout();
        const LoadResult<QJsonArray> result = loadStoredFile(path, parseJsonArray);
        const std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.value, *c.value);
        // Holds for the unreadable cases too: once the old content has been moved away, a new
        // write can no longer destroy it.
        EXPECT_TRUE(result.mayWrite());
        if (c.movedAside) {
            const QString aside = path + QStringLiteral(".unreadable-20261214-101500");
            EXPECT_EQ(result.movedAsideTo, aside);
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_TRUE(QFileInfo::exists(aside));
            EXPECT_EQ(contentsOf(aside), original);
            // The operator gets exactly one line, and it names both the original path and the new
            // one.
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
            EXPECT_NE(printed.find(path.toStdString()), std::string::npos) << printed;
            EXPECT_NE(printed.find(aside.toStdString()), std::string::npos) << printed;
        } else {
            EXPECT_TRUE(result.movedAsideTo.isEmpty());
            EXPECT_EQ(printed, "");
        }
    }
    // Puts the fixture's clock back before localClock goes out of scope. The loop uses EXPECT and
    // not ASSERT, because an early return would skip this line.
    Clock::setShared(&clock);
}

TEST_F(AtomicFileTest, MovingAsideNeverOverwritesAnEarlierUnreadableCopy)
{
    const QString path = store(QStringLiteral("playHistory.json"));
    // Built from the fixture's clock in local time, to match the name the loader will choose first
    // and so force the collision.
    const QString stamp = clock.now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString firstAside = path + QStringLiteral(".unreadable-") + stamp;
    putFile(firstAside, "earlier");
    putFile(path, "not json");

    testing::internal::CaptureStdout();
    const LoadResult<QJsonArray> result = loadStoredFile(path, parseJsonArray);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(result.outcome, LoadOutcome::Unreadable);
    // With the plain stamp taken, the copy gets "-2" appended and the earlier one keeps its bytes.
    EXPECT_EQ(result.movedAsideTo, firstAside + QStringLiteral("-2"));
    EXPECT_EQ(contentsOf(firstAside), QByteArray("earlier"));
    EXPECT_EQ(contentsOf(result.movedAsideTo), QByteArray("not json"));

    // The store may now write its fresh file.
    ASSERT_TRUE(writeFileAtomically(path, "[]"));
    EXPECT_EQ(loadStoredFile(path, parseJsonArray).outcome, LoadOutcome::Read);
}

// Only what the atomic writer itself leaves behind goes at start: a copy the operator made beside
// a store, under any name, stays.
TEST_F(AtomicFileTest, StartUpCleanUpRemovesOnlyTheWritersOwnTemporaryFiles)
{
    const QString path = store(QStringLiteral("playoutLog.json"));
    putFile(path, "[]");
    // Each name misses the writer's pattern in one way: no marker, nothing after the marker, extra
    // text after the six characters, five characters instead of six, or another store's file name
    // in front.
    const QStringList kept = {"playoutLog.json", "playoutLog.json.backup", "playoutLog.json.XqefZa",
        "playoutLog.json.kestovane-write-", "playoutLog.json.kestovane-write-Ab12Cd.old",
        "playoutLog.json.kestovane-write-Ab12C", "playHistory.json.kestovane-write-Ab12Cd"};
    const QStringList removed = {"playoutLog.json.kestovane-write-Ab12Cd", "playoutLog.json.kestovane-write-zzzzzz"};
    for (const QString& name : kept + removed) {
        // The store itself already holds "[]" and must not be overwritten with the copies'
        // content.
        if (name != QLatin1String("playoutLog.json")) {
            putFile(store(name), "copy");
        }
    }

    removeStaleTemporaryFiles(path);

    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(entriesOf(QFileInfo(path).absolutePath()), expected);
}

TEST_F(AtomicFileTest, WriteKeepsTheRightsOfTheFileItReplaces)
{
    const QString path = store(QStringLiteral("metadata.json"));
    putFile(path, "{}");
    // Group read without any rights for others is a mix that a newly created file is unlikely to
    // have by chance, so finding it again points to copying.
    const QFileDevice::Permissions rights = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, rights));
    ASSERT_TRUE(writeFileAtomically(path, "{\"a\":1}"));
    // On Unix, Qt also reports the current user's rights as separate flags; they were not part of
    // the set above and are masked out before comparing.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), rights);
    EXPECT_EQ(contentsOf(path), QByteArray("{\"a\":1}"));
}

} // namespace
