/*
 * Checks which URLs count as a regular file on the local disk, asked one at a time and as a list.
 * The list test builds a small folder tree in the test's home and compares each answer with the
 * single question at the same index, so the first test pins down the reference for the second. A
 * fixed number of hits keeps the two forms from agreeing on wrong answers.
 */
#include "TestHome.h"

#include "playout/RegularFileExists.h"

#include <QDir>
#include <QFile>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class RegularFileExistsTest : public KestovaneTest {};

} // namespace

TEST_F(RegularFileExistsTest, TrueOnlyForAFileThatIsThere)
{
    const QString file = home.file(QStringLiteral("song.wav"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("RIFF");
    out.close();
    // A folder with a song's name: neither an existing path nor the suffix is enough for a yes.
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("folder.wav"))));

    const struct {
        QUrl url;
        bool exists;
    } cases[] = {
        {QUrl::fromLocalFile(file), true},
        {QUrl::fromLocalFile(home.file(QStringLiteral("folder.wav"))), false},
        {QUrl::fromLocalFile(home.file(QStringLiteral("gone.wav"))), false},
        {QUrl(QStringLiteral("https://example.org/song.wav")), false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(regularFileExists(row.url), row.exists) << row.url.toString().toStdString();
    }
}

TEST_F(RegularFileExistsTest, ALongListGetsTheSameAnswersAsEachFileAskedAlone)
{
    // Rows of a log come in play order, not folder by folder.
    QList<QUrl> urls;
    // With i % 3, songs 0 and 3 share Artist 0 but stand apart in the list, each followed by an
    // absent neighbour from its own folder.
    for (int i = 0; i < 6; ++i) {
        const QString folder = home.file(QStringLiteral("Artist %1").arg(i % 3));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString song = QDir(folder).filePath(QStringLiteral("%1.mp3").arg(i));
        QFile out(song);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.close();
        urls.append(QUrl::fromLocalFile(song));
        urls.append(QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("gone %1.mp3").arg(i))));
    }
    // Again a folder that looks like a song, this time next to real songs.
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("Artist 1/Album.mp3"))));
    ASSERT_TRUE(QFile::link(home.file(QStringLiteral("Artist 0/0.mp3")), home.file(QStringLiteral("Artist 2/linked.mp3"))));
    urls += {
        QUrl::fromLocalFile(home.file(QStringLiteral("Artist 1/Album.mp3"))),
        QUrl::fromLocalFile(home.file(QStringLiteral("Artist 2/linked.mp3"))),
        QUrl::fromLocalFile(home.file(QStringLiteral("Unplugged/1.mp3"))),
        QUrl::fromLocalFile(home.file(QStringLiteral("Unplugged/2.mp3"))),
        QUrl::fromLocalFile(home.file(QStringLiteral("Artist 1/../Artist 0/0.mp3"))),
        QUrl::fromLocalFile(home.file(QStringLiteral("Artist 0/"))),
        QUrl::fromLocalFile(QStringLiteral("/")),
        QUrl(QStringLiteral("file:0.mp3")),
        QUrl(QStringLiteral("https://example.org/song.wav")),
        QUrl(),
    };

    const std::vector<bool> together = regularFilesExist(urls);
    // One answer per URL, also for those that are no local file; the loop below indexes both lists
    // alike.
    ASSERT_EQ(together.size(), std::size_t(urls.size()));
    int found = 0;
    for (qsizetype i = 0; i < urls.size(); ++i) {
        EXPECT_EQ(together[std::size_t(i)], regularFileExists(urls.at(i))) << urls.at(i).toString().toStdString();
        found += together[std::size_t(i)] ? 1 : 0;
    }
    EXPECT_EQ(found, 8) << "six songs, the link and the song reached through ..";
}
