/*
 * Checks how a row is turned into a line of text and written to the file chosen in the settings,
 * as plain text or as RTF. The tests put the switch, the path and the bookmark into the shared
 * UserDefaults, run an export and read the file back from the test's home. RTF output goes through
 * a small reader that recovers the text, so the comparison does not depend on the exact markup.
 * Where a write fails or has no target, standard output is captured as well, since failures are
 * reported there.
 */
#include "PlayoutTestItems.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/NowPlayingExport.h"
#include "playout/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Reads the text of an RTF document back: groups, escaped symbols, \uN with its fallback
// characters, \line, \tab and \par; destination groups (font table and the like) are skipped.
// Fails the test on a malformed document.
QString readRtfText(const QByteArray& rtf)
{
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.constData();
    for (char byte : rtf) {
        EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << "RTF must be 7-bit";
    }
    QString text;
    int depth = 0;
    int skipDepth = 0; // depth of the destination group being skipped, 0 when none
    int fallbackToSkip = 0;
    int fallbackLength = 1;
    for (qsizetype i = 0; i < rtf.size();) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            ++i;
            continue;
        }
        if (c == '}') {
            // Compared before depth drops, so skipping ends only at the brace that closes the
            // skipped group itself: a font table at depth 2 stays skipped while its entries at
            // depth 3 close.
            if (depth == skipDepth) {
                skipDepth = 0;
            }
            --depth;
            ++i;
            EXPECT_GE(depth, 0);
            continue;
        }
        // Raw line ends only wrap the RTF source; breaks in the text come as \line or \par.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        const bool skipping = skipDepth != 0;
        if (c != '\\') {
            if (fallbackToSkip > 0) {
                --fallbackToSkip;
            } else if (!skipping) {
                text += QChar(c);
            }
            ++i;
            continue;
        }
        const char next = i + 1 < rtf.size() ? rtf[i + 1] : '\0';
        // An escaped symbol such as \{ stands for the character itself; while a fallback is owed,
        // the pair counts as one character of it.
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            if (!skipping && fallbackToSkip == 0) {
                text += QChar(next);
            }
            fallbackToSkip = std::max(0, fallbackToSkip - 1);
            i += 2;
            continue;
        }
        qsizetype end = i + 1;
        while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) {
            ++end;
        }
        const QByteArray word = rtf.mid(i + 1, end - i - 1);
        qsizetype numberEnd = end;
        if (numberEnd < rtf.size() && rtf[numberEnd] == '-') {
            ++numberEnd;
        }
        while (numberEnd < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[numberEnd]))) {
            ++numberEnd;
        }
        const int parameter = rtf.mid(end, numberEnd - end).toInt();
        // One space after a control word only ends the word and is not text; a second space would
        // be.
        i = numberEnd < rtf.size() && rtf[numberEnd] == ' ' ? numberEnd + 1 : numberEnd;
        // A control word cancels any fallback still owed, so text after it is kept.
        fallbackToSkip = 0;
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info") {
            skipDepth = depth;
        } else if (skipping) {
            // Tested before the words below, so that none of them adds text or changes the
            // fallback length from inside a skipped group.
            continue;
        } else if (word == "uc") {
            fallbackLength = parameter;
        } else if (word == "u") {
            // RTF gives each UTF-16 unit as a signed 16-bit number: 0xD83C is 55356, written as
            // -10180, and the casts turn it back into 0xD83C. A character beyond 16 bits comes as
            // two such words, whose halves join up in the string.
            text += QChar(char16_t(static_cast<qint16>(parameter)));
            fallbackToSkip = fallbackLength;
        } else if (word == "line" || word == "par") {
            text += u'\n';
        } else if (word == "tab") {
            text += u'\t';
        }
    }
    EXPECT_EQ(depth, 0) << "unbalanced braces";
    return text;
}

class NowPlayingExportTest : public KestovaneTest {
protected:
    UserDefaults& defaults = UserDefaults::standard();

