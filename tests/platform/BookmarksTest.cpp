/*
 * Covers turning a local file URL into bookmark bytes and back. Creating cleans the path and
 * refuses URLs that are not local and absolute; resolving returns the stored path without asking
 * whether anything is there. The rejected inputs show the format's rules: a versioned header line,
 * then a clean absolute path in valid UTF-8 with no NUL. The access calls are covered too, and
 * succeed without any preparation.
 */
#include "TestHome.h"

#include "platform/foundation/Bookmarks.h"

#include <QDir>
#include <QFile>

using namespace kestovane;

namespace {

class BookmarksTest : public test::KestovaneTest {};

} // namespace

TEST_F(BookmarksTest, ResolvingGivesBackTheStoredPathWhetherOrNotItStillExists)
{
    // The names hold a space, a non-ASCII letter and a '#'. The last would start a fragment if the
    // path were ever parsed as URL text, cutting "Song #1.mp3" short.
    const QString folder = home.file(QStringLiteral("Music Folder ä"));
    const QString file = home.file(QStringLiteral("Music Folder ä/Song #1.mp3"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile song(file);
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();

    struct Case {
        const char* label;
        QUrl url;
        QString expectedPath;
    };
    const Case cases[] = {
        {"existing folder", QUrl::fromLocalFile(folder), folder},
        {"existing file", QUrl::fromLocalFile(file), file},
        {"trailing slash", QUrl::fromLocalFile(folder + QLatin1Char('/')), folder},
        {"dot segments", QUrl::fromLocalFile(folder + QStringLiteral("/./sub/..")), folder},
        {"never existed", QUrl::fromLocalFile(QStringLiteral("/nowhere/at/all")), QStringLiteral("/nowhere/at/all")},
        {"root", QUrl::fromLocalFile(QStringLiteral("/")), QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        const auto bookmark = Bookmarks::create(c.url);
        ASSERT_TRUE(bookmark) << c.label;
        // Comparing with a URL made from the expected path shows the cleaning: "/./sub/.." and a
        // trailing slash both come back as the plain folder, while the root keeps its slash.
        EXPECT_EQ(Bookmarks::resolve(*bookmark), QUrl::fromLocalFile(c.expectedPath)) << c.label;
    }

    // The bookmark is made while the folder exists and resolved after it is gone, so a lookup on
    // disk during resolving would show here.
    const QByteArray stored = *Bookmarks::create(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const auto resolved = Bookmarks::resolve(stored);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->toLocalFile(), folder);
}

TEST_F(BookmarksTest, OnlyLocalAbsolutePathsMakeABookmark)
{
    // The last two count as file URLs, yet one has a relative path and the other none, so checking
    // the scheme alone would not be enough.
    const QUrl cases[] = {
        QUrl(),
        QUrl(QStringLiteral("https://example.org/music")),
        QUrl::fromLocalFile(QStringLiteral("relative/music")),
        QUrl(QStringLiteral("file:")),
    };
    for (const QUrl& url : cases) {
        EXPECT_EQ(Bookmarks::create(url), std::nullopt) << url.toString().toStdString();
    }
}

TEST_F(BookmarksTest, DataThatIsNoBookmarkOfOursResolvesToNothing)
{
    // Rows that start with this valid header fail because of what follows it, so they test the
    // path rules and not the header check.
    const QByteArray header = QByteArrayLiteral("KestovaneBookmark/1\n");
    struct Case {
        const char* label;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"random bytes", QByteArrayLiteral("\x62\x6f\x6f\x6b\x00\xff\x01")},
        {"a bare path", QByteArrayLiteral("/home/user/Music")},
        {"header only", header},
        {"truncated header", QByteArrayLiteral("KestovaneBookmark/")},
        {"unknown version", QByteArrayLiteral("KestovaneBookmark/2\n/home/user/Music")},
        {"relative path", header + "home/user/Music"},
        {"not cleaned", header + "/home/user/../Music/"},
        {"invalid UTF-8", header + QByteArrayLiteral("/home/\xc3\x28")},
        {"NUL inside", header + QByteArrayLiteral("/home/\x00/x")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bookmarks::resolve(c.data), std::nullopt) << c.label;
    }
}

TEST_F(BookmarksTest, AccessNeedsNothingOnThisPlatformAndReportsSuccess)
{
    // This folder is never created; access is reported as granted all the same, and below even for
    // an empty URL.
    const QUrl url = QUrl::fromLocalFile(home.file(QStringLiteral("Music")));
    EXPECT_TRUE(Bookmarks::startAccessingSecurityScopedResource(url));
    Bookmarks::stopAccessingSecurityScopedResource(url);
    EXPECT_TRUE(Bookmarks::startAccessingSecurityScopedResource(QUrl()));
}
