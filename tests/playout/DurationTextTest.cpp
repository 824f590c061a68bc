/*
 * Pins down how seconds become "minutes:seconds" text and how such text is read back. One
 * formatter rounds to the nearest second, the other cuts the fraction off, and neither has an hour
 * field. The reader is looser about colons than about numbers, and the last test ties it to the
 * rounding formatter.
 */
#include "TestHome.h"

#include "playout/DurationText.h"

#include <cmath>
#include <limits>
#include <optional>

using namespace kestovane;

TEST(DurationTextTest, FormatsRoundedNonNegativeMinutesAndTwoDigitSeconds)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* expected;
    };
    // Halves round up, so 59.5 carries over into "1:00". The value just under 0.5 catches rounding
    // done by adding 0.5 and truncating, which would give 1. Negative and non-finite values give
    // "0:00", as do those beyond the 64-bit integer range: 9.2233720368547748e18 still fits,
    // 9.3e18 doesn't.
    const Case cases[] = {
        {0, "0:00"},
        {0.4, "0:00"},
        {0.5, "0:01"},
        {0.49999999999999994, "0:00"},
        {2.5, "0:03"},
        {9, "0:09"},
        {59.4, "0:59"},
        {59.5, "1:00"},
        {61, "1:01"},
        {599.6, "10:00"},
        {3600, "60:00"},
        {3725.2, "62:05"},
        {-0.4, "0:00"},
        {-0.5, "0:00"},
        {-3, "0:00"},
        {1e12, "16666666666:40"},
        {9.2233720368547748e18, "153722867280912913:04"},
        {9.3e18, "0:00"},
        {1e300, "0:00"},
        {-1e300, "0:00"},
        {infinity, "0:00"},
        {-infinity, "0:00"},
        {std::nan(""), "0:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatMinutesSeconds(c.seconds).toStdString(), c.expected) << c.seconds;
    }
}

// Where formatMinutesSeconds rounds, the playback time drops the fraction.
TEST(DurationTextTest, PlaybackTimesDropTheFractionAndHaveNoHourField)
{
    const std::pair<double, const char*> cases[] = {{7.9, "0:07"}, {750, "12:30"}, {4503, "75:03"}, {-3, "0:00"}, {59.99, "0:59"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(formatPlaybackTime(seconds).toStdString(), text) << seconds;
    }
}

TEST(DurationTextTest, ReadsExactlyTwoStrictDecimalPieces)
{
    struct Case {
        QString text;
        std::optional<double> expected;
    };
    // Pieces that are empty or not a number are dropped, and exactly two must remain: "1:xx:30"
    // leaves 1 and 30, so 90, while " 3:45" leaves only 45 and is refused. A sign belongs to its
    // own piece, so "-1:30" is -60 + 30 = -30. In "1e307:1e308" both pieces are finite but the sum
    // overflows.
    const Case cases[] = {
        {QStringLiteral("3:45"), 225},
        {QStringLiteral("03:05"), 185},
        {QStringLiteral("1:30.5"), 90.5},
        {QStringLiteral("0:75"), 75},
        {QStringLiteral("-1:30"), -30},
        {QStringLiteral("+1:+2"), 62},
        {QStringLiteral(".5:1."), 31},
        {QStringLiteral("1e1:2E-1"), 600.2},
        {QStringLiteral("1:xx:30"), 90},
        {QStringLiteral(":3:45:"), 225},
        {QStringLiteral("3::45"), 225},
        {QStringLiteral("90"), std::nullopt},
        {QStringLiteral("1:02:03"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral(":::"), std::nullopt},
        {QStringLiteral(" 3:45"), std::nullopt},
        {QStringLiteral("3:45 "), std::nullopt},
        {QStringLiteral("3:4 5"), std::nullopt},
        {QStringLiteral("inf:3"), std::nullopt},
        {QStringLiteral("1:infinity"), std::nullopt},
        {QStringLiteral("nan:3"), std::nullopt},
        {QStringLiteral("0x1p3:3"), std::nullopt},
        {QStringLiteral("0x10:3"), std::nullopt},
        {QStringLiteral("1,5:3"), std::nullopt},
        {QStringLiteral("1e:3"), std::nullopt},
        {QStringLiteral(".:3"), std::nullopt},
        {QStringLiteral("--1:3"), std::nullopt},
        {QStringLiteral("３:45"), std::nullopt},
        {QStringLiteral("1e999:3"), std::nullopt},
        {QStringLiteral("1e307:1e308"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(durationSeconds(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(DurationTextTest, WholeSecondsSurviveARoundTrip)
{
    // Only whole seconds can survive, since the formatter rounds. 86399 becomes "1439:59" and
    // reads back as 1439 * 60 + 59.
    for (const double seconds : {0.0, 1.0, 9.0, 59.0, 60.0, 61.0, 599.0, 3599.0, 3600.0, 86399.0, 1e9}) {
        EXPECT_EQ(durationSeconds(formatMinutesSeconds(seconds)), seconds) << seconds;
    }
}