    // Leaves any bookmark in place, so a test that has set one gets this path as the second
    // choice.
    void exportTo(const QString& path)
    {
        defaults.setBool(NowPlayingExport::enabledKey, true);
        defaults.setString(NowPlayingExport::filePathDisplayKey, path);
    }
};

} // namespace

// White space is ignored only when deciding whether the artist is blank: spaces or a line break
// alone become Unknown, while a real artist and the title keep their own spaces.
TEST_F(NowPlayingExportTest, TheTextIsTitleDashArtistWithUnknownForABlankArtist)
{
    const struct {
        QString title;
        std::optional<QString> artist;
        QString text;
    } cases[] = {
        {"Yesterday", std::nullopt, "Yesterday - Unknown"},
        {"Yesterday", "", "Yesterday - Unknown"},
        {"Yesterday", "   ", "Yesterday - Unknown"},
        {"Yesterday", "\n", "Yesterday - Unknown"},
        {"Yesterday", "The Beatles ", "Yesterday - The Beatles "},
        {" Yesterday ", "The Beatles", " Yesterday  - The Beatles"},
    };
    for (const auto& c : cases) {
        PlayoutItem item = songRow(c.title);
        item.artist = c.artist;
        EXPECT_EQ(NowPlayingExport::nowPlayingText(item), c.text);
    }
}

TEST_F(NowPlayingExportTest, SongsAreWrittenOnlyWhileTheExportIsOnAndImagingLeavesTheFile)
{
    const QString path = home.file("station/nowplaying.txt");
    defaults.setString(NowPlayingExport::filePathDisplayKey, path);

    PlayoutItem song = songRow("Halo", "Beyonc\u00e9");
    song.publishMetadata = false; // the file is written all the same
    // The path is already set, so only the switch can keep this file from being written.
    NowPlayingExport::exportNowPlaying(song);
    EXPECT_FALSE(QFileInfo::exists(path));

    defaults.setBool(NowPlayingExport::enabledKey, true);
    NowPlayingExport::exportNowPlaying(song);
    EXPECT_EQ(contentsOf(path), QStringLiteral("Halo - Beyonc\u00e9").toUtf8()); // folder made, no BOM, no newline

    NowPlayingExport::exportNowPlaying(imagingRow("Sweeper"));
    EXPECT_EQ(contentsOf(path), QStringLiteral("Halo - Beyonc\u00e9").toUtf8());
}

TEST_F(NowPlayingExportTest, AnRtfFileNameGetsAnRtfDocumentAnyOtherPlainText)
{
    // Braces and the backslash are RTF syntax, é and ü lie outside 7-bit ASCII, and the musical
    // note needs a surrogate pair.
    const QString title = QStringLiteral("{Caf\u00e9} \\ \u00fcber \U0001F3B5");
    const QString artist = QStringLiteral("Sigur R\u00f3s\tLive");
    const QString expected = title + " - " + artist;
    PlayoutItem song = songRow(title, artist);

    // The last suffix decides, in capitals or not, so now.rtf.txt is plain text.
    const struct {
        const char* file;
        bool rtf;
    } cases[] = {
        {"now.RTF", true},
        {"now.rtf", true},
        {"now.txt", false},
        {"now", false},
        {"now.rtf.txt", false},
    };
    for (const auto& c : cases) {
        const QString path = home.file(c.file);
        exportTo(path);
        NowPlayingExport::exportNowPlaying(song);
        const QByteArray bytes = contentsOf(path);
        if (c.rtf) {
            EXPECT_EQ(readRtfText(bytes), expected) << c.file;
        } else {
            EXPECT_EQ(bytes, expected.toUtf8()) << c.file;
        }
    }
}

