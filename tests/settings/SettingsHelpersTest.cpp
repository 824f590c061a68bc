// The analysis worker count for a machine, and the compact time texts of the progress views.

#include "maintenance/AnalysisWorkerCount.h"
#include "maintenance/CompactDuration.h"

#include <gtest/gtest.h>

using namespace kestovane;

namespace {

constexpr std::int64_t kGiB = std::int64_t(1) << 30;

TEST(AnalysisWorkerCount, followsMemoryAndProcessors)
{
    struct Case {
        std::int64_t memory;
        int processors;
        int workers;
    };
    const Case cases[] = {
        {2 * kGiB, 8, 16}, // too little memory for more
        {3 * kGiB, 4, 16},
        {4 * kGiB, 16, 21}, // one per 192 MiB
        {8 * kGiB, 8, 32}, // four per processor
        {16 * kGiB, 4, 16}, // never fewer than 16
        {8 * kGiB, 24, 42},
        {64 * kGiB, 32, 96}, // never more than 96
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recommendedAnalysisWorkerCount(c.memory, c.processors), c.workers)
            << c.memory / kGiB << " GiB, " << c.processors << " processors";
    }
    const int here = recommendedAnalysisWorkerCount();
    EXPECT_GE(here, 16);
    EXPECT_LE(here, 96);
}

TEST(CompactDuration, showsTheTwoLargestUnits)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0s"},
        {59.9, "59s"},
        {60, "1m 0s"},
        {3599, "59m 59s"},
        {3600, "1h 0m"},
        {7199.9, "1h 59m"},
        {25 * 3600 + 61, "25h 1m"},
        {-5, "0s"},
        {std::numeric_limits<double>::quiet_NaN(), "0s"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(formatCompactDuration(seconds), text) << seconds;
    }
}

} // namespace
