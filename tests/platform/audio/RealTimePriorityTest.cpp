// How the render thread asks for real-time scheduling: the desktop's real-time kit first, then
// SCHED_FIFO, else normal priority with one diagnostic line.

#include "platform/audio/RealTimePriority.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace kestovane::test {
namespace {

// Answers the two requests as told and remembers which were made.
class ScriptedPriority : public RealTimePriority {
public:
    ScriptedPriority(bool kitGrants, bool fifoGrants)
        : m_kitGrants(kitGrants)
        , m_fifoGrants(fifoGrants)
    {
        // The callback captures this, so the object must stay at the address where it was built
        // for as long as promote() may report a line.
        setDiagnosticSink([this](const QString& line) { lines << line; });
    }
    QStringList asked;
    QStringList lines;

protected:
    // An empty optional means the request was granted; a string is the reason for refusal, which
    // the test later looks for in the diagnostic line.
    std::optional<QString> askRealtimeKit(pid_t, int) override
    {
        // Noted before answering, so a refused request is listed as well as a granted one.
        asked << QStringLiteral("kit");
        return m_kitGrants ? std::nullopt : std::optional<QString>(QStringLiteral("no system bus"));
    }
    std::optional<QString> askFifo(pid_t, int) override
    {
        asked << QStringLiteral("fifo");
        return m_fifoGrants ? std::nullopt : std::optional<QString>(QStringLiteral("Operation not permitted"));
    }

private:
    bool m_kitGrants;
    bool m_fifoGrants;
};

TEST(RealTimePriority, theKitIsAskedFirstThenFifoElseNormalPriorityIsReportedOnce)
{
    struct Case {
        bool kit;
        bool fifo;
        RealTimePriority::Grant grant;
        QStringList asked;
    };
    // The first row would grant both requests yet expects only "kit" in the list: a grant from the
    // kit must end the search before SCHED_FIFO is tried.
    const Case cases[] = {
        {true, true, RealTimePriority::Grant::realtimeKit, {QStringLiteral("kit")}},
        {false, true, RealTimePriority::Grant::fifo, {QStringLiteral("kit"), QStringLiteral("fifo")}},
        {false, false, RealTimePriority::Grant::normal, {QStringLiteral("kit"), QStringLiteral("fifo")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RealTimePriority::grantName(c.grant).toStdString());
        // A new object for each row, so that both lists start empty.
        ScriptedPriority priority(c.kit, c.fifo);
        EXPECT_EQ(priority.promote(1234), c.grant);
        // Compared before the second promote(), whose requests would be appended to the same list.
        EXPECT_EQ(priority.asked, c.asked);
        EXPECT_EQ(priority.promote(1234), c.grant) << "a thread started again asks again";
        if (c.grant == RealTimePriority::Grant::normal) {
            // Two promotions have failed by now, yet one line is expected. This has to be an
            // ASSERT, since first() on an empty list is not allowed.
            ASSERT_EQ(priority.lines.size(), 1) << "said once, not at every start";
            EXPECT_TRUE(priority.lines.first().contains(QStringLiteral("normal priority")));
            EXPECT_TRUE(priority.lines.first().contains(QStringLiteral("no system bus")));
            EXPECT_TRUE(priority.lines.first().contains(QStringLiteral("Operation not permitted")));
        } else {
            EXPECT_TRUE(priority.lines.isEmpty());
        }
    }
}

} // namespace
} // namespace kestovane::test
