// Symbols drawn in the colour the view asks for, from the bundled pictures when no icon theme has
// them.

#include "platform/views/SymbolIcons.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

using namespace kestovane;

namespace {

// The opaque pixels of the picture, and whether each of them has the colour asked for.
struct Coverage {
    // Pixels with alpha 255; the partly transparent edge pixels are left out of both counts.
    int opaque = 0;
    // Counted among the opaque pixels, so it cannot exceed `opaque`.
    int offColour = 0;
};

// Walks the picture in device pixels, so a picture made at ratio 2 has four times the pixels of
// the same one at ratio 1, and the thresholds in the tests depend on the ratio used.
Coverage coverageOf(const QPixmap& pixmap, const QColor& color)
{
    Coverage coverage;
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++coverage.opaque;
                // The comparison adds 0 or 1. QColor::rgb() reports an opaque alpha on both sides,
                // so a difference can come from red, green or blue alone.
                coverage.offColour += pixel.rgb() != color.rgb();
            }
        }
    }
    return coverage;
}

TEST(SymbolIconsTest, EverySymbolOfTheLogIsBundledAndDrawnInTheTintAskedFor)
{
    const char* symbols[] = {"waveform", "music.note", "slider.horizontal.3", "flag", "flag.fill",
        "arrow.down.circle", "arrow.down.circle.fill", "speaker.wave.2.fill", "arrow.turn.down.right",
        "rectangle.stack.badge.play", "arrow.down", "play.fill", "stop.fill", "forward.fill", "trash",
        "antenna.radiowaves.left.and.right.circle", "antenna.radiowaves.left.and.right.circle.fill",
        "rectangle.stack.badge.person.crop", "mic.badge.plus", "arrow.up.right.circle.fill",
        "arrow.down.right.circle.fill", "checkmark.circle.fill", "list.bullet.rectangle"};
    const QColor orange(255, 159, 10);
    for (const char* name : symbols) {
        SCOPED_TRACE(name);
        const QString symbol = QString::fromLatin1(name);
        EXPECT_TRUE(SymbolIcons::hasBundledSymbol(symbol));
        // The size is in logical pixels: 24 x 24 at ratio 2.0 makes the 48 x 48 picture checked
        // below.
        const QPixmap picture = SymbolIcons::pixmap(symbol, QSize(24, 24), orange, 2.0);
        // A null picture ends the whole test here, so the symbols after it in the list go
        // unchecked in that run.
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(48, 48));
        const Coverage coverage = coverageOf(picture, orange);
        // An empty picture would pass the colour check below with no opaque pixels at all. More
        // than 48 of the 48 x 48 = 2304 pixels, about 2 %, must therefore be solid, which even a
        // thin outline has to reach.
        EXPECT_GT(coverage.opaque, 48) << "the shape is drawn";
        EXPECT_EQ(coverage.offColour, 0) << "every opaque pixel takes the tint";
    }
}

// The paired names differ by the ".fill" suffix alone, so a lookup that dropped it would give both
// the same count and fail the comparison.
TEST(SymbolIconsTest, FilledAndOutlinedPairsStayApartAndUnknownSymbolsDrawNothing)
{
    const QColor white(Qt::white);
    const int outlined = coverageOf(SymbolIcons::pixmap(QStringLiteral("arrow.down.circle"), QSize(24, 24), white), white).opaque;
    const int filled = coverageOf(SymbolIcons::pixmap(QStringLiteral("arrow.down.circle.fill"), QSize(24, 24), white), white).opaque;
    // Multiplying before the integer division keeps the factor at 1.5: with 101 outlined pixels
    // the bound is 303 / 2 = 151, so the filled one needs 152.
    EXPECT_GT(filled, outlined * 3 / 2);
    EXPECT_TRUE(SymbolIcons::pixmap(QStringLiteral("no.such.symbol"), QSize(24, 24), white).isNull());
    EXPECT_EQ(SymbolIcons::freedesktopName(QStringLiteral("play.fill")), QStringLiteral("media-playback-start-symbolic"));
    EXPECT_EQ(SymbolIcons::freedesktopName(QStringLiteral("flag.fill")), std::nullopt)
        << "no theme icon keeps the filled and outlined flags apart";
}

