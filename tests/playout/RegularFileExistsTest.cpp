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
