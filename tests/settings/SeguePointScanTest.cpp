// The shared pieces of segue point scans: which items are scanned and at what priority, and how
// far before its end an item hands over to the next.

#include "MaintenanceTestLibrary.h"

#include "maintenance/AutoSegueScanTarget.h"
#include "maintenance/SegueScanJob.h"
#include "maintenance/SeguePointOffset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kestovane;
using namespace kestovane::test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each call creates a fresh id, so targets stay distinct even where tables reuse a title.
AutoSegueScanTarget target(const char* title, bool hasSeguePoint)
{
    return AutoSegueScanTarget{QUuid::createUuid(), title, QUrl::fromLocalFile(QStringLiteral("/m/%1.mp3").arg(title)), hasSeguePoint};
}

// A job that only notes what it was asked for; it never reports and withdraws at once.
class NotedJob final : public AnalysisJob {
public:
    bool withdraw() override { return true; }
};

// An item is pending if it lacks a point or directly follows one that does. In P, M, Q, R only M
// lacks one, so M and its follower Q are taken; R follows Q, which has a point, and stays out.
TEST(SegueScanTargets, theItemsLackingAPointAndTheirFollowers)
{
    struct Case {
        const char* what;
        QList<AutoSegueScanTarget> targets;
        QStringList pending;
    };
    const Case cases[] = {
        {"A (no point), B (point), C, D", {target("A", false), target("B", true), target("C", false), target("D", false)},
            {"A", "B", "C", "D"}},
        {"only followers of items without a point",
            {target("P", true), target("M", false), target("Q", true), target("R", true)}, {"M", "Q"}},
        {"every point set", {target("P", true), target("Q", true)}, {}},
        {"no targets", {}, {}},
    };
    for (const Case& c : cases) {
        // List order is kept and nothing is doubled: in the first row D both lacks a point and
        // follows C, yet appears once.
        EXPECT_EQ(titlesOf(pendingSegueScanTargets(c.targets, idsLackingSeguePoint(c.targets))), c.pending) << c.what;
    }
    // Both targets lack a point by their own flag, but the set passed in decides, and it is empty.
    const QList<AutoSegueScanTarget> library{target("A", false), target("B", false)};
    EXPECT_TRUE(pendingSegueScanTargets(library, {}).isEmpty()) << "an empty missing set";
}

TEST(SegueScanTargets, aFollowerThatHoldsAPointIsScannedAtBackgroundPriority)
{
    const QList<AutoSegueScanTarget> targets{target("A", false), target("B", true), target("C", false)};
    QList<std::pair<QString, AnalysisPriority>> started;
    // The finished callback is dropped, so no job ever reports and the group keeps holding what it
    // was given. That makes its size a count of the jobs handed out.
    const SegueScanJob job = [&](const AutoSegueScanTarget& each, AnalysisPriority priority, SegueScanGroup::Finished) {
        started.append({each.title, priority});
        return std::make_unique<NotedJob>();
    };
    SegueScanGroup group([](SegueScanResult) {});
    // Passed by reference and moved on by one for each target handed out. The fourth call finds it
    // at 3, the end of the list, and leaves it there.
    qsizetype next = 0;
    for (int call = 0; call < 4; ++call) {
        enqueueNextSegueScanTarget(next, targets, group, job);
    }
    EXPECT_EQ(next, 3) << "nothing is handed out past the end";
    EXPECT_EQ(group.size(), 3);
    const QList<std::pair<QString, AnalysisPriority>> expected{
        {"A", AnalysisPriority::utility}, {"B", AnalysisPriority::background}, {"C", AnalysisPriority::utility}};
    EXPECT_EQ(started, expected);
}

SilenceScanResult scanOf(double start, double end, double duration, std::optional<double> fadeOutStart = std::nullopt,
    std::optional<double> cueOut = std::nullopt)
{
    SilenceScanResult scan;
    scan.audioStartSeconds = start;
    scan.audioEndSeconds = end;
    scan.duration = duration;
    scan.fadeOutStartSeconds = fadeOutStart;
    // The profile exists only when a cue is given, which lets the rows tell "no profile" from "a
    // profile with a cue".
    if (cueOut) {
        scan.transitionProfile = AudioTransitionProfile{};
        scan.transitionProfile->cueOutSeconds = *cueOut;
    }
    return scan;
}