TEST_F(NowPlayingExportTest, RtfKeepsLineBreaksAndDropsOtherControlCharacters)
{
    EXPECT_EQ(readRtfText(RtfWriter::plainTextDocument(QStringLiteral("a\r\nb\nc\u0007d"))), "a\nb\ncd");
    EXPECT_EQ(readRtfText(RtfWriter::plainTextDocument(QString())), QString());
    // A lone surrogate cannot be written; it stands in as the replacement character.
    const QString lone = QString(QChar(char16_t(0xD83C))) + "x";
    EXPECT_EQ(readRtfText(RtfWriter::plainTextDocument(lone)), QStringLiteral("\ufffdx"));
}

TEST_F(NowPlayingExportTest, TheBookmarkedFileComesFirstAndThePathIsTheFallback)
{
    const QString bookmarked = home.file("bookmarked/now.txt");
    // The file does not exist yet; a bookmark can be made for it all the same.
    defaults.setData(NowPlayingExport::fileBookmarkKey, Bookmarks::create(QUrl::fromLocalFile(bookmarked)).value());

    // The same file by bookmark and by path is one target.
    exportTo(home.file("bookmarked/./now.txt"));
    EXPECT_EQ(NowPlayingExport::nowPlayingExportTargets().size(), 1);

    const QString fallback = home.file("fallback/now.txt");
    exportTo(fallback);
    ASSERT_EQ(NowPlayingExport::nowPlayingExportTargets().size(), 2);
    EXPECT_EQ(NowPlayingExport::nowPlayingExportTargets().first().url, QUrl::fromLocalFile(bookmarked));

    // Writing ends with the first target that works, so the fallback file is not even created.
    NowPlayingExport::writeNowPlayingText("first");
    EXPECT_EQ(contentsOf(bookmarked), "first");
    EXPECT_FALSE(QFileInfo::exists(fallback));

    // The bookmarked file cannot be written: its folder is a file now.
    QDir(home.file("bookmarked")).removeRecursively();
    QFile blocker(home.file("bookmarked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    testing::internal::CaptureStdout();
    NowPlayingExport::writeNowPlayingText("second");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(contentsOf(fallback), "second");
    // Searching backwards from position 0 tests how the output starts. The single newline shows
    // that one failure was printed and that the successful fallback added nothing.
    EXPECT_EQ(output.rfind("Failed to write now playing file: ", 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

TEST_F(NowPlayingExportTest, WithoutAUsableTargetNothingIsWrittenOrPrinted)
{
    const struct {
        const char* name;
        std::optional<QByteArray> bookmark;
        std::optional<QString> path;
    } cases[] = {
        {"nothing chosen", std::nullopt, std::nullopt},
        {"the settings' placeholder", std::nullopt, QStringLiteral("No file selected")},
        {"an empty path", QByteArray(), QString()},
        {"a relative path", std::nullopt, QStringLiteral("now.txt")},
        {"a damaged bookmark", QByteArray("not a bookmark"), std::nullopt},
    };
    for (const auto& c : cases) {
        defaults.setBool(NowPlayingExport::enabledKey, true);
        // Settings outlive a pass of the loop; without this, a case with no bookmark or path would
        // inherit the previous one's.
        defaults.removeObject(NowPlayingExport::fileBookmarkKey);
        defaults.removeObject(NowPlayingExport::filePathDisplayKey);
        if (c.bookmark) {
            defaults.setData(NowPlayingExport::fileBookmarkKey, *c.bookmark);
        }
        if (c.path) {
            defaults.setString(NowPlayingExport::filePathDisplayKey, *c.path);
        }
        testing::internal::CaptureStdout();
        NowPlayingExport::exportNowPlaying(songRow("Yesterday"));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_TRUE(NowPlayingExport::nowPlayingExportTargets().isEmpty()) << c.name;
    }

    // A damaged bookmark does not hide a usable path.
    defaults.setData(NowPlayingExport::fileBookmarkKey, QByteArray("not a bookmark"));
    exportTo(home.file("now.txt"));
    NowPlayingExport::exportNowPlaying(songRow("Yesterday"));
    EXPECT_EQ(contentsOf(home.file("now.txt")), "Yesterday - Unknown");
}
