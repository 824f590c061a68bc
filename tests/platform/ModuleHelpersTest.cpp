/*
 * Checks the small helpers for colours, sandbox detection and stored bookmarks. The colour tests
 * read hex text into a QColor, write it back and join both directions in a round trip over the
 * byte values. The tests that touch files use a fixture with its own home folder, so they create
 * and delete paths there.
 */
#include "TestHome.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/ModuleHelpers.h"

#include <QDir>
#include <QFile>

#include <optional>

using namespace kestovane;

namespace {

struct Rgba {
    int red, green, blue, alpha;
};

// Keeps "no colour" apart from a fully transparent black, which has four zero components.
std::optional<Rgba> components(const std::optional<QColor>& color)
{
    if (!color) {
        return std::nullopt;
    }
    return Rgba{color->red(), color->green(), color->blue(), color->alpha()};
}

} // namespace

TEST(ModuleHelpersTest, ColorFromHexReadsSixOrEightDigitsAfterTrimmingTheEnds)
{
    struct Case {
        const char* label;
        QString text;
        std::optional<Rgba> expected;
    };
    const Rgba accent{10, 132, 255, 255};
    // Characters that are neither letters nor digits are dropped from both ends, which is why
    // quotes, a second # and a plus sign do no harm. What remains must be six or eight hex digits:
    // "0x0A84FF" has eight characters, but x is no hex digit, and the é of "0A84FFé" is a letter
    // and therefore stays. The last two of eight digits are the opacity, so 80 gives an alpha of
    // 128.
    const Case cases[] = {
        {"with #", QStringLiteral("#0A84FF"), accent},
        {"without #", QStringLiteral("0A84FF"), accent},
        {"lower case, spaced", QStringLiteral(" 0a84ff "), accent},
        {"line break after", QStringLiteral("#0A84FF\n"), accent},
        {"quoted", QStringLiteral("\"#0A84FF\""), accent},
        {"two #", QStringLiteral("##0A84FF"), accent},
        {"with opacity", QStringLiteral("#0A84FF80"), Rgba{10, 132, 255, 128}},
        {"transparent", QStringLiteral("00000000"), Rgba{0, 0, 0, 0}},
        {"empty", QString(), std::nullopt},
        {"only punctuation", QStringLiteral("#  #"), std::nullopt},
        {"three digits", QStringLiteral("#FFF"), std::nullopt},
        {"seven digits", QStringLiteral("#0A84FF8"), std::nullopt},
        {"nine digits", QStringLiteral("#0A84FF800"), std::nullopt},
        {"space inside", QStringLiteral("#0A8 4FF"), std::nullopt},
        {"# inside", QStringLiteral("0A8#4FF"), std::nullopt},
        {"not hex", QStringLiteral("#GHIJKL"), std::nullopt},
        {"0x prefix", QStringLiteral("0x0A84FF"), std::nullopt},
        {"sign", QStringLiteral("+0A84FF"), Rgba{10, 132, 255, 255}},
        {"letters of another script end it", QStringLiteral("0A84FFé"), std::nullopt},
        {"full-width digits", QStringLiteral("０A84FF"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = components(colorFromHex(c.text));
        // Stops on a mismatch, so that c.expected is known to hold a value wherever result does.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.label;
        if (result) {
            EXPECT_EQ(result->red, c.expected->red) << c.label;
            EXPECT_EQ(result->green, c.expected->green) << c.label;
            EXPECT_EQ(result->blue, c.expected->blue) << c.label;
            EXPECT_EQ(result->alpha, c.expected->alpha) << c.label;
        }
    }
}

TEST(ModuleHelpersTest, HexStringWritesSixUpperCaseDigitsWithoutOpacity)
{
    struct Case {
        const char* label;
        QColor color;
        std::optional<QString> expected;
    };
    // In the rounding row 0.5 * 255 is 127.5 and becomes 128 or 80, 0.25 * 255 is 63.75 and
    // becomes 64 or 40, and 0.49 of a step becomes 0. Opacity is dropped, and HSV and CMYK colours
    // are written as their RGB equivalent.
    const Case cases[] = {
        {"read from lower case", *colorFromHex(QStringLiteral("0a84ff")), QStringLiteral("#0A84FF")},
        {"read with opacity", *colorFromHex(QStringLiteral("#0A84FF80")), QStringLiteral("#0A84FF")},
        {"black", QColor(Qt::black), QStringLiteral("#000000")},
        {"white", QColor(Qt::white), QStringLiteral("#FFFFFF")},
        {"components round to the nearest byte", QColor::fromRgbF(0.5f, 0.25f, 1.0f / 255.0f * 0.49f), QStringLiteral("#804000")},
        {"HSV colour", QColor::fromHsv(0, 255, 255), QStringLiteral("#FF0000")},
        {"CMYK colour", QColor::fromCmyk(0, 0, 255, 0), QStringLiteral("#FFFF00")},
        {"extended range is clamped", QColor::fromRgbF(1.5f, -0.25f, 0.0f), QStringLiteral("#FF0000")},
        {"invalid colour", QColor(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hexString(c.color), c.expected) << c.label;
    }
}

TEST(ModuleHelpersTest, HexRoundTripKeepsEveryByte)
{
    for (int value = 0; value < 256; ++value) {
        // A value of 1 gives #01FE07. Since 7 is odd, value * 7 modulo 256 hits each byte once, so
        // all three channels run through all 256 values in different orders.
        const QString text = QString::asprintf("#%02X%02X%02X", value, 255 - value, (value * 7) % 256);
        EXPECT_EQ(hexString(*colorFromHex(text)), text);
    }
}

class ModuleHelpersHomeTest : public test::KestovaneTest {};

TEST_F(ModuleHelpersHomeTest, SandboxedOnlyWhenTheSandboxMarkerFileExists)
{
    const QString marker = home.file(QStringLiteral(".flatpak-info"));
    EXPECT_FALSE(isAppSandboxed(marker));
    // An empty file is enough; its existence decides, not its content.
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(isAppSandboxed(marker));
}

TEST_F(ModuleHelpersHomeTest, StoredBookmarkResolvesToItsPathEvenAfterTheFolderIsGone)
{
    const QString folder = home.file(QStringLiteral("Music"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto bookmark = Bookmarks::create(QUrl::fromLocalFile(folder));
    ASSERT_TRUE(bookmark);
    // The bookmark is made while the folder exists and resolved after it is gone, so the path must
    // come from the bookmark itself.
    ASSERT_TRUE(QDir(folder).removeRecursively());

    EXPECT_EQ(resolveSecurityScopedBookmark(*bookmark), QUrl::fromLocalFile(folder));
    // QByteArrayLiteral keeps the bytes after the NUL, so the zero byte really reaches the
    // function, which refuses it.
    EXPECT_EQ(resolveSecurityScopedBookmark(QByteArrayLiteral("book\x00mark")), std::nullopt);
}