// With a next item the offset is the trailing silence plus a 0.08 s tail, or comes from the fade,
// up to 7 s. Without one it is the distance from the end to the cue, else to the fade-out start,
// else to the audible end, up to 12 s.
TEST(SeguePointOffset, overlapsWithTheNextItemOrFollowsTheCue)
{
    const SilenceScanResult next = scanOf(0.5, 180, 181);
    struct Case {
        const char* what;
        SilenceScanResult scan;
        bool withNext;
        double offset;
    };
    // Worked rows: 200 - 198 + 0.08 = 2.08; a fade from 199.5 to 200 lasts 0.5 s and is ignored,
    // leaving 201 - 200 + 0.08 = 1.08. A cue at 170 of 200 is 30 s out and becomes 12; a cue at 5
    // before an audible start of 15 counts as 15, so 20 - 15 = 5.
    const Case cases[] = {
        {"trailing silence and the short tail", scanOf(0.2, 198.0, 200.0), true, 2.08},
        {"a fade of 10 s, held to 7 s", scanOf(0.2, 200.0, 205.0, 190.0), true, 7.0},
        {"a fade under 1.2 s counts as none", scanOf(0.2, 200.0, 201.0, 199.5), true, 1.08},
        {"a cue 30 s before the end, held to 12 s", scanOf(0.2, 199.0, 200.0, std::nullopt, 170.0), false, 12.0},
        {"the profile's cue before the fade-out start", scanOf(0.2, 199.0, 200.0, 190.0, 195.0), false, 5.0},
        {"the fade-out start without a profile", scanOf(0.2, 199.0, 200.0, 194.0), false, 6.0},
        {"the audible end without either", scanOf(0.2, 197.0, 200.0), false, 3.0},
        {"a cue before the audible start counts as the start", scanOf(15.0, 19.0, 20.0, std::nullopt, 5.0), false, 5.0},
        {"... and the 12 s limit still holds", scanOf(15.0, 99.0, 100.0, std::nullopt, 5.0), false, 12.0},
        {"a cue past the end counts as the end", scanOf(0.0, 10.0, 10.0, std::nullopt, 30.0), false, 0.0},
        {"a length that is not a number", scanOf(0.0, 10.0, kNaN), false, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(seguePointOffsetFromEnd(c.scan, c.withNext ? std::optional(next) : std::nullopt), c.offset, 1e-9)
            << c.what;
    }

    // The 7 s offset puts the point at 198 s, inside the fade that runs from 190 to 200.
    const SilenceScanResult fade = scanOf(0.2, 200.0, 205.0, 190.0);
    EXPECT_NEAR(205.0 - seguePointOffsetFromEnd(fade, next), 198.0, 1e-9);
    // NaN, a negative end and an infinite length in the next scan must not leak into the result,
    // hence the exact comparison.
    const SilenceScanResult odd = scanOf(kNaN, -4, std::numeric_limits<double>::infinity(), 3.0, kNaN);
    EXPECT_EQ(seguePointOffsetFromEnd(fade, odd), seguePointOffsetFromEnd(fade, next))
        << "only the presence of the next scan counts";
}

TEST(SeguePointOffset, pointsNeverFallBelowZero)
{
    const QUuid shortItem = QUuid::createUuid();
    const QUuid broken = QUuid::createUuid();
    const QUuid follower = QUuid::createUuid();
    // The tail of 0.08 s is longer than the 0.05 s item, so its point would be -0.03 and is raised
    // to 0. The last item has a cue 20 s before its end, held to 12, which gives 30 - 12 = 18.
    const QHash<QUuid, SilenceScanResult> scans{{shortItem, scanOf(0.0, 0.05, 0.05)},
        {broken, scanOf(0.0, 10.0, kNaN)}, {follower, scanOf(0.0, 30.0, 30.0, std::nullopt, 10.0)}};
    const QHash<QUuid, double> points
        = deriveSeguePoints({shortItem, broken, follower}, [](const QUuid&) { return false; }, scans);
    // The default of -1 tells a missing entry from a point that really is 0.
    EXPECT_EQ(points.value(shortItem, -1), 0.0) << "an offset longer than the item";
    EXPECT_EQ(points.value(broken, -1), 0.0) << "a point that is not a number";
    EXPECT_EQ(points.value(follower, -1), 18.0) << "the last item follows the cue rule";
}

} // namespace
