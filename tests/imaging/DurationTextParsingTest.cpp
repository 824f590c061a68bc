/*
 * Checks that a text of two numbers around a colon becomes minutes times 60 plus seconds, and that
 * other texts give no value. One table holds the accepted and refused texts, and one loop compares
 * them.
 */
#include "imaging/DurationTextParsing.h"

#include <gtest/gtest.h>

using namespace kestovane;

TEST(DurationTextParsingTest, MinutesAndSecondsBecomeSeconds)
{
    // Each piece is read as a number with sign, fraction or exponent: "2.5:30" is 150 + 30 = 180
    // and "-1:30" is -60 + 30 = -30. Exactly two numbers must remain.
    const struct {
        std::optional<QString> text;
        std::optional<double> seconds;
    } cases[] = {
        {QString("3:25"), 205},
        {QString("0:07"), 7},
        {QString("2.5:30"), 180},
        {QString("1e1:0"), 600},
        {QString("+1:-5"), 55},
        {QString("-1:30"), -30},
        {QString("::3:25"), 205},
        {QString("3::25"), 205},
        {QString("x:3:25"), 205}, // a piece that is no number is dropped before counting
        {QString("1:02:03"), std::nullopt},
        {QString("45"), std::nullopt},
        {QString(""), std::nullopt},
        {std::nullopt, std::nullopt},
        {QString(" 3:25"), std::nullopt},
        {QString("3:25 "), std::nullopt},
        {QString("inf:30"), std::nullopt},
        {QString("nan:30"), std::nullopt},
        {QString("0x1:30"), std::nullopt},
        {QString("1e400:30"), std::nullopt},
        {QString(70, QLatin1Char('0')) + QString("2:30"), 150}, // a long piece reads as well as a short one
        {QString("3:2") + QChar(0x0665), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDurationText(c.text), c.seconds) << c.text.value_or("(none)").toStdString();
    }
}