TEST(SymbolIconsTest, AnIconDrawsTheSymbolsPictureAtTheSizeAndRatioAskedFor)
{
    const QColor orange(255, 159, 10);
    const QString symbol = QStringLiteral("play.fill");
    const QIcon icon = SymbolIcons::icon(symbol, orange, QSize(16, 16));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.actualSize(QSize(32, 32)), QSize(16, 16)) << "never larger than it was made";
    EXPECT_EQ(icon.actualSize(QSize(8, 8)), QSize(8, 8)) << "scaled down to a smaller request";

    const QPixmap plain = icon.pixmap(QSize(16, 16), 1.0);
    EXPECT_EQ(plain.toImage(), SymbolIcons::pixmap(symbol, QSize(16, 16), orange, 1.0).toImage());
    // The 16 x 16 request at ratio 2.0 has to yield 32 x 32 device pixels. Comparing them with a
    // direct drawing at that ratio catches an icon that merely enlarges its 16-pixel picture.
    const QPixmap sharp = icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(sharp.toImage(), SymbolIcons::pixmap(symbol, QSize(16, 16), orange, 2.0).toImage());
    EXPECT_EQ(icon.pixmap(QSize(8, 8), 1.0).size(), QSize(8, 8));

    const QPixmap disabled = icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled);
    EXPECT_EQ(disabled.size(), QSize(16, 16));
    EXPECT_NE(disabled.toImage(), plain.toImage()) << "the style greys the disabled look";

    // An unknown symbol has to give a null icon, so callers can test for it, and asking that icon
    // for a picture gives a null pixmap too.
    EXPECT_TRUE(SymbolIcons::icon(QStringLiteral("no.such.symbol"), orange).isNull());
    EXPECT_TRUE(SymbolIcons::icon(QStringLiteral("no.such.symbol"), orange).pixmap(QSize(16, 16)).isNull());
}

} // namespace

// Every symbol name written in the sources (a dotted lower-case name in quotes, such as
// "pause.fill") has its bundled picture, so no button or label shows an empty space where its
// symbol should be. File names, host names and version numbers are not symbols.
TEST(SymbolIconsTest, EverySymbolNamedInTheSourcesIsBundled)
{
    // Needs a leading lower-case letter and at least one dot, and captures the name without its
    // quotes: "slider.horizontal.3" matches, while "1.2.3" fails on its first character and a path
    // fails on its slash.
    static const QRegularExpression quotedName(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)+)\""));
    // Compared with the part after the last dot, so "data.json" is passed over. A symbol whose
    // last part is one of these would be passed over as well.
    static const QStringList notSymbols{"json", "com", "org", "net", "txt", "rtf", "wav", "mp3", "m4a", "caf", "png", "svg"};
    QStringList missing;
    int names = 0;
    QDirIterator files(QStringLiteral(KESTOVANE_SOURCE_DIR), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : quotedName.globalMatch(text)) {
            const QString name = match.captured(1);
            if (notSymbols.contains(name.section(QLatin1Char('.'), -1))) {
                continue;
            }
            // Counts occurrences, not distinct names. The total shows that the scan found
            // something, since a wrong source directory would otherwise leave `missing` empty and
            // pass.
            ++names;
            if (!SymbolIcons::hasBundledSymbol(name) && !missing.contains(name)) {
                missing << name + QStringLiteral(" (") + QFileInfo(file.fileName()).fileName() + QLatin1Char(')');
            }
        }
    }
    EXPECT_GT(names, 100) << "the sources were read";
    // Joined into one string so that a failure prints the missing names together with the files
    // they stand in.
    EXPECT_EQ(missing.join(QStringLiteral(", ")).toStdString(), "");
}
